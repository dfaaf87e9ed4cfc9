// The checks that make a model file safe to use in place. Each takes the
// whole file, whose header size and version the caller has already checked,
// and answers null when every offset, count and index the engine follows
// stays inside the file, or a short text saying what does not. Valid files
// pass unchanged; the work is linear in the file's size, whatever its
// counts say.
//
// Arrays read through typed pointers must start on a multiple of their
// element's size (4 for floats and u32, 2 for u16): the bytes given start
// on a 16-byte boundary, as a data block does, so such a file's arrays are
// aligned in memory too.
//
// Standard library only, like the layouts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarel {

const char* check_model_desc_layout(const uint8_t* bytes, size_t size);
const char* check_model_geom_layout(const uint8_t* bytes, size_t size);
const char* check_model_anim_layout(const uint8_t* bytes, size_t size);
const char* check_model_coll_layout(const uint8_t* bytes, size_t size);

// A descriptor and a geometry that each passed their own check belong
// together: the same part count, and every piece's material index below
// the descriptor's material count.
const char* check_model_desc_fits_geom(const uint8_t* desc, const uint8_t* geom);

}  // namespace zarel
