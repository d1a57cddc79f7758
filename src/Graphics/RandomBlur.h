#pragma once
// A blur with the fixed-function pipeline only: each pass draws the source
// over a render target several times (taps) with small random offsets and
// equal weights, and passes ping-pong between two targets so the blur widens.
// Taps are merged through the texture stages as far as the device allows.
//
//   CRandomBlur blur(pDevice, pSource, 512, 512);
//   blur.SetTotalBlur(10);
//   blur.SetSourceTexture(pSource);          // before each run
//   IDirect3DTexture9* pBlurred = blur.Render();
//
// Render returns the source itself when there is nothing to blur, null on
// failure; a failure leaves the blur not initialised for good. Device loss
// needs nothing: the targets are created again on the next run. Main thread
// only; the offset table is shared by every blur.

#include <d3d9.h>

#include <vector>

class CManagedTexture;

class CRandomBlur
{
public:
    // The targets take the source's size, or width |sizeB| and height
    // |sizeA| when both are non-zero.
    CRandomBlur(IDirect3DDevice9* pDevice, IDirect3DTexture9* pSource, int sizeA, int sizeB);
    ~CRandomBlur();

    CRandomBlur(const CRandomBlur&) = delete;
    CRandomBlur& operator=(const CRandomBlur&) = delete;

    // Counts that are not positive become 0.
    void SetParameters(int iterations, int taps, float displacement);
    // One knob for iterations, taps and displacement.
    void SetTotalBlur(int total);
    void SetModulateFactor(float factor) { m_fModulateFactor = factor; }
    void SetSourceTexture(IDirect3DTexture9* pSource) { m_pSource = pSource; }

    IDirect3DTexture9* Render();

    bool IsInitialised() const { return m_bInitialised; }
    int GetIterations() const { return m_nIterations; }
    int GetTaps() const { return m_nTaps; }
    float GetDisplacement() const { return m_fDisplacement; }
    float GetModulateFactor() const { return m_fModulateFactor; }

    // The taps of a pass as draws: the number of taps each draw merges
    // (1 is a single-tap draw).
    static std::vector<int> GetTapGroups(int taps, int textureUnits);
    // The target pass p writes; the last pass's target holds the result.
    static int GetTargetIndex(int pass) { return pass % 2; }
    // Position with rhw plus that many texture sets (0 to 8); any other
    // count is logged and gives no texture sets.
    static DWORD GetTextureFVF(int count);

private:
    struct TOffset
    {
        float u;
        float v;
    };

    void FillOffsetTable();
    // False when the pass failed; a failing viewport set draws nothing but
    // is no failure of the run.
    bool RenderPass(IDirect3DTexture9* pSource, CManagedTexture* pTarget, int pass);
    void DrawSingleTap(IDirect3DTexture9* pSource, const TOffset& offset, float weight);
    void DrawMultiTap(IDirect3DTexture9* pSource, int firstTap, int count, int pass, const TOffset& mean, float weight);
    TOffset TapOffset(int entry, const TOffset& mean) const;
    void SetStageDefaults(DWORD stage);
    // Sets back the state the run started with; false when a set fails.
    bool RestoreSaved();
    void ReleaseSaved();

    RECT m_Quad = {};
    bool m_bInitialised = false;
    int m_nIterations = 1;
    int m_nTaps = 1;
    float m_fDisplacement = 0.0f;
    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3DTexture9* m_pSource = nullptr;
    CManagedTexture* m_pTargets[2] = {};
    IDirect3DSurface9* m_pSavedTarget = nullptr;
    IDirect3DSurface9* m_pSavedDepth = nullptr;
    D3DVIEWPORT9 m_SavedViewport = {};
    D3DVIEWPORT9 m_TargetViewport = {};
    float m_fModulateFactor = 1.0f;
    int m_nTextureUnits = 1;
    std::vector<float> m_TapVertices;
};
