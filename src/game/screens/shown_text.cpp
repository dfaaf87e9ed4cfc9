#include "game/screens/shown_text.h"

#include "ui/verbatim_text.h"

namespace zarel {

namespace {

constexpr std::string_view run_break = "</VERBATIM><VERBATIM>";
constexpr char broken_bar = '\xA6';

// Splits the verbatim text into runs wherever a character pair would be
// read before the layout sees the run: the localiser and the template
// filling both work on the whole text, tags and all. The tags themselves
// hold no '@' or '%'.
std::string break_pairs(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out += c;
        if (i + 1 >= text.size())
            break;
        const char next = text[i + 1];
        const bool key = c == '@' && next == '@';
        const bool placeholder = c == '%' && next >= '0' && next <= '9';
        if (key || placeholder)
            out += run_break;
    }
    return out;
}

}  // namespace

std::string markup_shown_copy(std::string_view text) { return break_pairs(ui::ui_verbatim_markup(text)); }

std::string template_part_shown_copy(std::string_view text)
{
    std::string own(text);
    for (char& c : own)
        if (c == '|')
            c = broken_bar;
    return markup_shown_copy(own);
}

}  // namespace zarel
