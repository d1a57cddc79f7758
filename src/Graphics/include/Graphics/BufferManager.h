#pragma once
// The vertex-buffer and index-buffer pools: process-wide managers from which
// every piece of geometry takes its buffer by byte size, element description
// (FVF code or index format), usage and memory pool. Handles with the same
// key share one Direct3D buffer unless they ask to be separate (or the
// device cannot draw from an offset); the name only labels the handle.
//
//   auto ib = CIndexBufferManager::GetInstance()->CreateManagedBuffer(
//       count * 2, D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false, "SimpleMesh");
//   device->SetIndices(ib->GetBuffer());
//   first index: ib->GetOffset() / ib->GetElementSize()
//
// Both are device objects: a reset drops their Direct3D buffers and the next
// use re-creates them from the CPU copies. A pool goes with its last handle,
// Direct3D buffer and all. The host destroys the managers at shutdown
// (DestroyInstance); otherwise they go at exit, and handles that outlive
// them belong to no pool.

#include "Graphics/BufferPool.h"
#include "Graphics/ManagedBuffer.h"
#include "Render/DeviceObject.h"
#include "Render/RenderDevice.h"
#include "Platform/Singleton.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

template <class TBuffer, class TElement, unsigned long MaxElements, unsigned long GrowStep>
class CBufferManager : public singleton<CBufferManager<TBuffer, TElement, MaxElements, GrowStep>>, public CDeviceObject
{
public:
    typedef CManagedBuffer<TBuffer, TElement, MaxElements, GrowStep> TManagedBuffer;
    typedef CBufferPool<TBuffer, TElement, MaxElements, GrowStep> TBufferInfo;

    ~CBufferManager()
    {
        for (const std::shared_ptr<TBufferInfo>& pPool : m_Pools)
            for (const std::weak_ptr<TManagedBuffer>& member : pPool->Members)
                if (std::shared_ptr<TManagedBuffer> pMember = member.lock())
                    pMember->m_pPool.reset();
    }

    std::shared_ptr<TManagedBuffer> CreateManagedBuffer(uint32_t size, TElement element, DWORD usage, D3DPOOL pool,
                                                        bool bSeparate, const std::string& name)
    {
        // Without stream offsets every buffer must start at offset 0.
        if (!GetRenderDevice()->SupportsStreamOffsets())
            bSeparate = true;
        auto pHandle = std::make_shared<TManagedBuffer>(this, size, element, usage, pool, bSeparate, name);
        AddManagedBuffer(pHandle);
        return pHandle;
    }

    void AddManagedBuffer(const std::shared_ptr<TManagedBuffer>& pHandle)
    {
        std::shared_ptr<TBufferInfo> pPool;
        if (!pHandle->IsSeparate())
        {
            for (const std::shared_ptr<TBufferInfo>& pCandidate : m_Pools)
            {
                if (pCandidate->Fits(*pHandle))
                {
                    pPool = pCandidate;
                    break;
                }
            }
        }
        if (!pPool)
        {
            pPool = std::make_shared<TBufferInfo>(pHandle->GetUsage(), pHandle->GetMemoryPool(),
                                                  pHandle->GetElementDescription(), pHandle->GetElementSize());
            m_Pools.push_back(pPool);
        }
        pPool->Add(pHandle);
        pHandle->m_pPool = pPool;
    }

    // Meshes loaded and released again (each in a pool of its own on a device
    // without stream offsets) would otherwise keep their Direct3D buffers
    // until the next device loss.
    void OnHandleReleased(const std::shared_ptr<TBufferInfo>& pPool)
    {
        if (--pPool->nLiveMembers > 0)
            return;
        pPool->ReleaseBuffer();
        m_Pools.erase(std::find(m_Pools.begin(), m_Pools.end(), pPool));
    }

    void OnLostDevice() override
    {
        for (const std::shared_ptr<TBufferInfo>& pPool : m_Pools)
            pPool->ReleaseBuffer();
    }

    const std::vector<std::shared_ptr<TBufferInfo>>& GetPools() const { return m_Pools; }

private:
    std::vector<std::shared_ptr<TBufferInfo>> m_Pools;
};

typedef CBufferManager<IDirect3DVertexBuffer9*, unsigned long, static_cast<unsigned long>(-1), 5000>
    CVertexBufferManager;
typedef CBufferManager<IDirect3DIndexBuffer9*, D3DFORMAT, 1000000, 40000> CIndexBufferManager;
typedef CVertexBufferManager::TManagedBuffer CManagedVertexBuffer;
typedef CIndexBufferManager::TManagedBuffer CManagedIndexBuffer;
