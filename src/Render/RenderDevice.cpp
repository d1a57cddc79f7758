/*
 * Puts an IDirect3DDevice9 behind a singleton RenderDevice that caches render, texture-stage and
 * sampler states. Repeated values skip the device, and push and pop levels restore earlier values.
 * The class also keeps copies of transforms, lights and a user clip plane, can rebuild the
 * projection with its near plane pushed out, and moves the clip plane between world and clip space
 * depending on whether a vertex shader is bound. Resource creation goes through it so that byte
 * counters stay current, and registered CDeviceObject instances are told when the device goes
 * away. SetDevice must run before the state and creation methods, which call m_pd3dDevice
 * directly.
 */
#include "Render/RenderDevice.h"

#include "Render/DeviceObject.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "RenderStateTables.h"
#include "Platform/Singleton.h"
#include "Render/TextureMemory.h"

#include <dxerr9.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Offsets and projection _33 values at or below this float epsilon count as zero.
constexpr float kEpsilon = 1.1920929e-7f;
// Limits how many PushStates levels VerifyStateCache keeps open at once.
constexpr unsigned kMaxVerifyLevels = 9;

// Slot 0 is the scratch slot of every type without one of its own.
size_t TransformSlotIndex(D3DTRANSFORMSTATETYPE type)
{
    // Slots run from 0 to 14: view is 1, world 2, projection 3, world matrices 1 to 3 are 4 to 6,
    // and textures 0 to 7 are 7 to 14, so D3DTS_TEXTURE2 lands in slot 9.
    DWORD t = type;
    if (t == D3DTS_VIEW)
        return 1;
    if (t == D3DTS_WORLD)
        return 2;
    if (t == D3DTS_PROJECTION)
        return 3;
    if (t >= D3DTS_WORLDMATRIX(1) && t <= D3DTS_WORLDMATRIX(3))
        return 4 + (t - D3DTS_WORLDMATRIX(1));
    if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
        return 7 + (t - D3DTS_TEXTURE0);
    // Every untracked type writes to this one slot, so it holds whichever of them was set last.
    return 0;
}

// The left-handed perspective of m with its near plane pushed out by the
// offset (a fraction of the near distance).
D3DXMATRIX OffsetProjection(const D3DMATRIX& m, float fOffset)
{
    // Reads the parameters back from the D3DXMatrixPerspectiveFovLH layout. With near 1 and far
    // 100, _33 is 100/99 and _43 is -100/99, so fFar = (-100/99)/(1 - 100/99) = 100 and fNear = (1
    // - 99/100) * 100 = 1. _33 must be neither 0 nor 1.
    float fFar = m._43 / (1.0f - m._33);
    float fNear = (1.0f - 1.0f / m._33) * fFar;
    float fFov = 2.0f * atanf(1.0f / m._22);
    float fAspect = m._22 / m._11;
    D3DXMATRIX result;
    // With near 1 and an offset of 0.5, the near plane moves to 1.5; far, field of view and aspect
    // stay the same.
    D3DXMatrixPerspectiveFovLH(&result, fFov, fAspect, fNear * (1.0f + fOffset), fFar);
    return result;
}

// The bytes to count for a creation that gave hr.
template <class TResource>
uint32_t CreatedSize(HRESULT hr, TResource* pResource, uint32_t (*size)(TResource*))
{
    // The size callback runs only on a resource that was actually created.
    return SUCCEEDED(hr) ? size(pResource) : 0;
}
}

RenderDevice* GetRenderDevice()
{
    return singleton<RenderDevice>::GetInstance();
}

RenderDevice::RenderDevice()
{
    // Every light starts as a zeroed, disabled point light.
    for (TLightEntry& entry : m_Lights)
    {
        entry = {};
        entry.Light.Type = D3DLIGHT_POINT;
    }
}

void RenderDevice::SetDevice(IDirect3DDevice9* pDevice)
{
    // Whatever the device objects made belongs to the device that goes.
    if (m_pd3dDevice && pDevice != m_pd3dDevice)
        NotifyDeviceLost();
    m_pd3dDevice = pDevice;
    D3DCAPS9 caps = {};
    // Stays false when there is no device or when the caps query fails.
    m_bStreamOffsets =
        pDevice && SUCCEEDED(pDevice->GetDeviceCaps(&caps)) && (caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET) != 0;

    size_t count;
    const TStateInfo* pStates = GetRenderStateTable(count);
    // Each table default goes to the cache through Assume; the device is not queried per state.
    for (size_t i = 0; i < count; ++i)
        m_RenderStates.Assume(pStates[i].dwState, pStates[i].dwDefault);
    // The largest point size starts at the driver's limit on some devices
    // rather than at 64.0; the cache must hold what the device holds.
    DWORD dwPointSizeMax;
    if (pDevice && SUCCEEDED(pDevice->GetRenderState(D3DRS_POINTSIZE_MAX, &dwPointSizeMax)))
        m_RenderStates.Assume(D3DRS_POINTSIZE_MAX, dwPointSizeMax);

    // Stage states are stored flat as stage * STAGE_TYPES + type. Stage 0 modulates the texture
    // with the current colour, and later stages start disabled.
    for (DWORD stage = 0; stage < STAGES; ++stage)
    {
        auto assume = [&](D3DTEXTURESTAGESTATETYPE type, DWORD value) {
            m_TextureStageStates.Assume(stage * STAGE_TYPES + type, value);
        };
        assume(D3DTSS_COLOROP, stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        assume(D3DTSS_ALPHAOP, stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE);
        assume(D3DTSS_COLORARG1, D3DTA_TEXTURE);
        assume(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        assume(D3DTSS_COLORARG2, D3DTA_CURRENT);
        assume(D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        for (D3DTEXTURESTAGESTATETYPE type : {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10,
                                              D3DTSS_BUMPENVMAT11, D3DTSS_BUMPENVLSCALE, D3DTSS_BUMPENVLOFFSET})
            assume(type, FloatToDword(0.0f));
        // Each stage reads the texture coordinate set with its own number.
        assume(D3DTSS_TEXCOORDINDEX, stage);
        assume(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        assume(D3DTSS_COLORARG0, D3DTA_CURRENT);
        assume(D3DTSS_ALPHAARG0, D3DTA_CURRENT);
        assume(D3DTSS_RESULTARG, D3DTA_CURRENT);
    }

    // Samplers use the same flat layout, with SAMPLER_TYPES entries per sampler and STAGES
    // samplers.
    for (DWORD sampler = 0; sampler < STAGES; ++sampler)
    {
        auto assume = [&](D3DSAMPLERSTATETYPE type, DWORD value) {
            m_SamplerStates.Assume(sampler * SAMPLER_TYPES + type, value);
        };
        assume(D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        assume(D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        assume(D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
        assume(D3DSAMP_BORDERCOLOR, 0);
        assume(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        assume(D3DSAMP_MINFILTER, D3DTEXF_POINT);
        assume(D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        assume(D3DSAMP_MIPMAPLODBIAS, 0);
        assume(D3DSAMP_MAXMIPLEVEL, 0);
        assume(D3DSAMP_MAXANISOTROPY, 1);
        assume(D3DSAMP_SRGBTEXTURE, 0);
        assume(D3DSAMP_ELEMENTINDEX, 0);
        assume(D3DSAMP_DMAPOFFSET, 0);
    }
}

void RenderDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // States outside the cache always reach the device; cached states reach it only when Set
    // reports a change.
    if (!m_RenderStates.Contains(state) || m_RenderStates.Set(state, value))
        m_pd3dDevice->SetRenderState(state, value);
}

void RenderDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    // A stage or type out of range bypasses the cache and goes straight to the device.
    if (stage >= STAGES || static_cast<DWORD>(type) >= STAGE_TYPES ||
        m_TextureStageStates.Set(stage * STAGE_TYPES + type, value))
        m_pd3dDevice->SetTextureStageState(stage, type, value);
}

void RenderDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= STAGES || static_cast<DWORD>(type) >= SAMPLER_TYPES ||
        m_SamplerStates.Set(sampler * SAMPLER_TYPES + type, value))
        m_pd3dDevice->SetSamplerState(sampler, type, value);
}

DWORD RenderDevice::GetRenderState(D3DRENDERSTATETYPE state) const
{
    // An uncached state reads as 0 here, not as the device's value.
    return m_RenderStates.Contains(state) ? m_RenderStates.Get(state) : 0;
}

DWORD RenderDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const
{
    if (stage >= STAGES || static_cast<DWORD>(type) >= STAGE_TYPES)
        return 0;
    // Out-of-range arguments read as 0, matching GetRenderState for uncached states.
    return m_TextureStageStates.Get(stage * STAGE_TYPES + type);
}

void RenderDevice::PushStates()
{
    // All three caches are pushed together so that PopStates undoes them as one level; only the
    // render-state result is checked.
    bool bOpened = m_RenderStates.Push();
    m_TextureStageStates.Push();
    m_SamplerStates.Push();
    if (!bOpened)
        LogPrintf(&g_MainLog, "Error: RenderDevice::PushStates: more than %u nested levels\n",
                  CStateCache<RENDER_STATES>::LEVELS - 1);
}

void RenderDevice::PopStates()
{
    // Pop hands the callback a flat index and a value for the entries it puts back, and the
    // callback writes them straight to the device rather than through the Set methods.
    bool bPopped = m_RenderStates.Pop([this](DWORD index, DWORD value) {
        m_pd3dDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(index), value);
    });
    m_TextureStageStates.Pop([this](DWORD index, DWORD value) {
        // A flat index of 2 * STAGE_TYPES + 1 decodes to stage 2, type 1.
        auto type = static_cast<D3DTEXTURESTAGESTATETYPE>(index % STAGE_TYPES);
        m_pd3dDevice->SetTextureStageState(index / STAGE_TYPES, type, value);
    });
    m_SamplerStates.Pop([this](DWORD index, DWORD value) {
        auto type = static_cast<D3DSAMPLERSTATETYPE>(index % SAMPLER_TYPES);
        m_pd3dDevice->SetSamplerState(index / SAMPLER_TYPES, type, value);
    });
    if (!bPopped)
        LogPrintf(&g_MainLog, "Error: RenderDevice::PopStates without a matching PushStates\n");
}

// A random consistency check. Each change sets a random value through the cache, reads it back
// from the device and compares it with the cached value; every mismatch is logged and counted.
// Sampler states are not exercised.
unsigned RenderDevice::VerifyStateCache(unsigned nPasses, unsigned nChangesPerPass)
{
    size_t nRenderStates, nStageTypes;
    const TStateInfo* pRenderStates = GetRenderStateTable(nRenderStates);
    const TStateInfo* pStageTypes = GetTextureStageStateTable(nStageTypes);
    unsigned nErrors = 0;
    unsigned nPushed = 0;
    for (unsigned pass = 0; pass < nPasses; ++pass)
    {
        for (unsigned change = 0; change < nChangesPerPass; ++change)
        {
            DWORD dwDevice = 0;
            // About half the changes go to a texture-stage state on stages 0 to 3, the rest to a
            // render state.
            if (rand() % 2)
            {
                DWORD stage = rand() % 4;
                const TStateInfo& info = pStageTypes[rand() % nStageTypes];
                auto type = static_cast<D3DTEXTURESTAGESTATETYPE>(info.dwState);
                SetTextureStageState(stage, type, RandomStateValue(info));
                m_pd3dDevice->GetTextureStageState(stage, type, &dwDevice);
                DWORD dwCached = GetTextureStageState(stage, type);
                if (dwCached == dwDevice)
                    continue;
                LogPrintf(&g_MainLog,
                          "Error: TextureStageState values not equal(Stage: %u; State: %s; ManagerValue: %i; "
                          "DeviceValue: %i)\n",
                          static_cast<unsigned>(stage), info.strName, static_cast<int>(dwCached),
                          static_cast<int>(dwDevice));
            }
            else
            {
                const TStateInfo& info = pRenderStates[rand() % nRenderStates];
                auto state = static_cast<D3DRENDERSTATETYPE>(info.dwState);
                SetRenderState(state, RandomStateValue(info));
                m_pd3dDevice->GetRenderState(state, &dwDevice);
                DWORD dwCached = GetRenderState(state);
                if (dwCached == dwDevice)
                    continue;
                LogPrintf(&g_MainLog,
                          "Error: RenderState values not equal(State: %s; ManagerValue: %i; DeviceValue: %i)\n",
                          info.strName, static_cast<int>(dwCached), static_cast<int>(dwDevice));
            }
            // Reached only on a mismatch, because matching values leave through continue.
            ++nErrors;
        }
        // After roughly one pass in ten, a level is pushed or popped, so the checks also run
        // across saved levels.
        if (rand() % 10 != 0)
            continue;
        if (rand() % 2)
        {
            // Pushing stops once kMaxVerifyLevels levels are open, and popping needs at least one
            // open level.
            if (nPushed < kMaxVerifyLevels)
            {
                PushStates();
                ++nPushed;
            }
        }
        else if (nPushed > 0)
        {
            PopStates();
            --nPushed;
        }
    }
    // Leave the levels as the test found them.
    for (; nPushed > 0; --nPushed)
        PopStates();
    return nErrors;
}

D3DMATRIX* RenderDevice::GetTransformSlot(D3DTRANSFORMSTATETYPE type)
{
    return &m_Transforms[TransformSlotIndex(type)];
}

HRESULT RenderDevice::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* pMatrix)
{
    *GetTransformSlot(type) = *pMatrix;
    if (type == D3DTS_VIEW || type == D3DTS_PROJECTION)
        m_bClipPlaneDirty = true;
    // A _33 of zero would divide by zero in OffsetProjection, so such matrices go to the device
    // unchanged.
    if (type == D3DTS_PROJECTION && m_fProjectionDepthOffset > kEpsilon && fabsf(pMatrix->_33) > kEpsilon)
    {
        D3DXMATRIX offset = OffsetProjection(*pMatrix, m_fProjectionDepthOffset);
        return m_pd3dDevice->SetTransform(type, &offset);
    }
    return m_pd3dDevice->SetTransform(type, pMatrix);
}

void RenderDevice::SetProjectionDepthOffset(float fOffset)
{
    // A change within epsilon does not resend the projection.
    if (fabsf(fOffset - m_fProjectionDepthOffset) <= kEpsilon)
        return;
    m_fProjectionDepthOffset = fOffset;
    // Resending the stored projection applies the new offset; an offset at or below epsilon sends
    // the matrix as stored.
    D3DMATRIX projection = *GetTransformSlot(D3DTS_PROJECTION);
    SetTransform(D3DTS_PROJECTION, &projection);
}

HRESULT RenderDevice::LightEnable(DWORD index, BOOL bEnable)
{
    // Any non-zero BOOL counts as TRUE, so 2 and TRUE compare equal against the cached flag; index
    // must lie within m_Lights.
    BOOL bNormalised = bEnable ? TRUE : FALSE;
    TLightEntry& entry = m_Lights[index];
    if (entry.bEnabled == bNormalised)
        return S_OK;
    HRESULT hr = m_pd3dDevice->LightEnable(index, bNormalised);
    if (FAILED(hr))
        return hr;
    // The cached flag and the enabled count change only after the device accepts the call.
    entry.bEnabled = bNormalised;
    m_nEnabledLights += bNormalised ? 1 : -1;
    return hr;
}

HRESULT RenderDevice::SetLight(DWORD index, const D3DLIGHT9* pLight)
{
    HRESULT hr = m_pd3dDevice->SetLight(index, pLight);
    // The cached copy is updated only when the device accepts the light.
    if (SUCCEEDED(hr))
        m_Lights[index].Light = *pLight;
    return hr;
}

HRESULT RenderDevice::GetLight(DWORD index, D3DLIGHT9* pLight) const
{
    *pLight = m_Lights[index].Light;
    // The cached light is copied even when it is disabled; E_FAIL then only reports that it is
    // disabled.
    return m_Lights[index].bEnabled ? S_OK : E_FAIL;
}

bool RenderDevice::IsLightEnabled(DWORD index) const
{
    return m_Lights[index].bEnabled != FALSE;
}

HRESULT RenderDevice::SetClipPlane(DWORD index, const float* pPlane)
{
    // Whatever index is given, this plane becomes the one the Apply methods later write to plane
    // 0.
    m_WorldSpacePlane = D3DXPLANE(pPlane);
    m_bClipPlaneDirty = true;
    return m_pd3dDevice->SetClipPlane(index, pPlane);
}

bool RenderDevice::UpdateClipSpacePlane()
{
    // Returns true only when it recomputed the plane, which happens once per change of view,
    // projection or plane.
    if (!m_bClipPlaneDirty)
        return false;
    // Planes transform by the inverse transpose of the point transform.
    D3DXMATRIX viewProjection =
        D3DXMATRIX(*GetTransformSlot(D3DTS_VIEW)) * D3DXMATRIX(*GetTransformSlot(D3DTS_PROJECTION));
    D3DXMATRIX inverse;
    // D3DXPlaneTransform multiplies by the matrix it is given, so passing the inverse transpose of
    // view * projection takes the world plane into clip space.
    D3DXMatrixInverse(&inverse, nullptr, &viewProjection);
    D3DXMATRIX inverseTranspose;
    D3DXMatrixTranspose(&inverseTranspose, &inverse);
    D3DXPlaneTransform(&m_ClipSpacePlane, &m_WorldSpacePlane, &inverseTranspose);
    m_bClipPlaneDirty = false;
    return true;
}

bool RenderDevice::ApplyClipPlane()
{
    // Only plane 0 is handled, tested through bit 0 of the cached D3DRS_CLIPPLANEENABLE.
    if (!IsClipPlaneEnabled())
        return false;
    IDirect3DVertexShader9* pShader = nullptr;
    // GetVertexShader adds a reference, which is released below once the pointer is known to be
    // non-null.
    m_pd3dDevice->GetVertexShader(&pShader);
    if (!pShader)
    {
        // Without a vertex shader the device clips in world space.
        ApplyWorldSpacePlane();
        return false;
    }
    pShader->Release();
    bool bWasWorldSpace = m_bWorldPlaneSet;
    ApplyClipSpacePlane();
    // Returns true only when the plane has just moved from world space to clip space.
    return bWasWorldSpace;
}

void RenderDevice::ApplyClipSpacePlane()
{
    if (!IsClipPlaneEnabled())
        return;
    UpdateClipSpacePlane();
    // UpdateClipSpacePlane does nothing when nothing changed, so the stored clip-space plane is
    // reused.
    m_pd3dDevice->SetClipPlane(0, m_ClipSpacePlane);
    m_bWorldPlaneSet = false;
}

void RenderDevice::ApplyWorldSpacePlane()
{
    if (!IsClipPlaneEnabled())
        return;
    m_pd3dDevice->SetClipPlane(0, m_WorldSpacePlane);
    m_bWorldPlaneSet = true;
}

bool RenderDevice::IsClipPlaneEnabled() const
{
    // Reads the cached value, not the device's.
    return (m_RenderStates.Get(D3DRS_CLIPPLANEENABLE) & 1) != 0;
}

HRESULT RenderDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                         IDirect3DVertexBuffer9** ppBuffer)
{
    HRESULT hr = m_pd3dDevice->CreateVertexBuffer(length, usage, fvf, pool, ppBuffer, nullptr);
    // Buffers add their requested length in bytes to their own counter and to the total.
    if (SUCCEEDED(hr))
        AddVertexBufferMemory(length);
    return hr;
}

HRESULT RenderDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DIndexBuffer9** ppBuffer)
{
    HRESULT hr = m_pd3dDevice->CreateIndexBuffer(length, usage, format, pool, ppBuffer, nullptr);
    if (SUCCEEDED(hr))
        AddIndexBufferMemory(length);
    return hr;
}

HRESULT RenderDevice::CreateRenderTargetTexture(UINT width, UINT height, D3DFORMAT format,
                                                IDirect3DTexture9** ppTexture)
{
    HRESULT hr = m_pd3dDevice->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                             ppTexture, nullptr);
    // Textures built from dimensions add the size GetTextureMemorySize computes to the
    // created-texture counter.
    AddCreatedTextureMemory(CreatedSize(hr, *ppTexture, GetTextureMemorySize));
    return hr;
}

HRESULT RenderDevice::CreateRenderTargetTextureD3DX(UINT width, UINT height, D3DFORMAT format,
                                                    IDirect3DTexture9** ppTexture)
{
    HRESULT hr = D3DXCreateTexture(m_pd3dDevice, width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                   ppTexture);
    AddCreatedTextureMemory(CreatedSize(hr, *ppTexture, GetTextureMemorySize));
    return hr;
}

HRESULT RenderDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                IDirect3DSurface9** ppSurface)
{
    HRESULT hr = m_pd3dDevice->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                         ppSurface, nullptr);
    // The depth surface is counted with the created textures.
    AddCreatedTextureMemory(CreatedSize(hr, *ppSurface, GetSurfaceMemorySize));
    return hr;
}

HRESULT RenderDevice::CreateCubeTexture(UINT edge, D3DFORMAT format, IDirect3DCubeTexture9** ppTexture)
{
    HRESULT hr = D3DXCreateCubeTexture(m_pd3dDevice, edge, 1, 0, format, D3DPOOL_MANAGED, ppTexture);
    AddCreatedTextureMemory(CreatedSize(hr, *ppTexture, GetCubeTextureMemorySize));
    return hr;
}

HRESULT RenderDevice::CreateFixedCubeTexture()
{
    // Any earlier fixed cube texture is released first, so at most one is held.
    if (m_pFixedCubeTexture)
    {
        m_pFixedCubeTexture->Release();
        m_pFixedCubeTexture = nullptr;
    }
    // Faces are 256 pixels, with one mip level, in the managed pool.
    HRESULT hr = m_pd3dDevice->CreateCubeTexture(256, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &m_pFixedCubeTexture,
                                                 nullptr);
    AddCreatedTextureMemory(CreatedSize(hr, m_pFixedCubeTexture, GetCubeTextureMemorySize));
    return hr;
}

HRESULT RenderDevice::CreateTextureFromFileInMemory(LPCVOID pData, UINT size, IDirect3DTexture9** ppTexture)
{
    HRESULT hr = D3DXCreateTextureFromFileInMemory(m_pd3dDevice, pData, size, ppTexture);
    // Textures read from files or resources add to the loaded-texture counter instead.
    AddLoadedTextureMemory(CreatedSize(hr, *ppTexture, GetTextureMemorySize));
    return hr;
}

HRESULT RenderDevice::CreateTextureFromFileInMemoryEx(LPCVOID pData, UINT size, UINT width, UINT height,
                                                      UINT mipLevels, D3DFORMAT format, DWORD filter,
                                                      DWORD mipFilter, D3DXIMAGE_INFO* pSrcInfo,
                                                      IDirect3DTexture9** ppTexture)
{
    // Passing 0 for usage and nullptr for the palette leaves the size, format and filters to the
    // caller.
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(m_pd3dDevice, pData, size, width, height, mipLevels, 0, format,
                                                     D3DPOOL_MANAGED, filter, mipFilter, 0, pSrcInfo, nullptr,
                                                     ppTexture);
    AddLoadedTextureMemory(CreatedSize(hr, *ppTexture, GetTextureMemorySize));
    return hr;
}

HRESULT RenderDevice::CreateTextureFromFile(const char* strFile, IDirect3DTexture9** ppTexture)
{
    HRESULT hr = D3DXCreateTextureFromFileA(m_pd3dDevice, strFile, ppTexture);
    AddLoadedTextureMemory(CreatedSize(hr, *ppTexture, GetTextureMemorySize));
    return hr;
}

HRESULT RenderDevice::CreateTextureFromFileEx(const char* strFile, D3DXIMAGE_INFO* pSrcInfo,
                                              IDirect3DTexture9** ppTexture)
{
    // D3DX_DEFAULT sizes and D3DFMT_UNKNOWN keep the file's own dimensions and format, with one
    // mip level only.
    HRESULT hr = D3DXCreateTextureFromFileExA(m_pd3dDevice, strFile, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                              D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, pSrcInfo, nullptr,
                                              ppTexture);
    AddLoadedTextureMemory(CreatedSize(hr, *ppTexture, GetTextureMemorySize));
    return hr;
}

HRESULT RenderDevice::CreateTextureFromResource(const char* strResource, IDirect3DTexture9** ppTexture)
{
    // The resource is looked up in the executable's own module.
    HRESULT hr = D3DXCreateTextureFromResourceA(m_pd3dDevice, GetModuleHandleA(nullptr), strResource, ppTexture);
    AddLoadedTextureMemory(CreatedSize(hr, *ppTexture, GetTextureMemorySize));
    return hr;
}

HRESULT RenderDevice::CreateTextureFromResourceEx(const char* strResource, D3DXIMAGE_INFO* pSrcInfo,
                                                  IDirect3DTexture9** ppTexture)
{
    HRESULT hr = D3DXCreateTextureFromResourceExA(m_pd3dDevice, GetModuleHandleA(nullptr), strResource, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, pSrcInfo, nullptr, ppTexture);
    AddLoadedTextureMemory(CreatedSize(hr, *ppTexture, GetTextureMemorySize));
    return hr;
}

HRESULT RenderDevice::CreateCubeTextureFromFileInMemory(LPCVOID pData, UINT size, IDirect3DCubeTexture9** ppTexture)
{
    HRESULT hr = D3DXCreateCubeTextureFromFileInMemory(m_pd3dDevice, pData, size, ppTexture);
    AddLoadedTextureMemory(CreatedSize(hr, *ppTexture, GetCubeTextureMemorySize));
    return hr;
}

void RenderDevice::AddVertexBufferMemory(uint32_t bytes)
{
    // Every category counter also feeds m_nTotalMemory, and all of them are unsigned 32-bit
    // values.
    m_nVertexBufferMemory += bytes;
    m_nTotalMemory += bytes;
}

void RenderDevice::ReleaseVertexBufferMemory(uint32_t bytes)
{
    // A release subtracts the same amount its Add call added.
    m_nVertexBufferMemory -= bytes;
    m_nTotalMemory -= bytes;
}

void RenderDevice::AddIndexBufferMemory(uint32_t bytes)
{
    m_nIndexBufferMemory += bytes;
    m_nTotalMemory += bytes;
}

void RenderDevice::ReleaseIndexBufferMemory(uint32_t bytes)
{
    m_nIndexBufferMemory -= bytes;
    m_nTotalMemory -= bytes;
}

void RenderDevice::AddCreatedTextureMemory(uint32_t bytes)
{
    m_nCreatedTextureMemory += bytes;
    m_nTotalMemory += bytes;
}

void RenderDevice::AddLoadedTextureMemory(uint32_t bytes)
{
    m_nLoadedTextureMemory += bytes;
    m_nTotalMemory += bytes;
}

void RenderDevice::AddDeviceObject(CDeviceObject* pObject)
{
    // Pointers are not checked for duplicates, and RemoveDeviceObject drops every copy of a
    // pointer.
    m_DeviceObjects.push_back(pObject);
}

void RenderDevice::RemoveDeviceObject(CDeviceObject* pObject)
{
    m_DeviceObjects.erase(std::remove(m_DeviceObjects.begin(), m_DeviceObjects.end(), pObject),
                          m_DeviceObjects.end());
}

void RenderDevice::NotifyDeviceLost()
{
    // By index: an object may remove itself (or others) while it releases.
    for (size_t i = 0; i < m_DeviceObjects.size(); ++i)
        m_DeviceObjects[i]->OnLostDevice();
}

bool RenderDevice::ResetDevice(D3DPRESENT_PARAMETERS* pParams)
{
    // Default-pool resources must be released before Reset can succeed, so the objects are told
    // first.
    NotifyDeviceLost();
    HRESULT hr = m_pd3dDevice->Reset(pParams);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "FAILED to reset device: %s\n", DXGetErrorString9A(hr));
        // Waits half a second before it reports failure.
        Sleep(500);
        return false;
    }
    // Reset returns the device to its defaults, so the caches are seeded again; the pointer is
    // unchanged, so SetDevice does not notify a second time.
    SetDevice(m_pd3dDevice);
    return true;
}

const D3DCAPS9* RenderDevice::GetDeviceCaps()
{
    // One static copy is shared by every caller. Without a device it stays zeroed or keeps the
    // last caps read, and the returned pointer stays valid.
    static D3DCAPS9 s_Caps = {};
    if (m_pd3dDevice)
        m_pd3dDevice->GetDeviceCaps(&s_Caps);
    return &s_Caps;
}
