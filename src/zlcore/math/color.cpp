/*
 * Multiplies packed colours channel by channel in integers: 128 times 128 is 16384, over 255 gives
 * 64.
 */
#include "zlcore/math/color.h"

namespace zarel {

uint32_t modulate_color(uint32_t a, uint32_t b)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t product = ((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu) / 255u;
        result |= product << shift;
    }
    return result;
}

}  // namespace zarel
