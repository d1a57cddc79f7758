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

// W^j = e^(+2 pi i j / n) for j < n from the table of j < n / 2.
inline void Twiddle(const double* twiddleRe, const double* twiddleIm, int n, int j, double& re, double& im)
{
    const bool bUpper = j >= n / 2;
    re = bUpper ? -twiddleRe[j - n / 2] : twiddleRe[j];
    im = bUpper ? -twiddleIm[j - n / 2] : twiddleIm[j];
}

// One radix-4 butterfly group over four rows of n doubles, read from the
// rows from and written to the rows to (the same rows but at the pass's
// first step): rows 1, 2 and 3 turned by W^2k, W^k and W^3k of the step's
// W = W_4h; without twiddles (k = 0) the turns are by 1 and +i only.
template <class L, bool bTwiddles>
inline void RadixFourRows(const double* const* fromRe, const double* const* fromIm, double* const* toRe,
                          double* const* toIm, int n, const TComplex<L>* twiddles)
{
    typedef TComplex<L> C;
    for (int j = 0; j < n; j += L::kWidth)
    {
        const C x0 = LoadComplex<L>(fromRe[0] + j, fromIm[0] + j);
        C x1 = LoadComplex<L>(fromRe[1] + j, fromIm[1] + j);
        C x2 = LoadComplex<L>(fromRe[2] + j, fromIm[2] + j), x3 = LoadComplex<L>(fromRe[3] + j, fromIm[3] + j);
        if (bTwiddles)
        {
            x1 = twiddles[0] * x1;
            x2 = twiddles[1] * x2;
            x3 = twiddles[2] * x3;
        }
        const C a = x0 + x1, b = x0 - x1, c = x2 + x3, d = TurnQuarter(x2 - x3);
        StoreComplex(toRe[0] + j, toIm[0] + j, a + c);
        StoreComplex(toRe[2] + j, toIm[2] + j, a - c);
        StoreComplex(toRe[1] + j, toIm[1] + j, b + d);
        StoreComplex(toRe[3] + j, toIm[3] + j, b - d);
    }
}

// The pass along the first index of n x n tables: its first step reads row
// pReversed[i] of the source as row i, so that the source stays in natural
// order, and writes the table re, im, where the later steps work.
template <class L>
void ColumnPass(const double* sourceRe, const double* sourceIm, double* re, double* im, int n, const int* pReversed,
                const double* twiddleRe, const double* twiddleIm)
{
    typedef TComplex<L> C;
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    int half = 1;
    if (bits % 2 != 0)
    {
        for (int start = 0; start < n; start += 2)
        {
            const double *pr = sourceRe + pReversed[start] * n, *pi = sourceIm + pReversed[start] * n;
            const double *qr = sourceRe + pReversed[start + 1] * n, *qi = sourceIm + pReversed[start + 1] * n;
            double *ar = re + start * n, *ai = im + start * n;
            double *br = ar + n, *bi = ai + n;
            for (int j = 0; j < n; j += L::kWidth)
            {
                const C a = LoadComplex<L>(pr + j, pi + j), b = LoadComplex<L>(qr + j, qi + j);
                StoreComplex(ar + j, ai + j, a + b);
                StoreComplex(br + j, bi + j, a - b);
            }
        }
        half = 2;
    }
    else
    {
        for (int start = 0; start < n; start += 4)
        {
            const double* fromRe[4];
            const double* fromIm[4];
            double* toRe[4];
            double* toIm[4];
            for (int l = 0; l < 4; ++l)
            {
                fromRe[l] = sourceRe + pReversed[start + l] * n;
                fromIm[l] = sourceIm + pReversed[start + l] * n;
                toRe[l] = re + (start + l) * n;
                toIm[l] = im + (start + l) * n;
            }
            RadixFourRows<L, false>(fromRe, fromIm, toRe, toIm, n, nullptr);
        }
        half = 4;
    }

    for (; half < n; half *= 4)
    {
        const int step = n / (4 * half);
        for (int start = 0; start < n; start += 4 * half)
        {
            for (int k = 0; k < half; ++k)
            {
                double* rows[2][4];
                for (int l = 0; l < 4; ++l)
                {
                    rows[0][l] = re + (start + k + l * half) * n;
                    rows[1][l] = im + (start + k + l * half) * n;
                }
                if (k == 0)
                {
                    RadixFourRows<L, false>(rows[0], rows[1], rows[0], rows[1], n, nullptr);
                    continue;
                }
                C twiddles[3];
                for (int power = 0; power < 3; ++power)
                {
                    double wr, wi;
                    Twiddle(twiddleRe, twiddleIm, n, (power == 0 ? 2 : power == 1 ? 1 : 3) * k * step, wr, wi);
                    twiddles[power] = {L::Set1(wr), L::Set1(wi)};
                }
                RadixFourRows<L, true>(rows[0], rows[1], rows[0], rows[1], n, twiddles);
            }
        }
    }
}

// The pass along the second index, one row at a time and in natural order,
// by decimation in frequency: first a radix-2 step over the whole row when
// the size is an odd power of two, then radix-4 steps of falling span down
// to span 4, whose four blocks take the sums in bit-reversed order, each
// lane a run of neighbouring elements with its own twiddles. The last step
// (span 1) reads the groups of four whose results fall on neighbouring
// elements, turns them so that each lane is a group, and writes the results
// in natural order: no pass ever turns the table.
//
// The row pass's room, in rows: the row being worked on, then the twiddles.
constexpr int kRowScratch = 2;

template <class L>
void RowPass(const double* sourceRe, const double* sourceIm, double* re, double* im, int n, const int* pReversed,
             double* blockRe, double* blockIm, const double* twiddleRe, const double* twiddleIm)
{
    typedef TComplex<L> C;
    constexpr int w = L::kWidth;
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    // The steps work in the first n doubles of the block; the
    // steps' twiddles, lane by lane, follow: for the radix-2 step W_n^k, for
    // a radix-4 step of span h W_4h^k, W_4h^2k and W_4h^3k, for k < h.
    double* tableRe = blockRe + n;
    double* tableIm = blockIm + n;
    int entries = 0;
    if (bits % 2 != 0)
        for (int k = 0; k < n / 2; ++k, ++entries)
            Twiddle(twiddleRe, twiddleIm, n, k, tableRe[entries], tableIm[entries]);
    for (int h = bits % 2 != 0 ? n / 8 : n / 4; h >= 4; h /= 4)
        for (int power = 1; power <= 3; ++power)
            for (int k = 0; k < h; ++k, ++entries)
                Twiddle(twiddleRe, twiddleIm, n, power * k * (n / (4 * h)), tableRe[entries], tableIm[entries]);

    for (int row = 0; row < n; ++row)
    {
        double* rowRe = re + row * n;
        double* rowIm = im + row * n;
        const double* pTableRe = tableRe;
        const double* pTableIm = tableIm;
        // The first step reads the source's row, every later one the block,
        // and the last writes the row.
        const double* fromRe = sourceRe + row * n;
        const double* fromIm = sourceIm + row * n;
        if (bits % 2 != 0)
        {
            const int h = n / 2;
            for (int k = 0; k < h; k += w)
            {
                const C x0 = LoadComplex<L>(fromRe + k, fromIm + k),
                        x1 = LoadComplex<L>(fromRe + k + h, fromIm + k + h);
                const C t = LoadComplex<L>(pTableRe + k, pTableIm + k);
                StoreComplex(blockRe + k, blockIm + k, x0 + x1);
                StoreComplex(blockRe + k + h, blockIm + k + h, t * (x0 - x1));
            }
            pTableRe += h;
            pTableIm += h;
            fromRe = blockRe;
            fromIm = blockIm;
        }
        for (int h = bits % 2 != 0 ? n / 8 : n / 4; h >= 4; h /= 4)
        {
            for (int start = 0; start < n; start += 4 * h)
            {
                const double *s0 = fromRe + start, *j0 = fromIm + start;
                double *r0 = blockRe + start, *i0 = blockIm + start;
                for (int k = 0; k < h; k += w)
                {
                    const C x0 = LoadComplex<L>(s0 + k, j0 + k), x1 = LoadComplex<L>(s0 + k + h, j0 + k + h);
                    const C x2 = LoadComplex<L>(s0 + k + 2 * h, j0 + k + 2 * h);
                    const C x3 = LoadComplex<L>(s0 + k + 3 * h, j0 + k + 3 * h);
                    const C a = x0 + x2, b = x0 - x2, c = x1 + x3, d = TurnQuarter(x1 - x3);
                    const C t1 = LoadComplex<L>(pTableRe + k, pTableIm + k);
                    const C t2 = LoadComplex<L>(pTableRe + h + k, pTableIm + h + k);
                    const C t3 = LoadComplex<L>(pTableRe + 2 * h + k, pTableIm + 2 * h + k);
                    StoreComplex(r0 + k, i0 + k, a + c);
                    StoreComplex(r0 + k + h, i0 + k + h, t2 * (a - c));
                    StoreComplex(r0 + k + 2 * h, i0 + k + 2 * h, t1 * (b + d));
                    StoreComplex(r0 + k + 3 * h, i0 + k + 3 * h, t3 * (b - d));
                }
            }
            pTableRe += 3 * h;
            pTableIm += 3 * h;
            fromRe = blockRe;
            fromIm = blockIm;
        }
        // Four points: the last step alone, from a copy.
        if (fromRe != blockRe)
        {
            std::copy(fromRe, fromRe + n, blockRe);
            std::copy(fromIm, fromIm + n, blockIm);
        }
        // Span 1: group g's results land at s n/4 + rev(g), rev reversing
        // the bits of g < n/4, so the groups rev(f), f = f0 .. f0 + w - 1,
        // fill w neighbours of each quarter.
        const int quarter = n / 4;
        // Fewer groups than lanes: one at a time, the same operations.
        for (int f = 0; quarter < w && f < quarter; ++f)
        {
            const int group = pReversed[f] / 4;
            const double* pr = blockRe + 4 * group;
            const double* pi = blockIm + 4 * group;
            const double ar = pr[0] + pr[2], ai = pi[0] + pi[2], br = pr[0] - pr[2], bi = pi[0] - pi[2];
            const double cr = pr[1] + pr[3], ci = pi[1] + pi[3];
            const double dr = 0.0 - (pi[1] - pi[3]), di = pr[1] - pr[3];
            rowRe[f] = ar + cr;
            rowIm[f] = ai + ci;
            rowRe[quarter + f] = br + dr;
            rowIm[quarter + f] = bi + di;
            rowRe[2 * quarter + f] = ar - cr;
            rowIm[2 * quarter + f] = ai - ci;
            rowRe[3 * quarter + f] = br - dr;
            rowIm[3 * quarter + f] = bi - di;
        }
        for (int f0 = 0; quarter >= w && f0 < quarter; f0 += w)
        {
            typename L::Vec xr[4], xi[4];
            for (int tile = 0; tile < 4; tile += w)
            {
                typename L::Vec r[w], m[w];
                for (int t = 0; t < w; ++t)
                {
                    const int group = pReversed[f0 + t] / 4;
                    r[t] = L::Load(blockRe + 4 * group + tile);
                    m[t] = L::Load(blockIm + 4 * group + tile);
                }
                L::Transpose(r);
                L::Transpose(m);
                for (int t = 0; t < w; ++t)
                {
                    xr[tile + t] = r[t];
                    xi[tile + t] = m[t];
                }
            }
            const C x0 = {xr[0], xi[0]}, x1 = {xr[1], xi[1]}, x2 = {xr[2], xi[2]}, x3 = {xr[3], xi[3]};
            const C a = x0 + x2, b = x0 - x2, c = x1 + x3, d = TurnQuarter(x1 - x3);
            StoreComplex(rowRe + f0, rowIm + f0, a + c);
            StoreComplex(rowRe + quarter + f0, rowIm + quarter + f0, b + d);
            StoreComplex(rowRe + 2 * quarter + f0, rowIm + 2 * quarter + f0, a - c);
            StoreComplex(rowRe + 3 * quarter + f0, rowIm + 3 * quarter + f0, b - d);
        }
    }
}
} // namespace
