#pragma once
// The wave spectrum of a water surface (CFFTWater::CSpectrum): N x N initial
// amplitudes h0 over a patch of side L, read from a spectrum file or drawn
// from a Phillips spectrum, advanced every frame by the deep-water
// dispersion relation and transformed back into a grid of heights and,
// with choppiness above 0, horizontal displacements.
//
//   CFFTWater::CSpectrum spectrum(64, wind, 37.0f, "WaterGeomSpectrum.bin", 0.0034f);
//   spectrum.SetChoppiness(0.00017f);
//   spectrum.Evolve();                            // once per frame
//   D3DXVECTOR3 p = spectrum.Sample(x, y, 1.0f);  // any cell, wraps every N
//
// The spectrum file is H0 raw: N * N records of two little-endian doubles
// (real, imaginary), index i * N + j, no header. A file of any other size
// is logged and ignored, and the spectrum is drawn at random. The transform
// runs only for N a power of two of at least 4; for other sizes the grid
// holds the untransformed values. Its time follows the global timer at its
// own speed. Main thread only.

#include "Ocean/FFTWater.h"
#include "Ocean/WaterFFT.h"

#include "Platform/LocalTimer.h"

#include <d3dx9math.h>

#include <complex>
#include <string>
#include <vector>

class CFFTWater::CSpectrum
{
public:
    CSpectrum(int n, const D3DXVECTOR2& wind, float fPatchLength, const std::string& fileName, float fAmplitude);

    // N = n, and the grid becomes n rows of n zero points.
    void ResizeGrid(int n);
    // Sizes the tables and fills H0 from the file when the storage has it
    // at exactly N * N * 16 bytes, else from the random draws.
    void Generate(float fAmplitude, const D3DXVECTOR2& wind, const std::string& fileName);
    // h(k, t) for the timer's time, then heights and displacements.
    void Evolve();

    void SetChoppiness(float fChoppiness) { m_fChoppiness = fChoppiness; }
    float GetChoppiness() const { return m_fChoppiness; }
    // Speeds closer to 0 than FLT_EPSILON become FLT_EPSILON: the sea never
    // stops quite.
    void SetSpeed(float fSpeed);
    CTimer& GetTimer() { return m_Timer; }

    // The grid point of cell (x mod N, y mod N) scaled by factor, placed at
    // (x / N, y / N) in patch units: (x/N + f dx, y/N + f dy, f height).
    D3DXVECTOR3 Sample(int x, int y, float fFactor) const;
    // Grid point (x mod N, y mod N): (dx, dy, height).
    const D3DXVECTOR3& GetPoint(int x, int y) const;
    // All grid points, that of cell (i, j) at i * N + j for i, j below N,
    // then one zero point, so that each may be read as four floats.
    const D3DXVECTOR3* GetPoints() const { return m_Grid.data(); }
    // The unscaled grid points of cells (x, y), (x+1, y) and (x, y+1), each
    // placed at its cell in patch units. Returns y + 1.
    int SampleTriple(int x, int y, D3DXVECTOR3& p0, D3DXVECTOR3& p1, D3DXVECTOR3& p2) const;
    // Writes H0 as the spectrum file; false, logged, when the file cannot be
    // opened or written whole.
    bool SaveSpectrum(const std::string& fileName) const;

    D3DXVECTOR2 GetWaveVector(int i, int j) const;
    int GetN() const { return m_N; }
    float GetPatchLength() const { return m_fPatchLength; }
    const std::vector<std::complex<double>>& GetH0() const { return m_H0; }
    const std::vector<std::complex<double>>& GetHkt() const { return m_Hkt; }

private:
    // write(point, index, sign) for every grid point, with the sign that
    // recentres the transform.
    template <class F>
    void ForEachPoint(F&& write);

    int m_N = 0;
    std::vector<D3DXVECTOR3> m_Grid;
    float m_fPatchLength;
    CLocalTimer m_Timer;
    float m_fChoppiness = 0.0f;
    std::vector<std::complex<double>> m_Hkt;
    std::vector<std::complex<double>> m_H0;
    // The transform's table, split into real and imaginary parts.
    std::vector<double> m_WorkRe;
    std::vector<double> m_WorkIm;
    // With choppiness, the y slopes' transform beside it.
    std::vector<double> m_SlopeYRe;
    std::vector<double> m_SlopeYIm;
    // Per cell, fixed by Generate: the frequency sqrt(9.81 |k|) and the unit
    // wave vector, so that Evolve only turns phases.
    std::vector<float> m_Frequencies;
    std::vector<D3DXVECTOR2> m_Directions;
    // Per frame, of the cells Evolve turns: their phases, sines and cosines.
    std::vector<float> m_Phases;
    std::vector<float> m_Sines;
    std::vector<float> m_Cosines;
    CWaterFFTScratch m_Scratch;
};

// Inline: the surface calls these for every vertex of every frame.
inline const D3DXVECTOR3& CFFTWater::CSpectrum::GetPoint(int x, int y) const
{
    return m_Grid[CellIndex(x, y, m_N)];
}

inline D3DXVECTOR3 CFFTWater::CSpectrum::Sample(int x, int y, float fFactor) const
{
    const D3DXVECTOR3& e = GetPoint(x, y);
    return D3DXVECTOR3(static_cast<float>(x) / m_N + fFactor * e.x, static_cast<float>(y) / m_N + fFactor * e.y,
                       fFactor * e.z);
}

inline int CFFTWater::CSpectrum::SampleTriple(int x, int y, D3DXVECTOR3& p0, D3DXVECTOR3& p1, D3DXVECTOR3& p2) const
{
    const float n = static_cast<float>(m_N);
    p0 = GetPoint(x, y) + D3DXVECTOR3(x / n, y / n, 0.0f);
    p1 = GetPoint(x + 1, y) + D3DXVECTOR3((x + 1) / n, y / n, 0.0f);
    p2 = GetPoint(x, y + 1) + D3DXVECTOR3(x / n, (y + 1) / n, 0.0f);
    return y + 1;
}
