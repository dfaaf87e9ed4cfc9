// A player's own text (a driver's name) put into a screen's mark-up must
// show as typed: the layout reads '<' as a tag and '\' as a colour, the
// localiser reads "@@" as a key (and cuts the text at an unmatched one), and
// a look template splits its value at '|' and fills "%0", "%1", ... anywhere
// in the filled text, the player's part included.
#pragma once

#include <string>
#include <string_view>

namespace zarel {

// The text laid out character by character as written, inside a mark-up
// text: one verbatim run, broken where two characters would otherwise read
// as a key ("@@") or a placeholder ('%' before a digit).
std::string markup_shown_copy(std::string_view text);

// The same for one part of a look template's value: a '|' cannot be written
// there at all, so it shows as the broken bar of the Latin-1 fonts (0xA6).
std::string template_part_shown_copy(std::string_view text);

}  // namespace zarel
