// The passes four columns or rows per step. This file alone is built for AVX;
// it is called only where the processor has it.

#include "WaterFFTColumnPass.h"
#include "WaterFFTKernel.h"

#include <immintrin.h>

namespace
{
// The lane type the kernel templates run on: four doubles per __m256d, loaded and stored unaligned
// so that rows need no 32-byte alignment.
struct TAvxLanes
{
    typedef __m256d Vec;
    static constexpr int kWidth = 4;
    static Vec Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, Vec v) { _mm256_storeu_pd(p, v); }
    static Vec Add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
    static Vec Sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
    static Vec Mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
    static Vec Set1(double x) { return _mm256_set1_pd(x); }
    static Vec Zero() { return _mm256_setzero_pd(); }
    // Transposes a 4 x 4 block of doubles held as four row vectors, in place.
    static void Transpose(Vec* rows)
    {
        // The unpacks pair elements within each 128-bit half, e.g. a = (r0[0], r1[0], r0[2],
        // r1[2]).
        const Vec a = _mm256_unpacklo_pd(rows[0], rows[1]), b = _mm256_unpackhi_pd(rows[0], rows[1]);
        const Vec c = _mm256_unpacklo_pd(rows[2], rows[3]), d = _mm256_unpackhi_pd(rows[2], rows[3]);
        // 0x20 joins the low halves of a and c, 0x31 their high halves, so rows[0] becomes (r0[0],
        // r1[0], r2[0], r3[0]).
        rows[0] = _mm256_permute2f128_pd(a, c, 0x20);
        rows[1] = _mm256_permute2f128_pd(b, d, 0x20);
        rows[2] = _mm256_permute2f128_pd(a, c, 0x31);
        rows[3] = _mm256_permute2f128_pd(b, d, 0x31);
    }
};
} // namespace

// Each j loop step covers four columns, so n must be a multiple of 4.
void ColumnPassAvx(const double* sourceRe, const double* sourceIm, double* re, double* im, int n, const int* pReversed,
                   const double* twiddleRe, const double* twiddleIm)
{
    ColumnPass<TAvxLanes>(sourceRe, sourceIm, re, im, n, pReversed, twiddleRe, twiddleIm);
}

void RowPassAvx(const double* sourceRe, const double* sourceIm, double* re, double* im, int n, const int* pReversed,
                double* blockRe, double* blockIm, const double* twiddleRe, const double* twiddleIm)
{
    RowPass<TAvxLanes>(sourceRe, sourceIm, re, im, n, pReversed, blockRe, blockIm, twiddleRe, twiddleIm);
}
