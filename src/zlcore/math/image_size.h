// Size helpers for images and textures: the one rule every reader, loader
// and back end sizes image levels by.
#pragma once

#include <cstdint>

namespace zarel {

// Bytes per pixel of the uncompressed pixel-format codes 1 to 11; 0 for every
// other code, the block-compressed and depth formats included.
uint32_t pixel_format_bytes(uint32_t format);
// The block-compressed codes 12 to 14 (DXT1, DXT3, DXT5): 4 x 4 texel blocks
// of 8 (DXT1) or 16 bytes.
bool is_block_compressed(uint32_t format);
// Bytes of one level of width x height texels. Block-compressed levels hold
// whole blocks: a side that is not a multiple of 4 is rounded up, as the
// drivers count them (a 6 x 6 DXT1 level is 2 x 2 blocks, a 1 x 1 level one
// block). 0 for a code without a byte size (depth, float formats).
uint64_t image_level_bytes(uint32_t format, uint32_t width, uint32_t height);
// For power-of-two sizes only: max(log2 width, log2 height) + 1.
uint32_t mip_level_count(uint32_t width, uint32_t height);

}  // namespace zarel
