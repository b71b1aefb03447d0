#pragma once

// Byte tests over vector registers, for the text scans that read a block at a time. The 32-byte
// forms are compiled for AVX2 whatever the build's target; call them only when has_avx2().

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstddef>

namespace orvanta::byte_blocks {

#ifdef __SSE2__
// Per byte of `v`: whether it lies in [lo, hi].
inline __m128i bytes_in(__m128i v, unsigned char lo, unsigned char hi) {
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(hi - lo))), t);
}

// The bytes `match` (a block to a mask of all-ones bytes) finds in the whole sixteen-byte blocks
// from `p`; `p` and `n` are left at the bytes after them, fewer than sixteen, for the caller.
template <typename Match>
std::size_t count_in_blocks(const char*& p, std::size_t& n, Match match) {
    constexpr std::size_t BLOCK = 16;
    constexpr std::size_t MOST_ROUNDS = 255;  // each byte of a sum counts up to 255
    std::size_t count = 0;
    while (n >= BLOCK) {
        const std::size_t rounds = std::min(n / BLOCK, MOST_ROUNDS);
        __m128i sums = _mm_setzero_si128();
        for (std::size_t r = 0; r < rounds; ++r, p += BLOCK) {
            // A match is all ones, -1: subtracting it adds one.
            sums = _mm_sub_epi8(sums, match(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
        }
        const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
        count +=
            static_cast<std::size_t>(_mm_cvtsi128_si32(total)) + static_cast<std::size_t>(_mm_extract_epi16(total, 4));
        n -= rounds * BLOCK;
    }
    return count;
}
#endif

#ifdef __x86_64__
// Per byte of `v`: whether it lies in [lo, hi].
[[gnu::target("avx2")]] inline __m256i bytes_in32(__m256i v, unsigned char lo, unsigned char hi) {
    const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(lo)));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(static_cast<char>(hi - lo))), t);
}

// Asked once: the searches choose their path on every call.
inline const bool HAS_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace orvanta::byte_blocks
