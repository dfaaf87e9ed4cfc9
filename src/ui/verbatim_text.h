// A user's or a file's text shown inside mark-up exactly as written. The
// layout reads "<VERBATIM>" text literally, but a "</VERBATIM>" inside the
// text would end that early and the rest would be read as tags (which load
// materials and images by path); and a style format from a file must not be
// handed to printf, where a stray "%d" or a second "%s" reads what is not
// there.
#pragma once

#include <string>
#include <string_view>

namespace zarel::ui {

// The text inside "<VERBATIM>...</VERBATIM>", one laid-out character for
// each of its characters: a '<' is laid out between two verbatim runs, where
// no tag can begin at it.
std::string ui_verbatim_markup(std::string_view text);

// The style with its first "%s" replaced by the filling and each "%%" by one
// '%'; every other '%' stays as written, and so does a second "%s".
std::string ui_fill_style(std::string_view style, std::string_view filling);

}  // namespace zarel::ui
