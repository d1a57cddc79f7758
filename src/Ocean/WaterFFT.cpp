#include "Ocean/WaterFFT.h"

#include <emmintrin.h>

#include <cmath>
#include <utility>

namespace
{
bool IsTransformSize(int n)
{
    return n >= 4 && (n & (n - 1)) == 0;
}

void Prepare(int n, CWaterFFTScratch& scratch)
{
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
    for (int i = 0; i < n; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        scratch.Reversed[i] = r;
    }
    scratch.Re.resize(static_cast<size_t>(n) * n);
    scratch.Im.resize(static_cast<size_t>(n) * n);
}

struct CComplexPair
{
    __m128d Re;
    __m128d Im;
};

inline CComplexPair Load(const double* re, const double* im)
{
    return {_mm_loadu_pd(re), _mm_loadu_pd(im)};
}

inline void Store(double* re, double* im, const CComplexPair& value)
{
    _mm_storeu_pd(re, value.Re);
    _mm_storeu_pd(im, value.Im);
}

inline CComplexPair Add(const CComplexPair& a, const CComplexPair& b)
{
    return {_mm_add_pd(a.Re, b.Re), _mm_add_pd(a.Im, b.Im)};
}

inline CComplexPair Sub(const CComplexPair& a, const CComplexPair& b)
{
    return {_mm_sub_pd(a.Re, b.Re), _mm_sub_pd(a.Im, b.Im)};
}

inline CComplexPair Mul(const CComplexPair& w, const CComplexPair& x)
{
    return {_mm_sub_pd(_mm_mul_pd(w.Re, x.Re), _mm_mul_pd(w.Im, x.Im)),
            _mm_add_pd(_mm_mul_pd(w.Re, x.Im), _mm_mul_pd(w.Im, x.Re))};
}

// Times +i.
inline CComplexPair TurnQuarter(const CComplexPair& x)
{
    return {_mm_sub_pd(_mm_setzero_pd(), x.Im), x.Re};
}

CComplexPair Twiddle(const CWaterFFTScratch& scratch, int index)
{
    return {_mm_set1_pd(scratch.TwiddleRe[index]), _mm_set1_pd(scratch.TwiddleIm[index])};
}

// Transforms along the first index, all n columns side by side, its rows
// given in bit-reversed order: one radix-2 step when the size is an odd power of
// two, then radix-4 steps (two radix-2 steps in one sweep over the data).
void ColumnPass(double* re, double* im, int n, const CWaterFFTScratch& scratch)
{
    int half = 1;
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    if (bits % 2 != 0)
    {
        for (int start = 0; start < n; start += 2)
        {
            double *pr = re + start * n, *pi = im + start * n;
            double *qr = pr + n, *qi = pi + n;
            for (int j = 0; j < n; j += 2)
            {
                const CComplexPair a = Load(pr + j, pi + j), b = Load(qr + j, qi + j);
                Store(pr + j, pi + j, Add(a, b));
                Store(qr + j, qi + j, Sub(a, b));
            }
        }
        half = 2;
    }

    for (; half < n; half *= 4)
    {
        // Twiddles W_2h^k = e^(+2 pi i k / 2h) and W_4h^k.
        const int step1 = n / (2 * half);
        const int step2 = n / (4 * half);
        for (int start = 0; start < n; start += 4 * half)
        {
            // k = 0 turns by 1 and +i only: no multiplications.
            {
                double* r0 = re + start * n;
                double* i0 = im + start * n;
                double *r1 = r0 + half * n, *i1 = i0 + half * n;
                double *r2 = r1 + half * n, *i2 = i1 + half * n;
                double *r3 = r2 + half * n, *i3 = i2 + half * n;
                for (int j = 0; j < n; j += 2)
                {
                    const CComplexPair x0 = Load(r0 + j, i0 + j), x1 = Load(r1 + j, i1 + j);
                    const CComplexPair x2 = Load(r2 + j, i2 + j), x3 = Load(r3 + j, i3 + j);
                    const CComplexPair b0 = Add(x0, x1), b1 = Sub(x0, x1);
                    const CComplexPair b2 = Add(x2, x3), b3 = TurnQuarter(Sub(x2, x3));
                    Store(r0 + j, i0 + j, Add(b0, b2));
                    Store(r2 + j, i2 + j, Sub(b0, b2));
                    Store(r1 + j, i1 + j, Add(b1, b3));
                    Store(r3 + j, i3 + j, Sub(b1, b3));
                }
            }
            for (int k = 1; k < half; ++k)
            {
                const CComplexPair w1 = Twiddle(scratch, k * step1);
                const CComplexPair w2 = Twiddle(scratch, k * step2);
                double* r0 = re + (start + k) * n;
                double* i0 = im + (start + k) * n;
                double *r1 = r0 + half * n, *i1 = i0 + half * n;
                double *r2 = r1 + half * n, *i2 = i1 + half * n;
                double *r3 = r2 + half * n, *i3 = i2 + half * n;
                for (int j = 0; j < n; j += 2)
                {
                    const CComplexPair x0 = Load(r0 + j, i0 + j);
                    const CComplexPair x1 = Mul(w1, Load(r1 + j, i1 + j));
                    const CComplexPair x2 = Load(r2 + j, i2 + j);
                    const CComplexPair x3 = Mul(w1, Load(r3 + j, i3 + j));
                    const CComplexPair b0 = Add(x0, x1), b1 = Sub(x0, x1);
                    const CComplexPair b2 = Mul(w2, Add(x2, x3));
                    const CComplexPair b3 = TurnQuarter(Mul(w2, Sub(x2, x3)));
                    Store(r0 + j, i0 + j, Add(b0, b2));
                    Store(r2 + j, i2 + j, Sub(b0, b2));
                    Store(r1 + j, i1 + j, Add(b1, b3));
                    Store(r3 + j, i3 + j, Sub(b1, b3));
                }
            }
        }
    }
}

void ReverseRows(double* data, int n, const CWaterFFTScratch& scratch)
{
    for (int i = 0; i < n; ++i)
    {
        const int r = scratch.Reversed[i];
        if (i >= r)
            continue;
        double* a = data + i * n;
        double* b = data + r * n;
        for (int j = 0; j < n; j += 2)
        {
            const __m128d x = _mm_loadu_pd(a + j);
            _mm_storeu_pd(a + j, _mm_loadu_pd(b + j));
            _mm_storeu_pd(b + j, x);
        }
    }
}

// target[row(j)][i] = source[i][j] in 2 x 2 blocks within tiles that stay
// in the cache; row(j) is j, or its bit reversal for the pass that follows.
void Transpose(const double* source, double* target, int n, const int* pRows)
{
    const int tile = n < 16 ? n : 16;
    for (int i0 = 0; i0 < n; i0 += tile)
        for (int j0 = 0; j0 < n; j0 += tile)
            for (int i = i0; i < i0 + tile; i += 2)
            {
                const double* a = source + i * n;
                const double* b = a + n;
                for (int j = j0; j < j0 + tile; j += 2)
                {
                    const __m128d x = _mm_loadu_pd(a + j);
                    const __m128d y = _mm_loadu_pd(b + j);
                    const int row0 = pRows ? pRows[j] : j;
                    const int row1 = pRows ? pRows[j + 1] : j + 1;
                    _mm_storeu_pd(target + row0 * n + i, _mm_unpacklo_pd(x, y));
                    _mm_storeu_pd(target + row1 * n + i, _mm_unpackhi_pd(x, y));
                }
            }
}
}

bool FFT2D(double* re, double* im, int n, CWaterFFTScratch& scratch)
{
    if (!IsTransformSize(n))
        return false;
    Prepare(n, scratch);
    ReverseRows(re, n, scratch);
    ReverseRows(im, n, scratch);
    ColumnPass(re, im, n, scratch);
    // The rows of the transposed table come out bit-reversed, ready for the
    // second pass.
    Transpose(re, scratch.Re.data(), n, scratch.Reversed.data());
    Transpose(im, scratch.Im.data(), n, scratch.Reversed.data());
    ColumnPass(scratch.Re.data(), scratch.Im.data(), n, scratch);
    Transpose(scratch.Re.data(), re, n, nullptr);
    Transpose(scratch.Im.data(), im, n, nullptr);
    return true;
}
