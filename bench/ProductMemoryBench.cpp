// Where the runtime program's own memory goes at graphics quality 4. First
// what Wine's Direct3D and a thread cost on the Windows side, each measured
// alone: 4 MB of a static and of a dynamic vertex buffer and of a managed
// texture, written and drawn once, and a waiting thread with the program's
// default stack and with a 256 KB one. Then the product loaded with its
// sounds and music on a device with hardware vertex processing, as the
// runtime program makes it, and frames drawn: the process's committed private
// memory (the walk bench/memory-growth reads) after each step, and the sizes
// of what the program keeps: the buffer pools' CPU copies and their Direct3D
// buffers, the meshes' vertex data (and how much of it repeats the CPU copy
// of the mesh's own vertex buffer byte for byte), their animation frames, the
// sounds decoded whole, the textures loaded and made, and the threads.

#include "Audio/SoundObject.h"
#include "Graphics/BufferManager.h"
#include "Graphics/Mesh.h"
#include "Graphics/SoftwareMesh.h"
#include "Platform/ProcessMemory.h"
#include "Product/VelunarsApp.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/VelunarsAppOnDevice.h"

#include <tlhelp32.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace
{
const UINT kWidth = 1024;
const UINT kHeight = 768;
const float kFrameTime = 1.0f / 30.0f;
const int kFrames = 120;
const double kMB = 1024.0 * 1024.0;

double PrivateMB()
{
    TProcessMemory memory;
    MeasureProcessMemory(GetCurrentProcess(), memory);
    return memory.nPrivate / kMB;
}

int CountThreads()
{
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return 0;
    int nThreads = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Thread32First(hSnapshot, &entry); bMore; bMore = Thread32Next(hSnapshot, &entry))
        nThreads += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(hSnapshot);
    return nThreads;
}

// The pools' CPU copies (what their members need) and their Direct3D
// buffers, static and dynamic apart.
template <class TManager>
void PrintPools(const char* szKind)
{
    double copies[2] = {}, buffers[2] = {};
    for (const auto& pPool : TManager::GetInstance()->GetPools())
    {
        const int nDynamic = (pPool->dwUsage & D3DUSAGE_DYNAMIC) ? 1 : 0;
        copies[nDynamic] += pPool->nNeeded;
        buffers[nDynamic] += pPool->nLength;
    }
    printf("  %-6s pools: CPU copies %6.2f MB static, %6.2f MB dynamic; Direct3D buffers %6.2f MB static, %6.2f MB "
           "dynamic\n",
           szKind, copies[0] / kMB, copies[1] / kMB, buffers[0] / kMB, buffers[1] / kMB);
}

void PrintMeshes(const std::vector<Scene*>& scenes)
{
    std::set<const void*> seen;
    const auto once = [&seen](const void* p) { return p && seen.insert(p).second; };
    size_t nMeshes = 0;
    double vertexData = 0, sameAsBuffer = 0, frames = 0;
    for (Scene* pScene : scenes)
    {
        for (const auto& entry : pScene->GetObjects())
        {
            if (entry.second->GetObjectType() != Object::OBJECT_GEOMETRY)
                continue;
            const GeomObject* pObject = static_cast<const GeomObject*>(entry.second);
            for (unsigned i = 0; i < pObject->GetMeshCount(); ++i)
            {
                const Mesh* pMesh = pObject->GetMesh(i);
                if (!once(pMesh))
                    continue;
                ++nMeshes;
                const std::vector<uint8_t>& data = pMesh->GetVertexData();
                if (!once(&data))
                    continue;
                vertexData += data.size();
                const auto& pBuffer = pMesh->GetVertexBuffer();
                if (pBuffer && pBuffer->GetSize() == data.size() &&
                    std::memcmp(pBuffer->GetData(), data.data(), data.size()) == 0)
                    sameAsBuffer += data.size();
            }
            for (const GeomObject::MeshFrame& frame : pObject->GetMeshFrames())
            {
                for (const SoftwareMesh* pFrame : frame.meshes)
                {
                    if (once(pFrame))
                        frames += pFrame->GetVertexCount() * sizeof(SoftwareMesh::TVertex);
                }
            }
        }
    }
    printf("  meshes: %zu; their vertex data %.2f MB, of which %.2f MB the same bytes as their vertex buffers' CPU "
           "copies; vertex-animation frames %.2f MB\n",
           nMeshes, vertexData / kMB, sameAsBuffer / kMB, frames / kMB);
}

void PrintSounds()
{
    double bytes = 0;
    for (SoundObject* pSound : SoundObject::GetRegistry())
        bytes += pSound->GetCaps().dwBufferBytes;
    printf("  sounds decoded whole: %zu, %.2f MB\n", SoundObject::GetRegistry().size(), bytes / kMB);
}

const UINT kProbeBytes = 4 * 1024 * 1024;

struct TProbeVertex
{
    float x, y, z;
    float u, v;
};

// Direct3D releases resources on its own thread: a frame and a moment let a
// released probe go before the next one is measured.
void Settle(IDirect3DDevice9* pDevice)
{
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    Sleep(200);
}

void DrawOnce(IDirect3DDevice9* pDevice)
{
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    pDevice->BeginScene();
    pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    pDevice->EndScene();
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

// The Windows-side memory that 4 MB of a vertex buffer of the given usage
// and pool keeps while it exists, after one draw from it.
double VertexBufferCost(IDirect3DDevice9* pDevice, DWORD dwUsage)
{
    const double fBefore = PrivateMB();
    IDirect3DVertexBuffer9* pBuffer = nullptr;
    if (FAILED(pDevice->CreateVertexBuffer(kProbeBytes, dwUsage, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT, &pBuffer,
                                           nullptr)))
        return 0.0;
    void* pData = nullptr;
    if (SUCCEEDED(pBuffer->Lock(0, 0, &pData, (dwUsage & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0)))
    {
        std::memset(pData, 0, kProbeBytes);
        pBuffer->Unlock();
    }
    pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    pDevice->SetStreamSource(0, pBuffer, 0, sizeof(TProbeVertex));
    DrawOnce(pDevice);
    Settle(pDevice);
    const double fCost = PrivateMB() - fBefore;
    pDevice->SetStreamSource(0, nullptr, 0, 0);
    pBuffer->Release();
    Settle(pDevice);
    return fCost;
}

double ManagedTextureCost(IDirect3DDevice9* pDevice)
{
    const double fBefore = PrivateMB();
    IDirect3DTexture9* pTexture = nullptr;
    if (FAILED(pDevice->CreateTexture(1024, 1024, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr)))
        return 0.0;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(pTexture->LockRect(0, &locked, nullptr, 0)))
    {
        for (int y = 0; y < 1024; ++y)
            std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, y & 0xff, 1024 * 4);
        pTexture->UnlockRect(0);
    }
    pDevice->SetTexture(0, pTexture);
    DrawOnce(pDevice);
    Settle(pDevice);
    const double fCost = PrivateMB() - fBefore;
    pDevice->SetTexture(0, nullptr);
    pTexture->Release();
    Settle(pDevice);
    return fCost;
}

DWORD WINAPI WaitForEvent(void* pEvent)
{
    WaitForSingleObject(static_cast<HANDLE>(pEvent), INFINITE);
    return 0;
}

double ThreadCost(SIZE_T nStackBytes)
{
    HANDLE hEnd = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const double fBefore = PrivateMB();
    HANDLE hThread = CreateThread(nullptr, nStackBytes, WaitForEvent, hEnd,
                                  nStackBytes ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
    Sleep(100);
    const double fCost = PrivateMB() - fBefore;
    SetEvent(hEnd);
    if (hThread)
    {
        WaitForSingleObject(hThread, INFINITE);
        CloseHandle(hThread);
    }
    CloseHandle(hEnd);
    return fCost;
}

void PrintCosts(IDirect3DDevice9* pDevice)
{
    printf("\nWindows-side cost under this Direct3D (committed private MB)\n");
    Settle(pDevice);
    printf("  4 MB static vertex buffer, written and drawn once: %+.1f MB\n",
           VertexBufferCost(pDevice, D3DUSAGE_WRITEONLY));
    printf("  4 MB dynamic vertex buffer, written and drawn once: %+.1f MB\n",
           VertexBufferCost(pDevice, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC));
    printf("  4 MB managed texture, written and drawn once: %+.1f MB\n", ManagedTextureCost(pDevice));
    printf("  a waiting thread with the program's default stack: %+.1f MB, with a 256 KB stack: %+.1f MB\n",
           ThreadCost(0), ThreadCost(256 * 1024));
}
} // namespace

int main()
{
    const double fStart = PrivateMB();
    D3DTestDevice device(kWidth, kHeight, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    if (!device)
    {
        printf("no Direct3D device: product memory not measured\n");
        return 1;
    }
    PrintCosts(device.Get());
    const double fDevice = PrivateMB();
    auto pApp = MakeProductOnTestDevice(device, kWidth, kHeight, kFrameTime, 4);
    if (!pApp)
        return 1;
    CVelunarsApp& app = *pApp;
    app.InitDeviceObjects();
    const double fLoaded = PrivateMB();
    for (int i = 0; i < kFrames; ++i)
    {
        app.m_pGlobalTimer->Update();
        app.AdvanceFrame();
        app.Render();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    const double fDrawn = PrivateMB();

    printf("\nThe product's own memory at quality 4 (committed private MB on the Windows side)\n");
    printf("  the process with a %ux%u device: %.1f MB (%.1f before the device)\n", kWidth, kHeight, fDevice, fStart);
    printf("  the world and its sounds loaded: %+.1f MB\n", fLoaded - fDevice);
    printf("  %d frames drawn (buffers and textures first copied to the device): %+.1f MB\n", kFrames,
           fDrawn - fLoaded);
    printf("  total %.1f MB, %d threads\n", fDrawn, CountThreads());
    PrintPools<CVertexBufferManager>("vertex");
    PrintPools<CIndexBufferManager>("index");
    PrintMeshes({app.m_pMainScene, app.m_pUnitsScene.get()});
    PrintSounds();
    printf("  textures loaded from files (managed): %.2f MB; textures made (render targets and the like): %.2f MB\n",
           GetRenderDevice()->GetLoadedTextureMemory() / kMB, GetRenderDevice()->GetCreatedTextureMemory() / kMB);

    EndRunOnTestDevice(pApp);
    return 0;
}
