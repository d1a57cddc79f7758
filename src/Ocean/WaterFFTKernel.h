#pragma once
// The column pass over a lane type L: L::Vec holds L::kWidth doubles, with
// Load, Store, Add, Sub, Mul, Set1 and Zero. Included by one source file per
// instruction set; everything here stays private to that file, so no
// function built for a wider set is shared with the others.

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

// One radix-4 butterfly group over rows start + k + {0, 1, 2, 3} x half;
// without twiddles (k = 0) the turns are by 1 and +i only.
template <class L, bool bTwiddles>
inline void RadixFourRows(double* re, double* im, int n, int row, int half, const TComplex<L>& w1,
                          const TComplex<L>& w2)
{
    typedef TComplex<L> C;
    double* r0 = re + row * n;
    double* i0 = im + row * n;
    double *r1 = r0 + half * n, *i1 = i0 + half * n;
    double *r2 = r1 + half * n, *i2 = i1 + half * n;
    double *r3 = r2 + half * n, *i3 = i2 + half * n;
    for (int j = 0; j < n; j += L::kWidth)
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

template <class L>
void ColumnPass(double* re, double* im, int n, const double* twiddleRe, const double* twiddleIm)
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
            double *pr = re + start * n, *pi = im + start * n;
            double *qr = pr + n, *qi = pi + n;
            for (int j = 0; j < n; j += L::kWidth)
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
            RadixFourRows<L, false>(re, im, n, start, half, unread, unread);
            for (int k = 1; k < half; ++k)
            {
                const C w1 = {L::Set1(twiddleRe[k * step1]), L::Set1(twiddleIm[k * step1])};
                const C w2 = {L::Set1(twiddleRe[k * step2]), L::Set1(twiddleIm[k * step2])};
                RadixFourRows<L, true>(re, im, n, start + k, half, w1, w2);
            }
        }
    }
}
} // namespace
