#pragma once
// One user's buffer from a pool (CBufferManager): a CPU copy of the data
// that the pool copies into its shared Direct3D buffer when the handle is
// about to be drawn.
//
//   auto vb = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
//       bytes, fvf, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false, "Font");
//   memcpy(vb->Lock(), vertices, bytes);
//   device->SetStreamSource(0, vb->GetBuffer(), vb->GetOffset(), stride);
//
// A device reset only drops the Direct3D buffers; the next GetBuffer
// re-creates and refills them from the CPU copies.

#include "Graphics/BufferPool.h"

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

template <class TBuffer, class TElement, unsigned long MaxElements, unsigned long GrowStep>
class CBufferManager;

template <class TBuffer, class TElement, unsigned long MaxElements, unsigned long GrowStep>
class CManagedBuffer
{
public:
    typedef CBufferManager<TBuffer, TElement, MaxElements, GrowStep> TManager;
    typedef CBufferPool<TBuffer, TElement, MaxElements, GrowStep> TPool;

    CManagedBuffer(TManager* pManager, uint32_t size, TElement element, DWORD usage, D3DPOOL pool, bool bSeparate,
                   const std::string& name)
        : m_pData(static_cast<uint8_t*>(_aligned_malloc(size ? size : 1, 16))), m_nSize(size), m_pManager(pManager),
          m_bSeparate(bSeparate), m_Element(element), m_dwUsage(usage), m_Pool(pool),
          m_nElementSize(TBufferTraits<TBuffer>::ElementSize(element)),
          m_nElementCount(m_nElementSize ? size / m_nElementSize : 0), m_strName(name)
    {
        memset(m_pData.get(), 0, size);
    }

    ~CManagedBuffer()
    {
        if (std::shared_ptr<TPool> pPool = m_pPool.lock())
            m_pManager->OnHandleReleased(pPool);
    }

    CManagedBuffer(const CManagedBuffer&) = delete;
    CManagedBuffer& operator=(const CManagedBuffer&) = delete;

    // The CPU copy, for writing at most GetSize bytes. With modify the data
    // goes to the device at the next Update.
    void* Lock(bool bModify = true)
    {
        if (bModify)
            MarkChanged();
        return m_pData.get();
    }

    // For code that wrote the CPU copy in place: the whole buffer is out of
    // date, and so is its pool.
    void MarkChanged()
    {
        m_bUploaded = false;
        if (std::shared_ptr<TPool> pPool = m_pPool.lock())
            pPool->bUpToDate = false;
    }

    void Update()
    {
        if (m_bUploaded)
            return;
        if (std::shared_ptr<TPool> pPool = m_pPool.lock())
            pPool->UpdateManagedBuffers();
    }

    TBuffer GetBuffer()
    {
        Update();
        return m_pBuffer;
    }

    uint32_t GetOffset()
    {
        Update();
        return m_nOffset;
    }

    const uint8_t* GetData() const { return m_pData.get(); }
    uint32_t GetSize() const { return m_nSize; }
    bool IsUploaded() const { return m_bUploaded; }
    bool IsSeparate() const { return m_bSeparate; }
    TElement GetElementDescription() const { return m_Element; }
    DWORD GetUsage() const { return m_dwUsage; }
    D3DPOOL GetMemoryPool() const { return m_Pool; }
    uint32_t GetElementSize() const { return m_nElementSize; }
    uint32_t GetElementCount() const { return m_nElementCount; }
    const std::string& GetName() const { return m_strName; }
    std::shared_ptr<TPool> GetPool() const { return m_pPool.lock(); }
    TManager* GetManager() const { return m_pManager; }

private:
    friend TPool;
    friend TManager;

    struct CAlignedFree
    {
        void operator()(uint8_t* p) const { _aligned_free(p); }
    };

    std::unique_ptr<uint8_t, CAlignedFree> m_pData;
    uint32_t m_nSize;
    TManager* m_pManager;
    std::weak_ptr<TPool> m_pPool;
    TBuffer m_pBuffer = nullptr;
    uint32_t m_nOffset = 0;
    bool m_bUploaded = false;
    bool m_bSeparate;
    TElement m_Element;
    DWORD m_dwUsage;
    D3DPOOL m_Pool;
    uint32_t m_nElementSize;
    uint32_t m_nElementCount;
    std::string m_strName;
};
