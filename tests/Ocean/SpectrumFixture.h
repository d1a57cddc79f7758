#pragma once
// What the water tests share: a debug global timer the test sets by hand, a
// storage in front of the main one for spectrum files, and the reference
// inverse transform the fast one is held against.

#include "Ocean/FFTWaterSpectrum.h"
#include "Effects/MemoryStorage.h"

#include "Platform/Timer.h"
#include "Storage/MainStorage.h"
#include "TestSupport/DebugTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

class SpectrumFixture : public testing::Test
{
public:
    // A spectrum file of the given amplitudes, as the storage would hold it.
    static std::string SpectrumBytes(const std::vector<std::complex<double>>& h0)
    {
        return std::string(reinterpret_cast<const char*>(h0.data()), h0.size() * sizeof(h0[0]));
    }

    // Amplitudes that differ in every cell, so a wrong index shows.
    static std::vector<std::complex<double>> DistinctAmplitudes(int n)
    {
        std::vector<std::complex<double>> h0(n * n);
        for (int r = 0; r < n * n; ++r)
            h0[r] = {0.01 * std::sin(1.3 * r + 0.2), 0.01 * std::cos(0.7 * r + 1.1)};
        return h0;
    }

    // X[p][q] = sum of x[a][b] e^(+2 pi i (pa + qb) / n), unscaled.
    static std::vector<std::complex<double>> SlowInverse2D(const std::vector<std::complex<double>>& x, int n)
    {
        std::vector<std::complex<double>> out(n * n);
        for (int p = 0; p < n; ++p)
            for (int q = 0; q < n; ++q)
            {
                std::complex<double> sum = 0.0;
                for (int a = 0; a < n; ++a)
                    for (int b = 0; b < n; ++b)
                        sum += x[a * n + b] * std::polar(1.0, 2.0 * 3.14159265358979323846 * (p * a + q * b) / n);
                out[p * n + q] = sum;
            }
        return out;
    }

protected:
    void SetUp() override
    {
        StartDebugTimer();
        GetMainStorage()->AddStorage(&m_Files, true);
    }
    void TearDown() override
    {
        GetMainStorage()->RemoveStorage(&m_Files);
        DeleteGlobalTimer();
    }

    MemoryStorage m_Files;
};
