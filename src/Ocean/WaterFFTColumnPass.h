#pragma once
// The water transform's pass along the first index, all columns side by
// side, its rows given in bit-reversed order: one radix-2 step when the size
// is an odd power of two, then radix-4 steps (two radix-2 steps in one sweep
// over the data). Twiddles are W^k = e^(+2 pi i k / n) for k < n / 2.
//
// Two builds of one kernel: two columns per SSE2 step, and four per AVX step
// for processors that have it. Both do the same operations in the same
// order, so their results agree to the bit.

bool ProcessorHasAvx();
void ColumnPassSse2(double* re, double* im, int n, const double* twiddleRe, const double* twiddleIm);
// Only where ProcessorHasAvx(); n at least 4.
void ColumnPassAvx(double* re, double* im, int n, const double* twiddleRe, const double* twiddleIm);
