// SSE and MMX versions of the matrix products and of the block copy. On x86-64
// SSE and SSE2 are always there; other architectures build none of this and
// keep the plain versions.
#include "zlcore/math/math_kernels_sse.h"

#if defined(__SSE__)

#include <mmintrin.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

namespace zarel {

namespace {

// What every copy leaves to the end: whole four-byte words, then bytes.
void copy_tail(unsigned char*& dst, const unsigned char*& src, size_t remaining)
{
    for (size_t words = (remaining / 4) % 16; words > 0; --words) {
        std::memcpy(dst, src, 4);
        dst += 4;
        src += 4;
    }
    for (size_t bytes = remaining % 4; bytes > 0; --bytes)
        *dst++ = *src++;
}

// Single bytes until the destination sits on an `alignment` boundary.
size_t align_destination(unsigned char*& dst, const unsigned char*& src, size_t count, uintptr_t alignment)
{
    while (count > 0 && (reinterpret_cast<uintptr_t>(dst) & (alignment - 1)) != 0) {
        *dst++ = *src++;
        --count;
    }
    return count;
}

// Copies between 32 and 64 KiB skip the alignment: the blocks land in the
// cache either way and the byte loop would only add to them.
bool skips_alignment(size_t count) { return count > 32 * 1024 && count <= 64 * 1024; }

__m64 load_m64(const unsigned char* p)
{
    __m64 v;
    std::memcpy(&v, p, 8);
    return v;
}

void store_m64(unsigned char* p, __m64 v) { std::memcpy(p, &v, 8); }

}  // namespace

void mat4_multiply_sse(mat4_t* out, const mat4_t* a, const mat4_t* b)
{
    const __m128 a0 = _mm_loadu_ps(a->m);
    const __m128 a1 = _mm_loadu_ps(a->m + 4);
    const __m128 a2 = _mm_loadu_ps(a->m + 8);
    const __m128 a3 = _mm_loadu_ps(a->m + 12);
    for (int r = 0; r < 4; ++r) {
        const __m128 br = _mm_loadu_ps(b->m + 4 * r);
        __m128 row = _mm_mul_ps(_mm_shuffle_ps(br, br, _MM_SHUFFLE(0, 0, 0, 0)), a0);
        row = _mm_add_ps(row, _mm_mul_ps(_mm_shuffle_ps(br, br, _MM_SHUFFLE(1, 1, 1, 1)), a1));
        row = _mm_add_ps(row, _mm_mul_ps(_mm_shuffle_ps(br, br, _MM_SHUFFLE(2, 2, 2, 2)), a2));
        row = _mm_add_ps(row, _mm_mul_ps(_mm_shuffle_ps(br, br, _MM_SHUFFLE(3, 3, 3, 3)), a3));
        _mm_storeu_ps(out->m + 4 * r, row);
    }
}

void mem_copy_mmx(void* destination, const void* source, size_t count)
{
    auto* dst = static_cast<unsigned char*>(destination);
    auto* src = static_cast<const unsigned char*>(source);
    if (count >= 64) {
        if (!skips_alignment(count))
            count = align_destination(dst, src, count, 8);
        for (size_t blocks = count / 64; blocks > 0; --blocks) {
            for (int i = 0; i < 64; i += 8)
                store_m64(dst + i, load_m64(src + i));
            dst += 64;
            src += 64;
        }
        count %= 64;
    }
    copy_tail(dst, src, count);
    _mm_empty();
}

// Large copies are written past the cache: data copied in bulk is rarely read
// again soon, and it would push out what is.
void mem_copy_mmx_ext(void* destination, const void* source, size_t count)
{
    auto* dst = static_cast<unsigned char*>(destination);
    auto* src = static_cast<const unsigned char*>(source);
    if (count >= 64) {
        if (!skips_alignment(count))
            count = align_destination(dst, src, count, 8);
        const size_t blocks = count / 64;
        // Non-temporal stores want an aligned destination, which the skipped
        // alignment at exactly 64 KiB may not give.
        const bool streaming = blocks >= 1024 && (reinterpret_cast<uintptr_t>(dst) & 7) == 0;
        for (size_t b = 0; b < blocks; ++b) {
            _mm_prefetch(reinterpret_cast<const char*>(src) + 568, _MM_HINT_NTA);
            for (int i = 0; i < 64; i += 8) {
                if (streaming)
                    _mm_stream_pi(reinterpret_cast<__m64*>(dst + i), load_m64(src + i));
                else
                    store_m64(dst + i, load_m64(src + i));
            }
            dst += 64;
            src += 64;
        }
        _mm_sfence();
        count %= 64;
    }
    copy_tail(dst, src, count);
    _mm_empty();
}

void mem_copy_sse(void* destination, const void* source, size_t count)
{
    auto* dst = static_cast<unsigned char*>(destination);
    auto* src = static_cast<const unsigned char*>(source);
    for (int line = 0; line < 5; ++line)
        _mm_prefetch(reinterpret_cast<const char*>(src) + 64 * line, _MM_HINT_NTA);
    if (count >= 64) {
        count = align_destination(dst, src, count, 16);
        const bool aligned_source = (reinterpret_cast<uintptr_t>(src) & 15) == 0;
        const size_t blocks_total = count / 64;
        // Below 64 KiB the blocks are written through the cache: on current
        // processors the store fence after non-temporal stores costs several
        // hundred nanoseconds whatever the size, which would make every small
        // copy slower than the plain one many times over.
        const bool streaming = blocks_total >= 1024;
        for (size_t blocks = blocks_total; blocks > 0; --blocks) {
            _mm_prefetch(reinterpret_cast<const char*>(src) + 320, _MM_HINT_NTA);
            const float* s = reinterpret_cast<const float*>(src);
            __m128 v0, v1, v2, v3;
            if (aligned_source) {
                v0 = _mm_load_ps(s);
                v1 = _mm_load_ps(s + 4);
                v2 = _mm_load_ps(s + 8);
                v3 = _mm_load_ps(s + 12);
            } else {
                v0 = _mm_loadu_ps(s);
                v1 = _mm_loadu_ps(s + 4);
                v2 = _mm_loadu_ps(s + 8);
                v3 = _mm_loadu_ps(s + 12);
            }
            float* d = reinterpret_cast<float*>(dst);
            if (streaming) {
                _mm_stream_ps(d, v0);
                _mm_stream_ps(d + 4, v1);
                _mm_stream_ps(d + 8, v2);
                _mm_stream_ps(d + 12, v3);
            } else {
                _mm_store_ps(d, v0);
                _mm_store_ps(d + 4, v1);
                _mm_store_ps(d + 8, v2);
                _mm_store_ps(d + 12, v3);
            }
            dst += 64;
            src += 64;
        }
        if (streaming)
            _mm_sfence();
        count %= 64;
    }
    copy_tail(dst, src, count);
}

}  // namespace zarel

#endif
