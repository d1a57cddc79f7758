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
};
} // namespace

void ColumnPassSse2(double* re, double* im, int n, const double* twiddleRe, const double* twiddleIm)
{
    ColumnPass<TSse2Lanes>(re, im, n, twiddleRe, twiddleIm);
}

bool ProcessorHasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

bool FFT2D(double* re, double* im, int n, CWaterFFTScratch& scratch)
{
    if (!IsTransformSize(n))
        return false;
    Prepare(n, scratch);
    ReverseRows(re, n, scratch);
    ReverseRows(im, n, scratch);
    static const auto columnPass = ProcessorHasAvx() ? ColumnPassAvx : ColumnPassSse2;
    columnPass(re, im, n, scratch.TwiddleRe.data(), scratch.TwiddleIm.data());
    // The rows of the transposed table come out bit-reversed, ready for the
    // second pass.
    Transpose(re, scratch.Re.data(), n, scratch.Reversed.data());
    Transpose(im, scratch.Im.data(), n, scratch.Reversed.data());
    columnPass(scratch.Re.data(), scratch.Im.data(), n, scratch.TwiddleRe.data(), scratch.TwiddleIm.data());
    Transpose(scratch.Re.data(), re, n, nullptr);
    Transpose(scratch.Im.data(), im, n, nullptr);
    return true;
}
