#pragma once
// The transforms of the water spectrum: an in-place radix-2 transform in the
// inverse direction (X[q] = sum of x[p] e^(+2 pi i pq/n), not divided by n),
// in double precision, and its two-dimensional form over an n x n table.
//
//   CWaterFFTScratch scratch;                 // kept by the caller, reused
//   FFT2D(table, 64, scratch);                // columns, then rows
//
// Neither allocates once the scratch has its size; neither logs.

#include <complex>
#include <vector>

// The split real and imaginary arrays of one line of a two-dimensional
// transform; each caller keeps its own, so the transform is re-entrant.
struct CWaterFFTScratch
{
    std::vector<double> Re;
    std::vector<double> Im;
};

// The inverse-direction transform of 2^m points in place.
void FFT(int m, double* re, double* im);

// The table holds n rows of n entries (index i * n + j). False, with the
// table untouched, unless n is a power of two of at least 4.
bool FFT2D(std::complex<double>* table, int n, CWaterFFTScratch& scratch);
