/*
 * Checks a per-byte colour product and two image-size helpers against worked values.
 */
#include <gtest/gtest.h>

#include "zlcore/math/color.h"
#include "zlcore/math/image_size.h"

namespace zarel {
namespace {

// Each byte pair is multiplied and divided by 255, so FF leaves the other byte as it is: 80 · 80
// is 16384 / 255 = 64.25, giving 40.
TEST(modulate_color, byte_by_byte_products)
{
    struct color_case {
        uint32_t a, b, expected;
    };
    const color_case cases[] = {
        {0xFFFFFFFFu, 0x12345678u, 0x12345678u},
        {0x87654321u, 0xFFFFFFFFu, 0x87654321u},
        {0x80808080u, 0x80808080u, 0x40404040u},
        {0xFF0000FFu, 0x00FF00FFu, 0x000000FFu},
        {0x00000000u, 0xFFFFFFFFu, 0x00000000u},
        {0x01FE7F10u, 0xFF80FF02u, 0x017F7F00u},
    };
    for (const color_case& c : cases)
        EXPECT_EQ(modulate_color(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
}

TEST(image_size, pixel_format_bytes_and_mip_levels)
{
    // Plain formats only: block-compressed, depth and float codes have none.
    const uint32_t bytes[] = {0, 3, 4, 3, 4, 1, 1, 2, 4, 4, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t format = 0; format < 26; ++format)
        EXPECT_EQ(pixel_format_bytes(format), bytes[format]) << format;
    // A code far past the listed formats must also yield 0.
    EXPECT_EQ(pixel_format_bytes(0xFFFFFFFFu), 0u);

    // The longer side decides: 256 halves eight times to reach 1, which makes nine levels.
    EXPECT_EQ(mip_level_count(256, 64), 9u);
    EXPECT_EQ(mip_level_count(1, 1), 1u);
    EXPECT_EQ(mip_level_count(1, 1024), 11u);
    for (uint32_t e = 0; e < 32; ++e)
        EXPECT_EQ(mip_level_count(1u << e, 1), e + 1) << e;
}

}  // namespace
}  // namespace zarel
