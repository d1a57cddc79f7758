// The column pass four columns per step. This file alone is built for AVX;
// it is called only where the processor has it.

#include "WaterFFTColumnPass.h"
#include "WaterFFTKernel.h"

#include <immintrin.h>

namespace
{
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
};
} // namespace

void ColumnPassAvx(double* re, double* im, int n, const double* twiddleRe, const double* twiddleIm)
{
    ColumnPass<TAvxLanes>(re, im, n, twiddleRe, twiddleIm);
}
