// Short ARB fragment programs lengthened with dead moves.
//
// Mesa 22's state tracker reads a field of every textured fragment program
// that only GLSL programs fill; in an ARB program the same place holds the
// instruction array, and the read lands 288 bytes into it. A program of
// fewer instructions than that reads past its array's end: garbage on most
// heaps, a crash where the allocator's memory ends (as it does under the
// address sanitizer, seen in about one start in thirty). Moves into a scratch
// register before END make the array long enough; the driver's compiler drops
// them, so what the program draws is unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarel::gl {

// With END; 40 or 48 bytes an instruction puts 288 bytes inside the array.
constexpr uint32_t arb_fragment_min_instructions = 10;

// Instructions of an ARB program text, END among them; declarations,
// options and comments are none.
uint32_t count_arb_instructions(std::string_view text);

// A fragment program ("!!ARBfp") of fewer instructions gets moves before its
// last END; any other text, or one without END, comes back as it is.
std::string pad_arb_fragment_program(std::string_view text);

}  // namespace zarel::gl
