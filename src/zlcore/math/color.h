// Packed 32-bit colours: red in the low byte, then green, blue, alpha.
#pragma once

#include <cstdint>

namespace zarel {

// Byte by byte: floor(a_i × b_i / 255), so white leaves the other colour as it is.
uint32_t modulate_color(uint32_t a, uint32_t b);

}  // namespace zarel
