#pragma once
// The passes over a lane type L: L::Vec holds L::kWidth doubles, with Load,
// Store, Add, Sub, Mul, Set1, Zero and Transpose (of L::kWidth vectors as a
// square of doubles, in place). Included by one source file per
// instruction set; everything here stays private to that file, so no
// function built for a wider set is shared with the others.

#include <algorithm>

namespace
{
template <class L>
struct TComplex
{
    typename L::Vec Re;
    typename L::Vec Im;
};

template <class L>
inline TComplex<L> LoadComplex(const double* re, const double* im)
{
    return {L::Load(re), L::Load(im)};
}

template <class L>
inline void StoreComplex(double* re, double* im, const TComplex<L>& value)
{
    L::Store(re, value.Re);
    L::Store(im, value.Im);
}

template <class L>
inline TComplex<L> operator+(const TComplex<L>& a, const TComplex<L>& b)
{
    return {L::Add(a.Re, b.Re), L::Add(a.Im, b.Im)};
}

template <class L>
inline TComplex<L> operator-(const TComplex<L>& a, const TComplex<L>& b)
{
    return {L::Sub(a.Re, b.Re), L::Sub(a.Im, b.Im)};
}

template <class L>
inline TComplex<L> operator*(const TComplex<L>& w, const TComplex<L>& x)
{
    return {L::Sub(L::Mul(w.Re, x.Re), L::Mul(w.Im, x.Im)), L::Add(L::Mul(w.Re, x.Im), L::Mul(w.Im, x.Re))};
}

// Times +i.
template <class L>
inline TComplex<L> TurnQuarter(const TComplex<L>& x)
{
    return {L::Sub(L::Zero(), x.Im), x.Re};
}

// One radix-4 butterfly group over rows row + {0, 1, 2, 3} x half of a table
// whose rows lie stride apart, across its first width columns; without
// twiddles (k = 0) the turns are by 1 and +i only.
template <class L, bool bTwiddles>
inline void RadixFourRows(double* re, double* im, int stride, int width, int row, int half, const TComplex<L>& w1,
                          const TComplex<L>& w2)
{
    typedef TComplex<L> C;
    double* r0 = re + row * stride;
    double* i0 = im + row * stride;
    double *r1 = r0 + half * stride, *i1 = i0 + half * stride;
    double *r2 = r1 + half * stride, *i2 = i1 + half * stride;
    double *r3 = r2 + half * stride, *i3 = i2 + half * stride;
    for (int j = 0; j < width; j += L::kWidth)
    {
        C x0 = LoadComplex<L>(r0 + j, i0 + j), x1 = LoadComplex<L>(r1 + j, i1 + j);
        C x2 = LoadComplex<L>(r2 + j, i2 + j), x3 = LoadComplex<L>(r3 + j, i3 + j);
        if (bTwiddles)
        {
            x1 = w1 * x1;
            x3 = w1 * x3;
        }
        const C b0 = x0 + x1, b1 = x0 - x1;
        C b2 = x2 + x3, b3 = x2 - x3;
        if (bTwiddles)
        {
            b2 = w2 * b2;
            b3 = w2 * b3;
        }
        b3 = TurnQuarter(b3);
        StoreComplex(r0 + j, i0 + j, b0 + b2);
        StoreComplex(r2 + j, i2 + j, b0 - b2);
        StoreComplex(r1 + j, i1 + j, b1 + b3);
        StoreComplex(r3 + j, i3 + j, b1 - b3);
    }
}

// The pass along the first index of an n-row table, its rows in
// bit-reversed order and stride apart, over its first width columns (a
// multiple of the lane width).
template <class L>
void ColumnPass(double* re, double* im, int n, int stride, int width, const double* twiddleRe, const double* twiddleIm)
{
    typedef TComplex<L> C;
    int half = 1;
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    if (bits % 2 != 0)
    {
        for (int start = 0; start < n; start += 2)
        {
            double *pr = re + start * stride, *pi = im + start * stride;
            double *qr = pr + stride, *qi = pi + stride;
            for (int j = 0; j < width; j += L::kWidth)
            {
                const C a = LoadComplex<L>(pr + j, pi + j), b = LoadComplex<L>(qr + j, qi + j);
                StoreComplex(pr + j, pi + j, a + b);
                StoreComplex(qr + j, qi + j, a - b);
            }
        }
        half = 2;
    }

    for (; half < n; half *= 4)
    {
        // Twiddles W_2h^k and W_4h^k.
        const int step1 = n / (2 * half);
        const int step2 = n / (4 * half);
        for (int start = 0; start < n; start += 4 * half)
        {
            // The twiddles are not read at k = 0.
            const C unread = {L::Zero(), L::Zero()};
            RadixFourRows<L, false>(re, im, stride, width, start, half, unread, unread);
            for (int k = 1; k < half; ++k)
            {
                const C w1 = {L::Set1(twiddleRe[k * step1]), L::Set1(twiddleIm[k * step1])};
                const C w2 = {L::Set1(twiddleRe[k * step2]), L::Set1(twiddleIm[k * step2])};
                RadixFourRows<L, true>(re, im, stride, width, start + k, half, w1, w2);
            }
        }
    }
}

// The pass along the second index: kRowBlock rows at a time (all of them
// when there are fewer) are turned into a block of n rows of kRowBlock (the
// rows in bit-reversed order, as the column pass wants them), transformed
// there and turned back.
constexpr int kRowBlock = 16;

template <class L>
void RowPass(double* re, double* im, int n, const int* pReversed, double* blockRe, double* blockIm,
             const double* twiddleRe, const double* twiddleIm)
{
    constexpr int w = L::kWidth;
    const int rows = std::min(n, kRowBlock);
    typename L::Vec r[w], m[w];
    for (int i = 0; i < n; i += rows)
    {
        for (int g = 0; g < rows; g += w)
        {
            const double* rowRe = re + (i + g) * n;
            const double* rowIm = im + (i + g) * n;
            for (int j = 0; j < n; j += w)
            {
                for (int k = 0; k < w; ++k)
                {
                    r[k] = L::Load(rowRe + k * n + j);
                    m[k] = L::Load(rowIm + k * n + j);
                }
                L::Transpose(r);
                L::Transpose(m);
                for (int k = 0; k < w; ++k)
                {
                    L::Store(blockRe + pReversed[j + k] * rows + g, r[k]);
                    L::Store(blockIm + pReversed[j + k] * rows + g, m[k]);
                }
            }
        }
        ColumnPass<L>(blockRe, blockIm, n, rows, rows, twiddleRe, twiddleIm);
        for (int g = 0; g < rows; g += w)
        {
            double* rowRe = re + (i + g) * n;
            double* rowIm = im + (i + g) * n;
            for (int j = 0; j < n; j += w)
            {
                for (int k = 0; k < w; ++k)
                {
                    r[k] = L::Load(blockRe + (j + k) * rows + g);
                    m[k] = L::Load(blockIm + (j + k) * rows + g);
                }
                L::Transpose(r);
                L::Transpose(m);
                for (int k = 0; k < w; ++k)
                {
                    L::Store(rowRe + k * n + j, r[k]);
                    L::Store(rowIm + k * n + j, m[k]);
                }
            }
        }
    }
}
} // namespace
