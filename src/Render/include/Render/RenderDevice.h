#pragma once
// The process-wide wrapper of the Direct3D 9 device (GetRenderDevice). All
// drawing sets state through it:
//   - render, texture-stage and sampler states are cached; a setter skips the
//     device call when the value is already set. PushStates opens an undo
//     level and PopStates puts back exactly the states changed in it;
//   - the current transforms, the eight fixed-function lights and one user
//     clip plane, kept in world space and turned into clip space while a
//     vertex shader is bound;
//   - counters of the video memory that buffers and textures take;
//   - the list of device objects, told to let go of their resources before
//     ResetDevice resets the device.
//
//   RenderDevice* rd = GetRenderDevice();
//   rd->SetDevice(pDevice);                  // after creating the device
//   rd->PushStates();
//   rd->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
//   ... draw ...
//   rd->PopStates();                         // CULLMODE back to what it was
//
// Main thread only. Callers keep within the caches: render states below
// 210, stages and samplers below 8, stage types below 33, sampler types
// below 14 (other samplers and types reach the device uncached).

#include "Render/StateCache.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <vector>

class CDeviceObject;
class ILightManager;

class RenderDevice
{
public:
    static constexpr DWORD RENDER_STATES = 210;
    static constexpr DWORD STAGES = 8;
    static constexpr DWORD STAGE_TYPES = 33;
    static constexpr DWORD SAMPLER_TYPES = 14;
    static constexpr DWORD LIGHTS = 8;

    RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // Stores the device (not owned) and sets the state caches to the state of
    // a new or reset device. Undo levels are left as they are. Another device,
    // or none, first tells every device object that the old one is lost.
    void SetDevice(IDirect3DDevice9* pDevice);
    IDirect3DDevice9* GetDevice() const { return m_pd3dDevice; }

    // State caches.
    void SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    void SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    DWORD GetRenderState(D3DRENDERSTATETYPE state) const;
    DWORD GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const;
    void PushStates();
    void PopStates();
    // Self-test: random changes through the caches, each compared with the
    // device's own value; returns the number of differences (each logged).
    unsigned VerifyStateCache(unsigned nPasses = 1000, unsigned nChangesPerPass = 5000);

    // Transforms. Types without a slot of their own share one scratch slot.
    D3DMATRIX* GetTransformSlot(D3DTRANSFORMSTATETYPE type);
    // Always reaches the device. With a depth offset set, the device gets the
    // projection rebuilt with its near plane pushed out; the slot keeps the
    // given matrix.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* pMatrix);
    void SetProjectionDepthOffset(float fOffset);

    // Fixed-function lights, indices below 8.
    HRESULT LightEnable(DWORD index, BOOL bEnable);
    HRESULT SetLight(DWORD index, const D3DLIGHT9* pLight);
    // The cached light; S_OK when it is enabled, else E_FAIL.
    HRESULT GetLight(DWORD index, D3DLIGHT9* pLight) const;
    bool IsLightEnabled(DWORD index) const;
    int GetEnabledLightCount() const { return m_nEnabledLights; }
    void SetLightManager(ILightManager* pManager) { m_pLightManager = pManager; }
    ILightManager* GetLightManager() const { return m_pLightManager; }

    // User clip plane, given in world space.
    HRESULT SetClipPlane(DWORD index, const float* pPlane);
    // Recomputes the clip-space plane when the view, projection or plane
    // changed; true when it did.
    bool UpdateClipSpacePlane();
    // Before drawing: gives clip plane 0 to the device in clip space when a
    // vertex shader is bound, else in world space. True when the plane was
    // just switched from world to clip space.
    bool ApplyClipPlane();
    void ApplyClipSpacePlane();
    void ApplyWorldSpacePlane();
    bool IsClipPlaneEnabled() const;
    const D3DXPLANE& GetClipSpacePlane() const { return m_ClipSpacePlane; }

    // Creators that count what they create in the memory counters.
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** ppBuffer);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** ppBuffer);
    // One level, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT; the D3DX form
    // adjusts the size to the device's capabilities.
    HRESULT CreateRenderTargetTexture(UINT width, UINT height, D3DFORMAT format, IDirect3DTexture9** ppTexture);
    HRESULT CreateRenderTargetTextureD3DX(UINT width, UINT height, D3DFORMAT format, IDirect3DTexture9** ppTexture);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface9** ppSurface);
    HRESULT CreateCubeTexture(UINT edge, D3DFORMAT format, IDirect3DCubeTexture9** ppTexture);
    // A 256 x 256 X8R8G8B8 managed cube texture kept by the render device.
    HRESULT CreateFixedCubeTexture();
    IDirect3DCubeTexture9* GetFixedCubeTexture() const { return m_pFixedCubeTexture; }
    // Loaders, counted as loaded textures. The Ex forms from file and from
    // resource load at the file's own size and format with one level into
    // D3DPOOL_MANAGED; resources come from the program's own module.
    HRESULT CreateTextureFromFileInMemory(LPCVOID pData, UINT size, IDirect3DTexture9** ppTexture);
    HRESULT CreateTextureFromFileInMemoryEx(LPCVOID pData, UINT size, UINT width, UINT height, UINT mipLevels,
                                            D3DFORMAT format, DWORD filter, DWORD mipFilter,
                                            D3DXIMAGE_INFO* pSrcInfo, IDirect3DTexture9** ppTexture);
    HRESULT CreateTextureFromFile(const char* strFile, IDirect3DTexture9** ppTexture);
    HRESULT CreateTextureFromFileEx(const char* strFile, D3DXIMAGE_INFO* pSrcInfo, IDirect3DTexture9** ppTexture);
    HRESULT CreateTextureFromResource(const char* strResource, IDirect3DTexture9** ppTexture);
    HRESULT CreateTextureFromResourceEx(const char* strResource, D3DXIMAGE_INFO* pSrcInfo,
                                        IDirect3DTexture9** ppTexture);
    HRESULT CreateCubeTextureFromFileInMemory(LPCVOID pData, UINT size, IDirect3DCubeTexture9** ppTexture);

    // Memory counters in bytes; the total is the sum of the other four.
    // Owners of buffers and textures add what they create and, for buffers,
    // take off what they release.
    void AddVertexBufferMemory(uint32_t bytes);
    void ReleaseVertexBufferMemory(uint32_t bytes);
    void AddIndexBufferMemory(uint32_t bytes);
    void ReleaseIndexBufferMemory(uint32_t bytes);
    void AddCreatedTextureMemory(uint32_t bytes);
    void AddLoadedTextureMemory(uint32_t bytes);
    uint32_t GetTotalMemory() const { return m_nTotalMemory; }
    uint32_t GetVertexBufferMemory() const { return m_nVertexBufferMemory; }
    uint32_t GetIndexBufferMemory() const { return m_nIndexBufferMemory; }
    uint32_t GetLoadedTextureMemory() const { return m_nLoadedTextureMemory; }
    uint32_t GetCreatedTextureMemory() const { return m_nCreatedTextureMemory; }

    // Device objects, in registration order (CDeviceObject does this).
    void AddDeviceObject(CDeviceObject* pObject);
    void RemoveDeviceObject(CDeviceObject* pObject);
    void NotifyDeviceLost();
    // Tells every device object, resets the device and, on success, returns
    // the state caches to the defaults. A failure is logged and followed by
    // a 500 ms wait, which paces the caller's retries.
    bool ResetDevice(D3DPRESENT_PARAMETERS* pParams);

    // One process-wide copy, filled from the device at each call.
    const D3DCAPS9* GetDeviceCaps();
    // Whether the device reads vertex streams at an offset, from its caps
    // read once when it was set: a device's caps never change, and asking
    // for them costs a round trip to the system on some drivers, which the
    // thousands of buffers of a scene load would pay each time.
    bool SupportsStreamOffsets() const { return m_bStreamOffsets; }

private:
    struct TLightEntry
    {
        BOOL bEnabled;
        D3DLIGHT9 Light;
    };

    IDirect3DDevice9* m_pd3dDevice = nullptr;
    bool m_bStreamOffsets = false;
    CStateCache<STAGES * STAGE_TYPES> m_TextureStageStates;
    CStateCache<STAGES * SAMPLER_TYPES> m_SamplerStates;
    CStateCache<RENDER_STATES> m_RenderStates;

    D3DMATRIX m_Transforms[15] = {};
    float m_fProjectionDepthOffset = 0.0f;

    uint32_t m_nTotalMemory = 0;
    uint32_t m_nVertexBufferMemory = 0;
    uint32_t m_nIndexBufferMemory = 0;
    uint32_t m_nLoadedTextureMemory = 0;
    uint32_t m_nCreatedTextureMemory = 0;
    IDirect3DCubeTexture9* m_pFixedCubeTexture = nullptr;

    TLightEntry m_Lights[LIGHTS];
    int m_nEnabledLights = 0;
    std::vector<CDeviceObject*> m_DeviceObjects;
    ILightManager* m_pLightManager = nullptr;

    D3DXPLANE m_ClipSpacePlane = {0.0f, 0.0f, 0.0f, 0.0f};
    D3DXPLANE m_WorldSpacePlane = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_bClipPlaneDirty = true;
    bool m_bWorldPlaneSet = true;
};

// The process-wide render device, created on first use and destroyed at
// exit (which does not release the Direct3D device).
RenderDevice* GetRenderDevice();
