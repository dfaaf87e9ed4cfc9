/*
 * Computes the byte sizes of image levels and the lengths of mip chains from format codes and
 * dimensions.
 */
#include "zlcore/math/image_size.h"

#include <algorithm>
#include <array>

namespace zarel {

uint32_t pixel_format_bytes(uint32_t format)
{
    static constexpr uint32_t bytes[12] = {0, 3, 4, 3, 4, 1, 1, 2, 4, 4, 2, 2};
    return format < 12 ? bytes[format] : 0;
}

bool is_block_compressed(uint32_t format) { return format >= 12 && format <= 14; }

uint64_t image_level_bytes(uint32_t format, uint32_t width, uint32_t height)
{
    if (is_block_compressed(format)) {
        // Widening before adding 3 keeps huge sides from wrapping; 10 x 5 texels give 3 x 2
        // blocks, 48 bytes at 8 each.
        const uint64_t blocks = ((uint64_t(width) + 3) / 4) * ((uint64_t(height) + 3) / 4);
        return blocks * (format == 12 ? 8 : 16);
    }
    return uint64_t(pixel_format_bytes(format)) * width * height;
}

namespace {

// The powers 2^0 to 2^31 leave distinct residues modulo 37, so the residue
// finds the exponent in one look-up.
constexpr std::array<uint8_t, 37> make_log2_by_residue()
{
    std::array<uint8_t, 37> table{};
    for (uint32_t e = 0; e < 32; ++e)
        table[(uint64_t(1) << e) % 37] = uint8_t(e);
    return table;
}

constexpr std::array<uint8_t, 37> log2_by_residue = make_log2_by_residue();

}  // namespace

uint32_t mip_level_count(uint32_t width, uint32_t height)
{
    // For 256 x 64 the residues 34 and 27 find the exponents 8 and 6, so there are 9 levels.
    return std::max(log2_by_residue[width % 37], log2_by_residue[height % 37]) + 1u;
}

}  // namespace zarel
