/*
 * Tests the ocean spectrum code. It covers the Phillips value function and the 1D and 2D inverse
 * FFT checked against plain sums, and bit-for-bit agreement of the SSE2 and AVX column and row
 * passes. It also covers power-of-two detection and CFFTWater::CSpectrum, which draws initial
 * amplitudes from rand or loads them from a file, saves them, evolves them in time and turns them
 * into heights and choppy displacements. Random draws are checked by reseeding srand and replaying
 * the same sequence of rand calls, so those tests depend on the exact order and number of draws.
 * The Spectrum fixture supplies the in-memory file store m_Files, SlowInverse2D,
 * DistinctAmplitudes and SpectrumBytes.
 */
#include "Ocean/FFTWaterSpectrum.h"
#include "Ocean/PhillipsSpectrum.h"
#include "Ocean/WaterFFT.h"
#include "WaterFFTColumnPass.h"
#include "Ocean/SpectrumFixture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace
{
// A wind vector of squared length 3² + 1² = 10, shared by most cases.
const D3DXVECTOR2 kWind(3.0f, 1.0f);

// Scales rand() by 32767; with a RAND_MAX of 32767 the value runs from 0 to 1 inclusive. The
// replays call it exactly where the spectrum code is expected to draw.
float Draw()
{
    return static_cast<float>(rand()) / 32767.0f;
}

// The polar method replayed on rand itself.
std::pair<float, float> ReplayGaussian()
{
    float x1, x2, w;
    // Points outside the unit disc are rejected, and so is the origin, where logf(w) would be
    // infinite and w a zero divisor; each rejection costs two more draws, so a replay must run the
    // same loop to stay in step with rand.
    do
    {
        x1 = 2.0f * Draw() - 1.0f;
        x2 = 2.0f * Draw() - 1.0f;
        w = x2 * x2 + x1 * x1;
    } while (w >= 1.0f || w == 0.0f);
    // The factor sqrt(-2 ln w / w) turns the accepted point into a pair of normal deviates; the
    // spectrum test uses only the first of each pair.
    const float m = sqrtf(-2.0f * logf(w) / w);
    return {x1 * m, x2 * m};
}

// For each i, every set bit of i sets the mirrored bit, walking bit up from 1 while mirror walks
// down from n / 2; with n = 8, i = 1 gives 4, i = 3 gives 6 and i = 6 gives 3. The mirroring only
// works when n is a power of two.
std::vector<int> BitReversal(int n)
{
    // The vector starts zero-filled, which the |= below relies on.
    std::vector<int> reversed(n);
    for (int i = 0; i < n; ++i)
        for (int bit = 1, mirror = n / 2; bit < n; bit *= 2, mirror /= 2)
            reversed[i] |= (i & bit) ? mirror : 0;
    return reversed;
}
}

TEST(PhillipsSpectrum, ValuesAndZeroCases)
{
    // The expected values follow A · exp(-1 / (k² lw²)) / k⁴ with no direction term. For example,
    // k = (0.5, -0.5) has k² = 0.5 and k⁴ = 0.25, hence the divisions by 0.5 and 0.25. The 10 is
    // the squared speed of kWind, which (-1, 3) shares.
    const double lw = 10.0 * 0.10193679482422208;
    const struct
    {
        D3DXVECTOR2 k, wind;
        double amplitude, expected;
    } cases[] = {
        {{1.0f, 0.0f}, kWind, 1.0, std::exp(-1.0 / (lw * lw))},
        {{0.5f, -0.5f}, kWind, 2.0, 2.0 * std::exp(-1.0 / (0.5 * lw * lw)) / 0.25},
        // Only the wind's speed counts.
        {{0.5f, -0.5f}, {-1.0f, 3.0f}, 2.0, 2.0 * std::exp(-1.0 / (0.5 * lw * lw)) / 0.25},
        {{0.0f, 0.0f}, kWind, 1.0, 0.0},
        {{3.4e-4f, 0.0f}, kWind, 1.0, 0.0}, // k^2 just below FLT_EPSILON
        {{1.0f, 0.0f}, {0.0f, 0.0f}, 1.0, 0.0},
        {{1.0f, 0.0f}, kWind, 0.0, 0.0},
    };
    // The tolerance is relative to the expected value, so every zero case must return exactly 0.0;
    // the guards for tiny k², zero wind and zero amplitude cannot leave a small residue.
    for (const auto& c : cases)
        EXPECT_NEAR(PhillipsSpectrum(c.k, c.wind, c.amplitude), c.expected, 1e-6 * c.expected) << c.k.x << "," << c.k.y;
}

TEST(WaterFFT, MatchesTheSlowInverseTransform)
{
    // Sizes run from the smallest accepted, 4, up to 64.
    for (int n : {4, 8, 64})
    {
        std::vector<std::complex<double>> table(n * n);
        for (int r = 0; r < n * n; ++r)
            table[r] = {std::sin(0.37 * r), std::cos(1.91 * r) - 0.5};
        const std::vector<std::complex<double>> expected = SpectrumFixture::SlowInverse2D(table, n);
        std::vector<double> re(n * n), im(n * n);
        for (int r = 0; r < n * n; ++r)
        {
            re[r] = table[r].real();
            im[r] = table[r].imag();
        }
        CWaterFFTScratch scratch;
        // FFT2D transforms re and im in place, using scratch for its buffers, and returns false
        // for sizes it refuses.
        ASSERT_TRUE(FFT2D(re.data(), im.data(), n, scratch));
        for (int r = 0; r < n * n; ++r)
        {
            // The tolerance grows with n², about the number of terms summed for each output.
            EXPECT_NEAR(re[r], expected[r].real(), 1e-9 * n * n) << n << " " << r;
            EXPECT_NEAR(im[r], expected[r].imag(), 1e-9 * n * n) << n << " " << r;
        }
    }
}

// The slow reference above checks the build this processor runs; the other
// must give the same bits.
TEST(WaterFFT, BothBuildsOfTheColumnPassAgree)
{
    if (!ProcessorHasAvx())
        GTEST_SKIP() << "the processor has no AVX";
    for (int n : {4, 8, 32, 64})
    {
        // Twiddles are cos and sin of +2πk/n for the first half circle, the sign of the inverse
        // transform.
        std::vector<double> twiddleRe(n / 2), twiddleIm(n / 2);
        for (int k = 0; k < n / 2; ++k)
        {
            twiddleRe[k] = std::cos(6.283185307179586 * k / n);
            twiddleIm[k] = std::sin(6.283185307179586 * k / n);
        }
        std::vector<double> re(n * n), im(n * n);
        for (int r = 0; r < n * n; ++r)
        {
            re[r] = std::sin(0.37 * r);
            im[r] = std::cos(1.91 * r) - 0.5;
        }
        // The column pass writes to separate output arrays and reads the bit-reversal table.
        const std::vector<int> reversed = BitReversal(n);
        std::vector<double> narrowRe(n * n), narrowIm(n * n), wideRe(n * n), wideIm(n * n);
        ColumnPassSse2(re.data(), im.data(), narrowRe.data(), narrowIm.data(), n, reversed.data(), twiddleRe.data(),
                       twiddleIm.data());
        ColumnPassAvx(re.data(), im.data(), wideRe.data(), wideIm.data(), n, reversed.data(), twiddleRe.data(),
                      twiddleIm.data());
        // EXPECT_EQ on vectors of double requires identical bits, not closeness.
        EXPECT_EQ(narrowRe, wideRe) << n;
        EXPECT_EQ(narrowIm, wideIm) << n;
    }
}

namespace
{
// The plain transform, one index at a time: X[p][q] = sum of x[a][b]
// e^(+2 pi i (pa + qb) / n), as n-point sums with exact twiddles.
std::vector<std::complex<double>> PlainInverse2D(std::vector<std::complex<double>> x, int n)
{
    // The table holds n twiddles; because e^(2πi·pa/n) repeats every n, the index (p · a) % n
    // picks the right one without recomputing.
    std::vector<std::complex<double>> twiddle(n), line(n);
    for (int k = 0; k < n; ++k)
        twiddle[k] = std::polar(1.0, 2.0 * 3.14159265358979323846 * k / n);
    // Axis 0 sums down each column (index k · n + fixed) and axis 1 along each row; the kernel
    // separates, so one axis after the other gives the full 2D sum.
    for (int axis = 0; axis < 2; ++axis)
        for (int fixed = 0; fixed < n; ++fixed)
        {
            auto at = [&](int k) -> std::complex<double>& { return axis ? x[fixed * n + k] : x[k * n + fixed]; };
            for (int p = 0; p < n; ++p)
            {
                // Each output needs every input of its line, so results collect in line and are
                // written back only after the whole line is summed.
                line[p] = 0.0;
                for (int a = 0; a < n; ++a)
                    line[p] += at(a) * twiddle[(p * a) % n];
            }
            for (int p = 0; p < n; ++p)
                at(p) = line[p];
        }
    return x;
}
}

// Every size the water may use, odd and even powers of two, below and above
// the row pass's block: within 1e-13 of the sum of |x|, the bound of every
// output, where a wrong twiddle, lane or row is off by the order of 1.
TEST(WaterFFT, MatchesThePlainTransformAtEverySize)
{
    CWaterFFTScratch scratch;
    for (int n : {4, 8, 16, 32, 64, 128})
    {
        std::vector<std::complex<double>> table(n * n);
        std::vector<double> re(n * n), im(n * n);
        double bound = 0.0;
        for (int r = 0; r < n * n; ++r)
        {
            // Adding n to the sine's argument changes the data from one size to the next.
            table[r] = {std::sin(0.37 * r + n), std::cos(1.91 * r) - 0.5};
            re[r] = table[r].real();
            im[r] = table[r].imag();
            bound += std::abs(table[r]);
        }
        const std::vector<std::complex<double>> expected = PlainInverse2D(table, n);
        // The scratch meets one size after another, as a rebuilt water's does.
        ASSERT_TRUE(FFT2D(re.data(), im.data(), n, scratch));
        double largest = 0.0;
        for (int r = 0; r < n * n; ++r)
            largest = std::max(largest, std::abs(std::complex<double>(re[r], im[r]) - expected[r]));
        EXPECT_LE(largest, 1e-13 * bound) << n;
    }
}

// The slow reference checks the build this processor runs; the other must
// give the same bits.
TEST(WaterFFT, BothBuildsOfTheRowPassAgree)
{
    if (!ProcessorHasAvx())
        GTEST_SKIP() << "the processor has no AVX";
    for (int n : {4, 8, 16, 32, 64, 128})
    {
        std::vector<double> twiddleRe(n / 2), twiddleIm(n / 2);
        for (int k = 0; k < n / 2; ++k)
        {
            twiddleRe[k] = std::cos(6.283185307179586 * k / n);
            twiddleIm[k] = std::sin(6.283185307179586 * k / n);
        }
        const std::vector<int> reversed = BitReversal(n);
        std::vector<double> re(n * n), im(n * n);
        for (int r = 0; r < n * n; ++r)
        {
            re[r] = std::sin(0.37 * r);
            im[r] = std::cos(1.91 * r) - 0.5;
        }
        // Copies are taken before the SSE2 pass overwrites re and im in place; the row pass is
        // given the same arrays as input and output.
        std::vector<double> wideRe = re, wideIm = im;
        // Block buffers of 16 rows of n values each, used by both passes; only the transformed
        // arrays are compared.
        std::vector<double> blockRe(16 * n), blockIm(16 * n);
        RowPassSse2(re.data(), im.data(), re.data(), im.data(), n, reversed.data(), blockRe.data(), blockIm.data(),
                    twiddleRe.data(), twiddleIm.data());
        RowPassAvx(wideRe.data(), wideIm.data(), wideRe.data(), wideIm.data(), n, reversed.data(), blockRe.data(),
                   blockIm.data(), twiddleRe.data(), twiddleIm.data());
        EXPECT_EQ(re, wideRe) << n;
        EXPECT_EQ(im, wideIm) << n;
    }
}

TEST(WaterFFT, RefusesSizesThatAreNotPowersOfTwoFromFour)
{
    // 0, 1 and 2 are powers of two or below one that are smaller than four; 3, 6 and 12 are not
    // powers of two.
    for (int n : {0, 1, 2, 3, 6, 12})
    {
        std::vector<double> re(n * n, 1.0), im(n * n, 2.0);
        CWaterFFTScratch scratch;
        EXPECT_FALSE(FFT2D(re.data(), im.data(), n, scratch)) << n;
        // A refused size leaves the input untouched; for n = 0 the vectors are empty and compare
        // equal trivially.
        EXPECT_EQ(re, std::vector<double>(n * n, 1.0));
        EXPECT_EQ(im, std::vector<double>(n * n, 2.0));
    }
}

TEST(WaterFFT, OneDimensionalTransformMatchesTheSlowSumInPlace)
{
    // FFT takes the exponent m, not the size; m = 0 gives a one-point transform, which must leave
    // the value as it is.
    for (int m : {0, 1, 2, 3, 6})
    {
        const int n = 1 << m;
        std::vector<double> re(n), im(n);
        for (int p = 0; p < n; ++p)
        {
            re[p] = std::sin(0.37 * p + m);
            im[p] = std::cos(1.91 * p) - 0.5;
        }
        // X[q] = sum of x[p] e^(+2 pi i pq / n), not divided by n.
        std::vector<std::complex<double>> expected(n);
        for (int q = 0; q < n; ++q)
            for (int p = 0; p < n; ++p)
                expected[q] +=
                    std::complex<double>(re[p], im[p]) * std::polar(1.0, 2.0 * 3.14159265358979323846 * p * q / n);
        FFT(m, re.data(), im.data());
        for (int q = 0; q < n; ++q)
        {
            EXPECT_NEAR(re[q], expected[q].real(), 1e-12 * n) << n << " " << q;
            EXPECT_NEAR(im[q], expected[q].imag(), 1e-12 * n) << n << " " << q;
        }
    }
}

// IsPowerOfTwo sets m to the exponent and p to the largest power of two not above n, and returns
// whether n equals it. Below 2 it gives m = 0 and p = 1. For example, 100 gives 6 and 64, and
// 0x7FFFFFFF gives 30.
TEST(WaterFFT, PowersOfTwoAndTheLargestOneBelow)
{
    const struct
    {
        int n;
        bool power;
        int m, p;
    } cases[] = {
        {-5, false, 0, 1},
        {0, false, 0, 1},
        // One point is no transform: below 2 nothing counts.
        {1, false, 0, 1},
        {2, true, 1, 2},
        {3, false, 1, 2},
        {4, true, 2, 4},
        {6, false, 2, 4},
        {64, true, 6, 64},
        {100, false, 6, 64},
        {0x40000000, true, 30, 0x40000000},
        {0x7FFFFFFF, false, 30, 0x40000000},
    };
    for (const auto& c : cases)
    {
        // Both start at -1, so every case, refused or not, must write m and p.
        int m = -1, p = -1;
        EXPECT_EQ(IsPowerOfTwo(c.n, m, p), c.power) << c.n;
        EXPECT_EQ(m, c.m) << c.n;
        EXPECT_EQ(p, c.p) << c.n;
    }
}

using Spectrum = SpectrumFixture;

TEST_F(Spectrum, DrawsInTheirOrderPerCell)
{
    const int n = 4;
    const float amplitude = 0.5f;
    // No spectrum file is added in this test, so the constructor draws every amplitude from the
    // sequence seeded here.
    srand(7);
    CFFTWater::CSpectrum spectrum(n, kWind, 10.0f, "WaterGeomSpectrum.bin", amplitude);

    srand(7);
    // The replay walks cells row by row. Each cell takes two Gaussian pairs, one uniform draw for
    // a radius and one for an angle, in that order.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            // PhillipsSpectrum draws nothing, so computing p first keeps the replay in step.
            const double p = PhillipsSpectrum(spectrum.GetWaveVector(i, j), kWind, amplitude);
            const auto g1 = ReplayGaussian();
            const auto g2 = ReplayGaussian();
            // The draw is mapped into [0.0001, 0.9999], which keeps logf(u) finite and negative.
            const float u = Draw() * (0.9999f - 0.0001f) + 0.0001f;
            const float r = sqrtf(-2.0f * logf(u));
            // s is the square root of the Phillips value times a fixed factor; it scales both
            // parts of the amplitude.
            const double s = std::sqrt(p) * 0.7071067811865475;
            const float c = cosf(6.2831855f * Draw());
            const std::complex<double> h0 = spectrum.GetH0()[i * n + j];
            EXPECT_DOUBLE_EQ(h0.real(), g1.first * s) << i << "," << j;
            // Exact double equality holds only because the replay performs the same float
            // operations in the same grouping, (c · r) first.
            EXPECT_DOUBLE_EQ(h0.imag(), (c * r) * s * g2.first) << i << "," << j;
        }
    // The zero wave vector drew its numbers too, and got nothing.
    EXPECT_EQ(spectrum.GetH0()[(n / 2) * n + n / 2], std::complex<double>(0.0, 0.0));
    // next is the draw after construction; reseeding and rebuilding must stop at the same point in
    // the sequence and give the same amplitudes.
    const int next = rand();
    srand(7);
    CFFTWater::CSpectrum again(n, kWind, 10.0f, "WaterGeomSpectrum.bin", amplitude);
    EXPECT_EQ(rand(), next);
    EXPECT_EQ(again.GetH0(), spectrum.GetH0());
}

TEST_F(Spectrum, ReadsAFileOfExactlyNByNRecordsAndDrawsNothing)
{
    const int n = 8;
    // Amplitudes that differ from cell to cell, so a misplaced record shows in the comparison.
    const auto h0 = DistinctAmplitudes(n);
    m_Files.Add("WaterGeomSpectrum.bin", SpectrumBytes(h0));
    srand(3);
    // first is the first draw from seed 3; if the constructor drew anything, the draw after it
    // would differ.
    const int first = rand();
    srand(3);
    CFFTWater::CSpectrum spectrum(n, kWind, 10.0f, "WaterGeomSpectrum.bin", 1.0f);
    EXPECT_EQ(rand(), first);
    EXPECT_EQ(spectrum.GetH0(), h0);
    // The file must be closed once construction ends.
    EXPECT_EQ(m_Files.m_OpenFiles, 0);
}

TEST_F(Spectrum, AFileOfAnyOtherSizeIsLoggedAndTheSpectrumDrawn)
{
    const int n = 8;
    const std::string exact = SpectrumBytes(DistinctAmplitudes(n));
    // The three wrong sizes are one 16-byte record short, twice the size, and empty.
    for (const std::string& bytes : {exact.substr(0, exact.size() - 16), exact + exact, std::string()})
    {
        MemoryStorage files;
        files.Add("WaterGeomSpectrum.bin", bytes);
        GetMainStorage()->AddStorage(&files, true);
        // The reference spectrum is drawn from seed 5 with no file; reseeding before the real
        // construction means a rejected file must draw the same sequence.
        srand(5);
        CFFTWater::CSpectrum drawn(n, kWind, 10.0f, "none.bin", 1.0f);
        LogCapture log;
        srand(5);
        CFFTWater::CSpectrum spectrum(n, kWind, 10.0f, "WaterGeomSpectrum.bin", 1.0f);
        // The store is removed before it goes out of scope at the end of the iteration.
        GetMainStorage()->RemoveStorage(&files);
        EXPECT_EQ(spectrum.GetH0(), drawn.GetH0()) << bytes.size();
        // The message gives the actual byte count against the expected 8 · 8 · 16 = 1024.
        EXPECT_TRUE(log.Contains("Spectrum file WaterGeomSpectrum.bin has " + std::to_string(bytes.size()) +
                                 " bytes, not 1024: spectrum generated\n"));
        EXPECT_EQ(files.m_OpenFiles, 0);
    }
}

TEST_F(Spectrum, EvolvesPairsOfCellsAtTheTimersTime)
{
    const int n = 8;
    const auto h0 = DistinctAmplitudes(n);
    m_Files.Add("h0.bin", SpectrumBytes(h0));
    CFFTWater::CSpectrum spectrum(n, kWind, 10.0f, "h0.bin", 1.0f);
    spectrum.SetSpeed(2.0f);
    // With speed 2 and a timer time of 1.25, evolution uses t = 2.5, speed times time.
    GetGlobalTimer()->Reset(1.25f);
    spectrum.Evolve();
    const double t = 2.5;

    // Rows 0 to n/2 are visited; each cell (a, b) comes paired with its mirror (n-1-a, n-1-b).
    for (int a = 0; a <= n / 2; ++a)
        for (int b = 0; b < n; ++b)
        {
            const D3DXVECTOR2 k = spectrum.GetWaveVector(a, b);
            // ω = sqrt(9.81 · |k|) and θ are computed in float as the spectrum does, so the
            // expected values round the same way.
            const float omega = sqrtf(9.81f * sqrtf(k.x * k.x + k.y * k.y));
            const float theta = static_cast<float>(t * omega);
            const double sn = sinf(theta), cs = cosf(theta);
            const auto h = h0[a * n + b];
            const auto m = h0[(n - 1 - a) * n + (n - 1 - b)];
            // The real part mixes the sum of the pair's real parts with the difference of their
            // imaginary parts, weighted by cos and sin of θ.
            const double re = (h.real() + m.real()) * cs + (h.imag() - m.imag()) * sn;
            const double im = (h.imag() - m.imag()) * cs + (h.real() - m.real()) * sn;
            EXPECT_NEAR(spectrum.GetHkt()[a * n + b].real(), re, 1e-12) << a << "," << b;
            EXPECT_NEAR(spectrum.GetHkt()[a * n + b].imag(), im, 1e-12) << a << "," << b;
            // Row N/2 is written last directly, over its partners of row N/2 - 1.
            if (a >= n / 2 - 1)
                continue;
            // The partner gets the same pair exchanged, not the conjugate.
            EXPECT_NEAR(spectrum.GetHkt()[(n - 1 - a) * n + (n - 1 - b)].real(), im, 1e-12);
            EXPECT_NEAR(spectrum.GetHkt()[(n - 1 - a) * n + (n - 1 - b)].imag(), re, 1e-12);
        }
}

TEST_F(Spectrum, HeightsAndChoppyDisplacementsAreSignedInverseTransforms)
{
    const int n = 8;
    m_Files.Add("h0.bin", SpectrumBytes(DistinctAmplitudes(n)));
    CFFTWater::CSpectrum spectrum(n, kWind, 10.0f, "h0.bin", 1.0f);
    // A fresh spectrum's choppiness is 0, so this first Evolve yields heights only.
    GetGlobalTimer()->Reset(0.75f);
    spectrum.Evolve();
    // Choppiness 0: heights only, displacements of a new grid stay zero.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            EXPECT_EQ(spectrum.GetPoint(i, j).x, 0.0f);
            EXPECT_EQ(spectrum.GetPoint(i, j).y, 0.0f);
        }

    const float choppiness = 0.5f;
    spectrum.SetChoppiness(choppiness);
    spectrum.Evolve();
    const auto& hkt = spectrum.GetHkt();
    std::vector<std::complex<double>> slopeX(n * n), slopeY(n * n);
    for (int r = 0; r < n * n; ++r)
    {
        // Cells are indexed row by row. Each term is i times the x or y part of the unit wave
        // vector times hkt.
        D3DXVECTOR2 k = spectrum.GetWaveVector(r / n, r % n), unit;
        D3DXVec2Normalize(&unit, &k);
        slopeX[r] = std::complex<double>(0.0, unit.x) * hkt[r];
        slopeY[r] = std::complex<double>(0.0, unit.y) * hkt[r];
    }
    const auto heights = SlowInverse2D(hkt, n);
    const auto dx = SlowInverse2D(slopeX, n);
    const auto dy = SlowInverse2D(slopeY, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            // The checkerboard sign (-1)^(i+j) accounts for the zero wave vector sitting at cell
            // (n/2, n/2) rather than at 0, by the shift theorem.
            const double sg = ((i + j) % 2) ? -1.0 : 1.0;
            const D3DXVECTOR3& p = spectrum.GetPoint(i, j);
            // GetPoint's z is the height; x and y are the displacements scaled by choppiness. The
            // tolerance of 1e-6 allows for points held as floats.
            EXPECT_NEAR(p.z, sg * heights[i * n + j].real(), 1e-6) << i << "," << j;
            EXPECT_NEAR(p.x, sg * choppiness * dx[i * n + j].real(), 1e-6) << i << "," << j;
            EXPECT_NEAR(p.y, sg * choppiness * dy[i * n + j].real(), 1e-6) << i << "," << j;
        }

    // Back to 0: the displacements freeze at their last values.
    const D3DXVECTOR3 frozen = spectrum.GetPoint(1, 2);
    spectrum.SetChoppiness(0.0f);
    GetGlobalTimer()->Reset(3.0f);
    spectrum.Evolve();
    EXPECT_EQ(spectrum.GetPoint(1, 2).x, frozen.x);
    EXPECT_EQ(spectrum.GetPoint(1, 2).y, frozen.y);
    // The height still follows the new time of 3.0.
    EXPECT_NE(spectrum.GetPoint(1, 2).z, frozen.z);
}

// Heights and x displacements share one transform; each is held to its own
// transform's real part, to a few float steps of the field's largest value.
TEST_F(Spectrum, SharedTransformMatchesOneTransformPerField)
{
    const int n = 64;
    m_Files.Add("h0.bin", SpectrumBytes(DistinctAmplitudes(n)));
    CFFTWater::CSpectrum spectrum(n, kWind, 37.0f, "h0.bin", 1.0f);
    const float choppiness = 0.25f;
    spectrum.SetChoppiness(choppiness);
    GetGlobalTimer()->Reset(1.5f);
    spectrum.Evolve();

    const auto& hkt = spectrum.GetHkt();
    CWaterFFTScratch scratch;
    // The real part of one field's own transform, signed and scaled.
    auto field = [&](auto&& factor, double scale) {
        std::vector<double> re(n * n), im(n * n);
        for (int r = 0; r < n * n; ++r)
        {
            // Each field's input is its factor times the evolved amplitude of the same cell.
            const std::complex<double> value = factor(r) * hkt[r];
            re[r] = value.real();
            im[r] = value.imag();
        }
        EXPECT_TRUE(FFT2D(re.data(), im.data(), n, scratch));
        for (int r = 0; r < n * n; ++r)
            re[r] *= (((r / n) + r % n) % 2 ? -scale : scale);
        return re;
    };
    // The inner lambda captures axis by value because it outlives the call to slope that made it.
    auto slope = [&](int axis) {
        return [&, axis](int r) {
            D3DXVECTOR2 k = spectrum.GetWaveVector(r / n, r % n), unit;
            D3DXVec2Normalize(&unit, &k);
            return std::complex<double>(0.0, axis == 0 ? unit.x : unit.y);
        };
    };
    // The order x, y, height matches GetPoint's components 0, 1 and 2.
    const std::vector<double> expected[3] = {field(slope(0), choppiness), field(slope(1), choppiness),
                                             field([](int) { return std::complex<double>(1.0); }, 1.0)};
    for (int axis = 0; axis < 3; ++axis)
    {
        double largest = 0.0;
        for (double value : expected[axis])
            largest = std::max(largest, std::fabs(value));
        // A field that is all zeros would make the tolerance zero and the check empty.
        ASSERT_GT(largest, 0.0) << axis;
        for (int r = 0; r < n * n; ++r)
            EXPECT_NEAR(spectrum.GetPoint(r / n, r % n)[axis], expected[axis][r], 4 * FLT_EPSILON * largest)
                << axis << " " << r;
    }
}

TEST_F(Spectrum, AStillSeaStaysFlat)
{
    // With zero wind every Phillips value is 0, so every amplitude is zero and every point stays
    // at the origin even with choppiness 1.
    CFFTWater::CSpectrum spectrum(8, D3DXVECTOR2(0.0f, 0.0f), 10.0f, "none.bin", 1.0f);
    spectrum.SetChoppiness(1.0f);
    GetGlobalTimer()->Reset(2.0f);
    spectrum.Evolve();
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(spectrum.GetPoint(i, j), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

TEST_F(Spectrum, SpeedNearZeroBecomesEpsilon)
{
    CFFTWater::CSpectrum spectrum(4, kWind, 10.0f, "none.bin", 1.0f);
    const struct
    {
        float speed, expected;
    } cases[] = {{0.0f, FLT_EPSILON}, {-1e-8f, FLT_EPSILON}, {-0.5f, -0.5f}, {3.0f, 3.0f}};
    for (const auto& c : cases)
    {
        spectrum.SetSpeed(c.speed);
        EXPECT_FLOAT_EQ(static_cast<float>(spectrum.GetTimer().GetSpeed()), c.expected) << c.speed;
    }
}

TEST_F(Spectrum, SamplesWrapEveryNCells)
{
    const int n = 4;
    m_Files.Add("h0.bin", SpectrumBytes(DistinctAmplitudes(n)));
    CFFTWater::CSpectrum spectrum(n, kWind, 10.0f, "h0.bin", 1.0f);
    spectrum.SetChoppiness(1.0f);
    GetGlobalTimer()->Reset(1.0f);
    spectrum.Evolve();
    // The patch is 4 × 4, so (-1, -3) wraps to (3, 1).
    const D3DXVECTOR3 e = spectrum.GetPoint(3, 1);
    EXPECT_EQ(spectrum.GetPoint(-1, -3), e);
    // Sample gives (x/n + s·e.x, y/n + s·e.y, s·e.z), unwrapped in position but with the
    // displacement of the wrapped cell; -5 and 9 wrap to 3 and 1.
    const D3DXVECTOR3 s = spectrum.Sample(-5, 9, 0.5f);
    EXPECT_FLOAT_EQ(s.x, -5.0f / n + 0.5f * e.x);
    EXPECT_FLOAT_EQ(s.y, 9.0f / n + 0.5f * e.y);
    EXPECT_FLOAT_EQ(s.z, 0.5f * e.z);

    D3DXVECTOR3 p0, p1, p2;
    // SampleTriple gives the unfaded points of (x, y), (x+1, y) and (x, y+1); (4, 1) wraps to cell
    // (0, 1) but keeps the position 4/4 = 1.
    EXPECT_EQ(spectrum.SampleTriple(3, 1, p0, p1, p2), 2);
    EXPECT_EQ(p0, e + D3DXVECTOR3(0.75f, 0.25f, 0.0f));
    EXPECT_EQ(p1, spectrum.GetPoint(0, 1) + D3DXVECTOR3(1.0f, 0.25f, 0.0f));
    EXPECT_EQ(p2, spectrum.GetPoint(3, 2) + D3DXVECTOR3(0.75f, 0.5f, 0.0f));
}

TEST_F(Spectrum, SavesTheFileItCanReadBack)
{
    CTempFolder folder;
    srand(11);
    CFFTWater::CSpectrum spectrum(8, kWind, 10.0f, "none.bin", 1.0f);
    EXPECT_TRUE(spectrum.SaveSpectrum(folder.PathOf("WaterGeomSpectrum.bin")));
    std::ifstream file(folder.PathOf("WaterGeomSpectrum.bin"), std::ios::binary);
    // The extra parentheses keep this a variable definition rather than a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file holds 16 bytes per cell, 8 · 8 · 16 = 1024 bytes.
    EXPECT_EQ(bytes.size(), 8u * 8u * 16u);
    // The saved bytes go back through the in-memory store and are read by a new spectrum.
    m_Files.Add("saved.bin", bytes);
    CFFTWater::CSpectrum loaded(8, kWind, 10.0f, "saved.bin", 1.0f);
    EXPECT_EQ(loaded.GetH0(), spectrum.GetH0());

    LogCapture log;
    // A path in a folder that does not exist makes the save fail and log an error.
    EXPECT_FALSE(spectrum.SaveSpectrum(folder.PathOf("no-such-folder\\x.bin")));
    EXPECT_TRUE(log.Contains("Error: Unable to save spectrum file\n"));
}
