/*
 * Runs inverse complex FFTs on separate real and imaginary arrays. FFT2D checks that the size is a
 * power of two of at least 4 and fills the scratch tables for that size. It then transforms every
 * column into the scratch and every row back into the caller's arrays, choosing AVX or SSE2
 * kernels once per process. The shared kernels take a lane type that supplies the vector
 * operations; TSse2Lanes is the two-double one. FFT is a standalone in-place 1D transform of 2^m
 * points, and IsPowerOfTwo yields the m it needs.
 */
#include "Ocean/WaterFFT.h"

#include "WaterFFTColumnPass.h"
#include "WaterFFTKernel.h"

#include <emmintrin.h>

#include <cmath>
#include <utility>

namespace
{
bool IsTransformSize(int n)
{
    // 4 and 64 pass; 2 is too small, and 12 fails since 12 & 11 is 8.
    return n >= 4 && (n & (n - 1)) == 0;
}

void Prepare(int n, CWaterFFTScratch& scratch)
{
    // Tables are rebuilt only when the size changes, so repeated calls at one size reuse them.
    if (scratch.N == n)
        return;
    scratch.N = n;
    scratch.TwiddleRe.resize(n / 2);
    scratch.TwiddleIm.resize(n / 2);
    // e^(+2 pi i k / n): the inverse direction.
    for (int k = 0; k < n / 2; ++k)
    {
        const double angle = 6.283185307179586 * k / n;
        scratch.TwiddleRe[k] = std::cos(angle);
        scratch.TwiddleIm[k] = std::sin(angle);
    }
    scratch.Reversed.resize(n);
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    // Bit-reversal table: for n 8 (3 bits), 1 (001) maps to 4 (100) and 3 (011) maps to 6 (110).
    for (int i = 0; i < n; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        scratch.Reversed[i] = r;
    }
    // Column results need a full n x n table; the row buffers hold kRowScratch rows of n.
    scratch.ColumnsRe.resize(static_cast<size_t>(n) * n);
    scratch.ColumnsIm.resize(static_cast<size_t>(n) * n);
    scratch.Re.resize(static_cast<size_t>(kRowScratch) * n);
    scratch.Im.resize(static_cast<size_t>(kRowScratch) * n);
}

struct TSse2Lanes
{
    typedef __m128d Vec;
    static constexpr int kWidth = 2;
    static Vec Load(const double* p) { return _mm_loadu_pd(p); }
    static void Store(double* p, Vec v) { _mm_storeu_pd(p, v); }
    static Vec Add(Vec a, Vec b) { return _mm_add_pd(a, b); }
    static Vec Sub(Vec a, Vec b) { return _mm_sub_pd(a, b); }
    static Vec Mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
    static Vec Set1(double x) { return _mm_set1_pd(x); }
    static Vec Zero() { return _mm_setzero_pd(); }
    // Transposes a 2 x 2 block: rows (a0, a1) and (b0, b1) become (a0, b0) and (a1, b1).
    static void Transpose(Vec* rows)
    {
        const Vec a = _mm_unpacklo_pd(rows[0], rows[1]);
        rows[1] = _mm_unpackhi_pd(rows[0], rows[1]);
        rows[0] = a;
    }
};
} // namespace

void ColumnPassSse2(const double* sourceRe, const double* sourceIm, double* re, double* im, int n, const int* pReversed,
                    const double* twiddleRe, const double* twiddleIm)
{
    // The whole table at once: strips of columns at a power-of-two row stride
    // fall into few cache sets and cost more than they save.
    ColumnPass<TSse2Lanes>(sourceRe, sourceIm, re, im, n, pReversed, twiddleRe, twiddleIm);
}

void RowPassSse2(const double* sourceRe, const double* sourceIm, double* re, double* im, int n, const int* pReversed,
                 double* blockRe, double* blockIm, const double* twiddleRe, const double* twiddleIm)
{
    RowPass<TSse2Lanes>(sourceRe, sourceIm, re, im, n, pReversed, blockRe, blockIm, twiddleRe, twiddleIm);
}

bool FFT2D(double* re, double* im, int n, CWaterFFTScratch& scratch)
{
    if (!IsTransformSize(n))
        return false;
    Prepare(n, scratch);
    // The processor is checked on the first call only; later calls reuse the answer.
    static const bool bAvx = ProcessorHasAvx();
    const double* twiddleRe = scratch.TwiddleRe.data();
    const double* twiddleIm = scratch.TwiddleIm.data();
    const int* pReversed = scratch.Reversed.data();
    // The columns' results go to the scratch, the rows' back to the table.
    double* columnsRe = scratch.ColumnsRe.data();
    double* columnsIm = scratch.ColumnsIm.data();
    (bAvx ? ColumnPassAvx : ColumnPassSse2)(re, im, columnsRe, columnsIm, n, pReversed, twiddleRe, twiddleIm);
    (bAvx ? RowPassAvx : RowPassSse2)(columnsRe, columnsIm, re, im, n, pReversed, scratch.Re.data(), scratch.Im.data(),
                                      twiddleRe, twiddleIm);
    return true;
}

void FFT(int m, double* re, double* im)
{
    const int n = 1 << m;
    // Reorders into bit-reversed order: j tracks i's reversed index, and swapping only when i < j
    // exchanges each pair once.
    for (int i = 0, j = 0; i < n - 1; ++i)
    {
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int k = n / 2;
        while (k <= j)
        {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    // (c1, c2) = e^(+2 pi i / l2) for each stage's butterfly span l2.
    double c1 = -1.0, c2 = 0.0;
    // Each stage halves the angle with the half-angle formulas, so (-1, 0) for span 2 becomes (0,
    // 1) for span 4.
    for (int stage = 0, l2 = 1; stage < m; ++stage)
    {
        const int l1 = l2;
        l2 *= 2;
        double u1 = 1.0, u2 = 0.0;
        for (int j = 0; j < l1; ++j)
        {
            // Butterfly: the lower element, rotated by u, is subtracted from and added to the
            // upper one in place; the result is not divided by n.
            for (int i = j; i < n; i += l2)
            {
                const int i1 = i + l1;
                const double t1 = u1 * re[i1] - u2 * im[i1];
                const double t2 = u1 * im[i1] + u2 * re[i1];
                re[i1] = re[i] - t1;
                im[i1] = im[i] - t2;
                re[i] += t1;
                im[i] += t2;
            }
            const double z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        c2 = std::sqrt((1.0 - c1) / 2.0);
        c1 = std::sqrt((1.0 + c1) / 2.0);
    }
}

bool IsPowerOfTwo(int n, int& m, int& p)
{
    m = 0;
    p = 1;
    // p ends at the largest power of two not above n, and m at its exponent. n 8 gives p 8, m 3
    // and true; n 12 gives p 8, m 3 and false.
    while (p <= n / 2)
    {
        p *= 2;
        ++m;
    }
    // A single point is no transform.
    return n > 1 && p == n;
}
