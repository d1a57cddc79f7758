#pragma once
// The two-dimensional transform of the water spectrum over an n x n table
// held as split real and imaginary arrays (index i * n + j), in place, in
// the inverse direction (X[p][q] = sum of x[a][b] e^(+2 pi i (pa + qb) / n),
// not divided by n), in double precision.
//
//   CWaterFFTScratch scratch;                  // kept by the caller, reused
//   FFT2D(re.data(), im.data(), 64, scratch);
//
// Radix-4 passes along the first index for all second indices at once (two
// columns per SSE2 step, four per AVX step where the processor has it), then
// along the second index row by row, neighbouring elements side by side, in
// the order that needs no reordering of the results.
// Allocates only when the scratch meets a new size; never logs.

#include <vector>

// Twiddle factors, bit-reversed order, the table between the passes and the
// row pass's room for one size; each caller keeps its own, so the transform
// is re-entrant.
struct CWaterFFTScratch
{
    int N = 0;
    std::vector<double> TwiddleRe;
    std::vector<double> TwiddleIm;
    std::vector<int> Reversed;
    std::vector<double> ColumnsRe;
    std::vector<double> ColumnsIm;
    std::vector<double> Re;
    std::vector<double> Im;
};

// False, with the table untouched, unless n is a power of two of at least 4.
bool FFT2D(double* re, double* im, int n, CWaterFFTScratch& scratch);

// One n-point transform in place, n = 2^m, in the same direction and
// without the division: a radix-2 pass over bit-reversed input.
void FFT(int m, double* re, double* im);

// Whether n is a power of two of at least 2; p is the largest power of two
// up to n (1 when n is below 2) and m its exponent.
bool IsPowerOfTwo(int n, int& m, int& p);
