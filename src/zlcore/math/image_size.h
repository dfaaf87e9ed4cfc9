// Size helpers for images and textures.
#pragma once

#include <cstdint>

namespace zarel {

// Bytes per pixel of the uncompressed pixel-format codes 1 to 11; 0 for every
// other code, the block-compressed and depth formats included.
uint32_t pixel_format_bytes(uint32_t format);
// For power-of-two sizes only: max(log2 width, log2 height) + 1.
uint32_t mip_level_count(uint32_t width, uint32_t height);

}  // namespace zarel
