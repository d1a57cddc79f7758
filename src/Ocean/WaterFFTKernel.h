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

// The pass along the second index, one row at a time and in natural order,
// by decimation in frequency: first a radix-2 step over the whole row when
// the size is an odd power of two, then radix-4 steps of falling span down
// to span 4, whose four blocks take the sums in bit-reversed order, each
// lane a run of neighbouring elements with its own twiddles. The last step
// (span 1) reads the groups of four whose results fall on neighbouring
// elements, turns them so that each lane is a group, and writes the results
// in natural order: no pass ever turns the table.
// The row pass's room, in rows: the row being worked on, then the twiddles.
constexpr int kRowScratch = 2;

// W^j = e^(+2 pi i j / n) for j < n from the table of j < n / 2.
inline void Twiddle(const double* twiddleRe, const double* twiddleIm, int n, int j, double& re, double& im)
{
    const bool bUpper = j >= n / 2;
    re = bUpper ? -twiddleRe[j - n / 2] : twiddleRe[j];
    im = bUpper ? -twiddleIm[j - n / 2] : twiddleIm[j];
}

template <class L>
void RowPass(double* re, double* im, int n, const int* pReversed, double* blockRe, double* blockIm,
             const double* twiddleRe, const double* twiddleIm)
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
        // The first step reads the row, every later one the block, and the
        // last writes the row.
        const double* fromRe = rowRe;
        const double* fromIm = rowIm;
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
        if (fromRe == rowRe)
        {
            std::copy(rowRe, rowRe + n, blockRe);
            std::copy(rowIm, rowIm + n, blockIm);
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
