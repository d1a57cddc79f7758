#include "Ocean/FFTWaterSpectrum.h"

#include "Ocean/PhillipsSpectrum.h"
#include "Platform/LogFile.h"
#include "Platform/MathUtils.h"
#include "Platform/Timer.h"
#include "Storage/MainStorage.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <emmintrin.h>

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr double kInverseSqrt2 = 0.7071067811865475;
constexpr float kGravity = 9.81f;

// sinf and cosf of theta: reduced by multiples of pi/2 in two parts (exact
// for |theta| below 2^20 pi/2) and evaluated by minimax polynomials in
// double, then rounded to float, so the result is the correctly rounded one
// but for ties closer than double precision sees. A fraction of the
// library's time; beyond the exact reduction range the library answers.
void SinCos(float theta, float& sn, float& cs)
{
    const double x = theta;
    if (!(std::fabs(x) < 1.0e6))
    {
        sn = std::sin(theta);
        cs = std::cos(theta);
        return;
    }
    // Rounded to the nearest integer by the magic constant 1.5 * 2^52: the
    // library's nearbyint costs more than all the rest.
    const double quadrants = (x * 0.63661977236758134308 + 6755399441055744.0) - 6755399441055744.0;
    const double r = (x - quadrants * 1.57079632673412561417e+00) - quadrants * 6.07710050650619224932e-11;
    const double z = r * r;
    const double s = r + r * z *
                             (-1.66666666666666324348e-01 +
                              z * (8.33333333332248946124e-03 +
                                   z * (-1.98412698298579493134e-04 +
                                        z * (2.75573137070700676789e-06 +
                                             z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const double c = 1.0 - 0.5 * z +
                     z * z *
                         (4.16666666666666019037e-02 +
                          z * (-1.38888888888741095749e-03 +
                               z * (2.48015872894767294178e-05 +
                                    z * (-2.75573143513906633035e-07 +
                                         z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    switch (static_cast<int>(quadrants) & 3)
    {
    case 0:
        sn = static_cast<float>(s);
        cs = static_cast<float>(c);
        break;
    case 1:
        sn = static_cast<float>(c);
        cs = static_cast<float>(-s);
        break;
    case 2:
        sn = static_cast<float>(-s);
        cs = static_cast<float>(-c);
        break;
    default:
        sn = static_cast<float>(-c);
        cs = static_cast<float>(s);
        break;
    }
}

// SinCos of two angles at once, lane by lane the same double operations, so
// the same bits; the quadrant comes from the low bits of the rounding sum.
void SinCosPair(const float* theta, float* sn, float* cs)
{
    const __m128d x = _mm_setr_pd(theta[0], theta[1]);
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
    if (_mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(1.0e6))) != 3)
    {
        SinCos(theta[0], sn[0], cs[0]);
        SinCos(theta[1], sn[1], cs[1]);
        return;
    }
    const __m128d magic = _mm_set1_pd(6755399441055744.0);
    const __m128d rounded = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(0.63661977236758134308)), magic);
    const __m128d quadrants = _mm_sub_pd(rounded, magic);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(quadrants, _mm_set1_pd(1.57079632673412561417e+00))),
                                 _mm_mul_pd(quadrants, _mm_set1_pd(6.07710050650619224932e-11)));
    const __m128d z = _mm_mul_pd(r, r);
    auto term = [&](__m128d inner, double coefficient) {
        return _mm_add_pd(_mm_set1_pd(coefficient), _mm_mul_pd(z, inner));
    };
    __m128d sinPoly = term(_mm_set1_pd(1.58969099521155010221e-10), -2.50507602534068634195e-08);
    sinPoly = term(sinPoly, 2.75573137070700676789e-06);
    sinPoly = term(sinPoly, -1.98412698298579493134e-04);
    sinPoly = term(sinPoly, 8.33333333332248946124e-03);
    sinPoly = term(sinPoly, -1.66666666666666324348e-01);
    const __m128d sine = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, z), sinPoly));
    __m128d cosPoly = term(_mm_set1_pd(-1.13596475577881948265e-11), 2.08757232129817482790e-09);
    cosPoly = term(cosPoly, -2.75573143513906633035e-07);
    cosPoly = term(cosPoly, 2.48015872894767294178e-05);
    cosPoly = term(cosPoly, -1.38888888888741095749e-03);
    cosPoly = term(cosPoly, 4.16666666666666019037e-02);
    const __m128d cosine = _mm_add_pd(_mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_set1_pd(0.5), z)),
                                      _mm_mul_pd(_mm_mul_pd(z, z), cosPoly));
    // Odd quadrants exchange sine and cosine; quadrants 2 and 3 negate the
    // sine, 1 and 2 the cosine.
    const __m128i quadrant = _mm_castpd_si128(rounded);
    const __m128i odd = _mm_shuffle_epi32(_mm_srai_epi32(_mm_slli_epi64(quadrant, 63), 31), _MM_SHUFFLE(3, 3, 1, 1));
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d sineSign = _mm_and_pd(sign, _mm_castsi128_pd(_mm_slli_epi64(quadrant, 62)));
    const __m128d cosineSign =
        _mm_and_pd(sign, _mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi64(quadrant, _mm_set1_epi64x(1)), 62)));
    const __m128d swap = _mm_castsi128_pd(odd);
    const __m128d s = _mm_or_pd(_mm_and_pd(swap, cosine), _mm_andnot_pd(swap, sine));
    const __m128d c = _mm_or_pd(_mm_and_pd(swap, sine), _mm_andnot_pd(swap, cosine));
    _mm_storel_pi(reinterpret_cast<__m64*>(sn), _mm_cvtpd_ps(_mm_xor_pd(s, sineSign)));
    _mm_storel_pi(reinterpret_cast<__m64*>(cs), _mm_cvtpd_ps(_mm_xor_pd(c, cosineSign)));
}
}

CFFTWater::CSpectrum::CSpectrum(int n, const D3DXVECTOR2& wind, float fPatchLength, const std::string& fileName,
                                float fAmplitude)
    : m_fPatchLength(fPatchLength), m_Timer(1.0f, 0.0f, GetGlobalTimer())
{
    ResizeGrid(n);
    Generate(fAmplitude, wind, fileName);
}

void CFFTWater::CSpectrum::ResizeGrid(int n)
{
    m_N = n;
    // One point more, never written: the surface reads each point as four
    // floats.
    m_Grid.assign(static_cast<size_t>(n) * n + 1, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

D3DXVECTOR2 CFFTWater::CSpectrum::GetWaveVector(int i, int j) const
{
    const float half = m_N * 0.5f;
    return D3DXVECTOR2((i - half) * kTwoPi / m_fPatchLength, (j - half) * kTwoPi / m_fPatchLength);
}

void CFFTWater::CSpectrum::Generate(float fAmplitude, const D3DXVECTOR2& wind, const std::string& fileName)
{
    const size_t count = static_cast<size_t>(m_N) * m_N;
    m_Hkt.resize(count);
    m_WorkRe.resize(count);
    m_WorkIm.resize(count);
    m_SlopeYRe.resize(count);
    m_SlopeYIm.resize(count);
    m_H0.resize(count);
    m_Frequencies.resize(count);
    m_Directions.resize(count);
    m_Phases.resize(count);
    m_Sines.resize(count);
    m_Cosines.resize(count);
    for (int i = 0; i < m_N; ++i)
    {
        for (int j = 0; j < m_N; ++j)
        {
            const D3DXVECTOR2 k = GetWaveVector(i, j);
            m_Frequencies[i * m_N + j] = std::sqrt(kGravity * std::sqrt(k.x * k.x + k.y * k.y));
            D3DXVec2Normalize(&m_Directions[i * m_N + j], &k);
        }
    }

    if (Storage::IStorageFile* pFile = GetMainStorage()->Open(fileName))
    {
        const uint32_t expected = static_cast<uint32_t>(count * sizeof(std::complex<double>));
        const uint32_t size = pFile->GetSize();
        const bool bRead = size == expected && pFile->Read(m_H0.data(), expected);
        GetMainStorage()->Close(pFile);
        if (bRead)
            return;
        // A file made for another grid size would be a wrong sea, or a read
        // past the table: draw a new one instead.
        LogPrintf(&g_MainLog, "Spectrum file %s has %u bytes, not %u: spectrum generated\n", fileName.c_str(), size,
                  expected);
    }

    for (int i = 0; i < m_N; ++i)
    {
        for (int j = 0; j < m_N; ++j)
        {
            const double p = PhillipsSpectrum(GetWaveVector(i, j), wind, fAmplitude);
            const std::pair<float, float> g1 = GaussianPair();
            const std::pair<float, float> g2 = GaussianPair();
            const float u = RandomFloat(0.0001f, 0.9999f);
            const float r = std::sqrt(-2.0f * std::log(u));
            const double s = std::sqrt(p) * kInverseSqrt2;
            const float v = RandomFloat(0.0f, 1.0f);
            const float c = std::cos(kTwoPi * v);
            const float cr = c * r;
            m_H0[i * m_N + j] = {g1.first * s, cr * s * g2.first};
        }
    }
}

void CFFTWater::CSpectrum::SetSpeed(float fSpeed)
{
    m_Timer.SetSpeed(std::fabs(fSpeed) < FLT_EPSILON ? FLT_EPSILON : fSpeed);
}

void CFFTWater::CSpectrum::Evolve()
{
    const int n = m_N;
    // The global timer only moves between frames: one reading serves all cells.
    const long double t = m_Timer.GetTime();
    // Rows 0 to N/2: their phases, then sines and cosines two at a time.
    const int cells = (n / 2 + 1) * n;
    for (int index = 0; index < cells; ++index)
        m_Phases[index] = static_cast<float>(t * m_Frequencies[index]);
    int first = 0;
    for (; first + 1 < cells; first += 2)
        SinCosPair(&m_Phases[first], &m_Sines[first], &m_Cosines[first]);
    if (first < cells)
        SinCos(m_Phases[first], m_Sines[first], m_Cosines[first]);
    for (int a = 0; a <= n / 2; ++a)
    {
        for (int b = 0; b < n; ++b)
        {
            const int index = a * n + b;
            // Cell (N-1-a, N-1-b): the partner whose pair keeps the heights real.
            const int partner = (n - a) * n - b - 1;
            const double sn = m_Sines[index];
            const double cs = m_Cosines[index];
            const std::complex<double>& h = m_H0[index];
            const std::complex<double>& m = m_H0[partner];
            const double re = (h.real() + m.real()) * cs + (h.imag() - m.imag()) * sn;
            const double im = (h.imag() - m.imag()) * cs + (h.real() - m.real()) * sn;
            m_Hkt[index] = {re, im};
            if (a != n / 2)
                m_Hkt[partner] = {im, re};
        }
    }

    if (!(m_fChoppiness > 0.0f))
    {
        for (size_t r = 0; r < m_Hkt.size(); ++r)
        {
            m_WorkRe[r] = m_Hkt[r].real();
            m_WorkIm[r] = m_Hkt[r].imag();
        }
        FFT2D(m_WorkRe.data(), m_WorkIm.data(), n, m_Scratch);
        ForEachPoint([&](D3DXVECTOR3& point, int r, float sg) { point.z = static_cast<float>(sg * m_WorkRe[r]); });
        return;
    }

    // Only the real parts of the transforms are used, and the real part of a
    // transform is the transform of the table's Hermitian part: the heights'
    // and the x slopes' Hermitian parts share one transform as its real and
    // imaginary halves.
    for (int i = 0; i < n; ++i)
    {
        const int mirrorRow = i == 0 ? 0 : (n - i) * n;
        for (int j = 0; j < n; ++j)
        {
            // The cell of -k, in the transform's own indices (no division
            // per cell: it would cost as much as the transform).
            const int index = i * n + j;
            const int mirror = mirrorRow + (j == 0 ? 0 : n - j);
            const std::complex<double>& h = m_Hkt[index];
            const std::complex<double>& m = m_Hkt[mirror];
            // i n.x h(k, t): the slope along x.
            const double nx = m_Directions[index].x;
            const double mx = m_Directions[mirror].x;
            m_WorkRe[index] = 0.5 * ((h.real() + m.real()) - (nx * h.real() - mx * m.real()));
            m_WorkIm[index] = 0.5 * ((h.imag() - m.imag()) - (nx * h.imag() + mx * m.imag()));
            // i n.y h(k, t): the slope along y, in a transform of its own.
            const double ny = m_Directions[index].y;
            m_SlopeYRe[index] = -ny * h.imag();
            m_SlopeYIm[index] = ny * h.real();
        }
    }
    FFT2D(m_WorkRe.data(), m_WorkIm.data(), n, m_Scratch);
    FFT2D(m_SlopeYRe.data(), m_SlopeYIm.data(), n, m_Scratch);
    ForEachPoint([&](D3DXVECTOR3& point, int r, float sg) {
        point.z = static_cast<float>(sg * m_WorkRe[r]);
        point.x = static_cast<float>(sg * (m_fChoppiness * m_WorkIm[r]));
        point.y = static_cast<float>(sg * m_fChoppiness * m_SlopeYRe[r]);
    });
}

template <class F>
void CFFTWater::CSpectrum::ForEachPoint(F&& write)
{
    // (-1)^(i + j) moves the spectrum's centre from N/2 to 0.
    for (int i = 0; i < m_N; ++i)
        for (int j = 0; j < m_N; ++j)
        {
            const int index = i * m_N + j;
            write(m_Grid[index], index, ((i + j) & 1) ? -1.0f : 1.0f);
        }
}

bool CFFTWater::CSpectrum::SaveSpectrum(const std::string& fileName) const
{
    FILE* pFile = fopen(fileName.c_str(), "wb");
    bool bSaved = pFile != nullptr;
    if (pFile)
    {
        bSaved = fwrite(m_H0.data(), sizeof(std::complex<double>), m_H0.size(), pFile) == m_H0.size();
        bSaved = fclose(pFile) == 0 && bSaved;
    }
    if (!bSaved)
        LogPrintf(&g_MainLog, "Error: Unable to save spectrum file\n");
    return bSaved;
}
