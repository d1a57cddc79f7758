#pragma once
// A screen-space glow: once per frame, after the scene, the sources are drawn
// into a target of their own (the occluders first, into its depth only), the
// target is blurred and the result added onto the frame.
//
//   Glow glow;
//   glow.Init(pDevice, 1024, 1024, 1024);
//   glow.RegisterTuningValues(pTuning, "Glow");
//   glow.AddOccluder(pObject);
//   glow.AddSourceCallback([] { ... draw ... });
//   glow.Render();                          // each frame, after the scene
//
// The target can be narrowed to the sources' screen area plus margins, so
// its resolution is spent where the glow is. An area that is empty (no
// source on screen) skips the frame's glow. Objects are not owned. Device
// loss needs nothing: the targets are created again on first use. Main
// thread only.

#include "Graphics/RenderToTexture.h"

#include <d3d9.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CRandomBlur;
class IGlowObject;
class Material;
class TuningControl;

class Glow
{
public:
    using TCallback = std::function<void()>;

    struct TArea
    {
        float left;
        float top;
        float right;
        float bottom;
    };

    Glow();
    ~Glow();

    Glow(const Glow&) = delete;
    Glow& operator=(const Glow&) = delete;

    // The target's HRESULT, or E_FAIL when the blur cannot be set up.
    HRESULT Init(IDirect3DDevice9* pDevice, uint32_t width, uint32_t height, int blurSize);
    void AddSource(IGlowObject* pObject);
    // An object without meshes is ignored.
    void AddOccluder(IGlowObject* pObject);
    void AddOccluderCallback(const TCallback& callback);
    void AddSourceCallback(const TCallback& callback);
    // After Init: the handlers write into the blur.
    void RegisterTuningValues(TuningControl* pTuning, const std::string& prefix);
    void Render();

    bool IsInitialized() const { return m_bInitialised; }
    IDirect3DTexture9* GetGlowTexture() const { return m_pGlowTexture; }
    CRandomBlur* GetBlur() const { return m_pBlur.get(); }
    CRenderToTexture& GetRenderTarget() { return m_RenderTarget; }
    // How often a frame adds the blurred glow onto itself.
    int GetNumAdds() const { return m_nNumAdds; }

    // Change handlers. Counts are whole and held within reason (NaN is 0):
    // the total blur 0 to 10,000, the adds 0 to 255, the advanced blur's
    // passes and its taps a pass 0 to 100 each.
    void SetTotalBlur(float total);
    void SetNumAdds(float count);
    void SetUseAdvancedSettings(float value);
    void SetAdvancedBlur(float displacement, float iterations, float steps);
    void SetViewportExtents(float left, float top, float right, float bottom);
    void SetUseTextureSpaceOptimization(float value);
    void SetDrawSource(float value);
    void SetModulateFactor(float factor);

    // The glow area in screen fractions for a viewport of that size; false
    // when it is empty or degenerate (nothing to draw).
    bool ComputeArea(float viewportWidth, float viewportHeight, TArea* pArea);
    // The projection P x T x S that makes exactly the area fill the target.
    static D3DXMATRIX AreaProjection(const D3DXMATRIX& projection, const TArea& area);
    // The area in pixels of the viewport.
    static RECT AreaRect(const D3DVIEWPORT9& viewport, const TArea& area);

private:
    void RenderOccluders(IDirect3DDevice9* pDevice);
    void RenderSources(IDirect3DDevice9* pDevice);
    // The alpha material set up for the mesh's alpha map, or the plain one.
    Material* OccluderMaterial(Material* pOwn);
    void Composite(IDirect3DDevice9* pDevice, const D3DVIEWPORT9& viewport, const TArea& area);

    std::vector<IGlowObject*> m_Sources;
    std::vector<IGlowObject*> m_Occluders;
    CRenderToTexture m_RenderTarget;
    std::unique_ptr<CRandomBlur> m_pBlur;
    bool m_bInitialised = false;
    std::unique_ptr<Material> m_pPlainMaterial;
    std::unique_ptr<Material> m_pAlphaMaterial;
    int m_nTotalBlur = 0;
    int m_nNumAdds = 0;
    bool m_bUseAdvancedSettings = false;
    float m_fDisplacement = 0.0f;
    int m_nIterations = 0;
    int m_nSteps = 0;
    bool m_bDrawSource = false;
    IDirect3DTexture9* m_pGlowTexture = nullptr;
    std::vector<TCallback> m_OccluderCallbacks;
    std::vector<TCallback> m_SourceCallbacks;
    TArea m_Extents = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_bUseTextureSpaceOptimization = true;
};
