#include "ui/verbatim_text.h"

namespace zarel::ui {

std::string ui_verbatim_markup(std::string_view text)
{
    // Outside verbatim a '<' is a tag only when the text up to the next '>'
    // names one; the next '>' is that of the "<VERBATIM>" that follows, and
    // "<VERBATIM" names no tag, so the '<' is laid out as itself.
    constexpr std::string_view open = "<VERBATIM>";
    constexpr std::string_view close = "</VERBATIM>";
    std::string out;
    out.reserve(text.size() + open.size() + close.size());
    out += open;
    for (const char c : text) {
        if (c == '<') {
            out += close;
            out += '<';
            out += open;
        } else {
            out += c;
        }
    }
    out += close;
    return out;
}

std::string ui_fill_style(std::string_view style, std::string_view filling)
{
    std::string out;
    out.reserve(style.size() + filling.size());
    bool filled = false;
    for (size_t i = 0; i < style.size(); ++i) {
        const char c = style[i];
        const char next = i + 1 < style.size() ? style[i + 1] : '\0';
        if (c == '%' && next == '%') {
            out += '%';
            ++i;
        } else if (c == '%' && next == 's' && !filled) {
            out += filling;
            filled = true;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace zarel::ui
