#pragma once
// A square root by table look-up for distance tests that need no more than
// about 23 bits: the exponent is halved and the mantissa read from a 65536-
// entry table made on first use. Not for negative numbers, infinities or
// NaN. Main thread only (the table is built without a lock).

float FastSqrt(float x);
