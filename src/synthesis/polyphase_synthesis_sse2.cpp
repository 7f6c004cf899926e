// The window step with SSE2 16-bit multiply-adds: each pair of history values
// (V[128k + j], V[128k + 96 + j]) meets its stored coefficient pair in one
// lane of _mm_madd_epi16, four outputs at a time. The lanes wrap modulo 2^32
// like the reference form's sums, so the values are the same.
#include "synthesis/polyphase_synthesis.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include "synthesis/synthesis_window.h"

namespace velophon {

void windowHistorySse2(const int16_t* h, int32_t p, int16_t* y)
{
    // p is a multiple of 64, so within one k the 32 values from p + 128k and
    // from p + 96 + 128k lie contiguous in the ring.
    for (int j0 = 0; j0 < 32; j0 += 8) {
        __m128i low = _mm_setzero_si128();   // outputs j0 .. j0 + 3
        __m128i high = _mm_setzero_si128();  // outputs j0 + 4 .. j0 + 7
        for (int k = 0; k < 8; ++k) {
            const int32_t first = (p + 128 * k) & (historySize - 1);
            const int32_t second = (p + 96 + 128 * k) & (historySize - 1);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + first + j0));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + second + j0));
            const __m128i* pairs = reinterpret_cast<const __m128i*>(&synthesisWindow.pairs[k][j0][0]);
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_loadu_si128(pairs)));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), _mm_loadu_si128(pairs + 1)));
        }
        // Division by 2^13 toward zero, then saturation to 16 bits.
        const __m128i bias = _mm_set1_epi32(8191);
        low = _mm_srai_epi32(_mm_add_epi32(low, _mm_and_si128(_mm_srai_epi32(low, 31), bias)), 13);
        high = _mm_srai_epi32(_mm_add_epi32(high, _mm_and_si128(_mm_srai_epi32(high, 31), bias)), 13);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + j0), _mm_packs_epi32(low, high));
    }
}

}  // namespace velophon

#endif
