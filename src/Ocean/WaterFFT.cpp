#include "Ocean/WaterFFT.h"

#include <cmath>
#include <utility>

void FFT(int m, double* re, double* im)
{
    const int n = 1 << m;

    int j = 0;
    for (int i = 0; i < n - 1; ++i)
    {
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int k = n / 2;
        while (k <= j)
        {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    // The twiddle recurrence turns by +2 pi / l2 per step: the inverse
    // direction, which is what the water evolves towards.
    double c1 = -1.0;
    double c2 = 0.0;
    int l2 = 1;
    for (int stage = 0; stage < m; ++stage)
    {
        const int l1 = l2;
        l2 <<= 1;
        double u1 = 1.0;
        double u2 = 0.0;
        for (int q = 0; q < l1; ++q)
        {
            for (int i = q; i < n; i += l2)
            {
                const int i1 = i + l1;
                const double t1 = u1 * re[i1] - u2 * im[i1];
                const double t2 = u1 * im[i1] + u2 * re[i1];
                re[i1] = re[i] - t1;
                im[i1] = im[i] - t2;
                re[i] += t1;
                im[i] += t2;
            }
            const double z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        c2 = std::sqrt((1.0 - c1) / 2.0);
        c1 = std::sqrt((1.0 + c1) / 2.0);
    }
}

bool FFT2D(std::complex<double>* table, int n, CWaterFFTScratch& scratch)
{
    if (n < 2)
        return false;
    int p = 4;
    int m = 2;
    while (2 * p <= n)
    {
        p *= 2;
        ++m;
    }
    if (p != n)
        return false;

    scratch.Re.resize(n);
    scratch.Im.resize(n);
    double* re = scratch.Re.data();
    double* im = scratch.Im.data();

    for (int j = 0; j < n; ++j)
    {
        for (int c = 0; c < n; ++c)
        {
            re[c] = table[c * n + j].real();
            im[c] = table[c * n + j].imag();
        }
        FFT(m, re, im);
        for (int c = 0; c < n; ++c)
            table[c * n + j] = {re[c], im[c]};
    }
    for (int i = 0; i < n; ++i)
    {
        std::complex<double>* row = table + i * n;
        for (int c = 0; c < n; ++c)
        {
            re[c] = row[c].real();
            im[c] = row[c].imag();
        }
        FFT(m, re, im);
        for (int c = 0; c < n; ++c)
            row[c] = {re[c], im[c]};
    }
    return true;
}
