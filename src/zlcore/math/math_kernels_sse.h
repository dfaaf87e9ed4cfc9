// The processor-specific kernel and copy versions that math_kernels_select and
// memcpy_select can choose. Only the selection and the tests that compare the
// versions with the plain ones name them; everyone else goes through the table.
#pragma once

#include <cstddef>

#include "zlcore/math/mat_sq.h"

namespace zarel {

#if defined(__SSE__)
// b · a four floats at a time. All of a is loaded before anything is written
// and each row of b before that row of out, so out may be a or b. No alignment
// is needed.
void mat4_multiply_sse(mat4_t* out, const mat4_t* a, const mat4_t* b);

// Block copies, ascending, the same bytes as the plain copy; the ranges must
// not overlap.
void mem_copy_mmx(void* destination, const void* source, size_t count);
void mem_copy_mmx_ext(void* destination, const void* source, size_t count);
void mem_copy_sse(void* destination, const void* source, size_t count);
#endif

}  // namespace zarel
