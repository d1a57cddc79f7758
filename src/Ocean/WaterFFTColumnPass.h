#pragma once
#include "Platform/CpuInfo.h"

// The water transform's passes, each from a source table (which may be the
// table itself) into an n x n table. The column pass runs along the first
// index for all columns side by side, reading the source's rows in
// bit-reversed order at its first step: one radix-2 step when the size is
// an odd power of two, then radix-4 steps (decimation in time). The row pass runs along the second index of rows in
// natural order and leaves them in natural order (decimation in
// frequency). Twiddles are W^k = e^(+2 pi i k / n) for k < n / 2;
// pReversed is the bit reversal of 0..n-1.
//
// Two builds of each: two columns per SSE2 step, and four per AVX step for
// processors that have it. Both do the same operations in the same order,
// so their results agree to the bit.

// The column pass's source must not be its table.
void ColumnPassSse2(const double* sourceRe, const double* sourceIm, double* re, double* im, int n, const int* pReversed,
                    const double* twiddleRe, const double* twiddleIm);
// Only where ProcessorHasAvx(); n at least 4.
void ColumnPassAvx(const double* sourceRe, const double* sourceIm, double* re, double* im, int n, const int* pReversed,
                   const double* twiddleRe, const double* twiddleIm);
// blockRe and blockIm: room for 2 n doubles each.
void RowPassSse2(const double* sourceRe, const double* sourceIm, double* re, double* im, int n, const int* pReversed,
                 double* blockRe, double* blockIm, const double* twiddleRe, const double* twiddleIm);
// Only where ProcessorHasAvx().
void RowPassAvx(const double* sourceRe, const double* sourceIm, double* re, double* im, int n, const int* pReversed,
                double* blockRe, double* blockIm, const double* twiddleRe, const double* twiddleIm);
