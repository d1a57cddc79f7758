// The water's two-dimensional transform beside FFTW's at the grid sizes the
// water uses (the shipped 64 and its neighbours), measured in the same run
// on the same data, same direction and scaling.

#include "BenchClock.h"
#include "Ocean/WaterFFT.h"

#include <fftw3.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Microseconds per call of the fastest of several rounds.
template <class F>
double MicrosecondsPerCall(int calls, F&& call)
{
    double best = 1e30;
    for (int round = 0; round < 5; ++round)
    {
        const double start = Now();
        for (int i = 0; i < calls; ++i)
            call();
        best = std::min(best, (Now() - start) / calls * 1e6);
    }
    return best;
}

void CompareTransforms()
{
    printf("2D inverse FFT, complex double, in place, each with its own data layout (microseconds per transform)\n");
    printf("%6s %12s %12s %8s\n", "N", "water", "FFTW", "ratio");
    for (int n : {32, 64, 128})
    {
        std::vector<std::complex<double>> source(n * n);
        for (int r = 0; r < n * n; ++r)
            source[r] = {std::sin(0.37 * r), std::cos(1.91 * r)};
        std::vector<double> sourceRe(n * n), sourceIm(n * n);
        for (int r = 0; r < n * n; ++r)
        {
            sourceRe[r] = source[r].real();
            sourceIm[r] = source[r].imag();
        }
        std::vector<double> re = sourceRe, im = sourceIm;
        CWaterFFTScratch scratch;
        const int calls = 64 * 64 * 200 / (n * n);
        const double water = MicrosecondsPerCall(calls, [&] {
            memcpy(re.data(), sourceRe.data(), n * n * sizeof(double));
            memcpy(im.data(), sourceIm.data(), n * n * sizeof(double));
            FFT2D(re.data(), im.data(), n, scratch);
        });

        fftw_complex* data = fftw_alloc_complex(n * n);
        fftw_plan plan = fftw_plan_dft_2d(n, n, data, data, FFTW_BACKWARD, FFTW_MEASURE);
        const double fftw = MicrosecondsPerCall(calls, [&] {
            memcpy(data, source.data(), n * n * sizeof(source[0]));
            fftw_execute(plan);
        });
        // Same direction and scaling: the results agree.
        double error = 0.0;
        for (int r = 0; r < n * n; ++r)
            error = std::max(
                error, std::abs(std::complex<double>(re[r], im[r]) - std::complex<double>(data[r][0], data[r][1])));
        fftw_destroy_plan(plan);
        fftw_free(data);
        printf("%6d %12.2f %12.2f %8.2f   (largest difference %.1e)\n", n, water, fftw, water / fftw, error);
    }
}

}

int main()
{
    CompareTransforms();
    return 0;
}
