#pragma once
// One pool of a buffer manager (its TBufferInfo): a shared Direct3D buffer
// that holds the data of its member handles back to back, in the order in
// which they joined. The buffer grows in whole steps with room to spare and
// is filled lazily, when a member that is out of date is about to be drawn.
// The manager drops a pool when its last member goes.

#include "Graphics/BufferTraits.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"

#include <d3d9.h>
#include <dxerr9.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <memory>

template <class TBuffer, class TElement, unsigned long MaxElements, unsigned long GrowStep>
class CManagedBuffer;

template <class TBuffer, class TElement, unsigned long MaxElements, unsigned long GrowStep>
struct CBufferPool
{
    typedef CManagedBuffer<TBuffer, TElement, MaxElements, GrowStep> TManagedBuffer;
    typedef TBufferTraits<TBuffer> TTraits;

    CBufferPool(DWORD usage, D3DPOOL pool, TElement element, uint32_t elementSize)
        : dwUsage(usage), Pool(pool), Element(element), nElementSize(elementSize)
    {
    }

    CBufferPool(const CBufferPool&) = delete;
    CBufferPool& operator=(const CBufferPool&) = delete;

    // Destruction drops the buffer; the memory counters are left alone.
    // Handles that outlive their pool keep no pointer to the buffer.
    ~CBufferPool()
    {
        ForgetBuffer();
        if (pBuffer)
            pBuffer->Release();
    }

    bool Fits(const TManagedBuffer& handle) const
    {
        return Element == handle.m_Element && dwUsage == handle.m_dwUsage && Pool == handle.m_Pool &&
               static_cast<uint64_t>(nElementCount) + handle.m_nElementCount <= MaxElements;
    }

    void Add(const std::shared_ptr<TManagedBuffer>& pHandle)
    {
        nNeeded += pHandle->m_nSize;
        nElementCount += pHandle->m_nElementCount;
        Members.push_back(pHandle);
        ++nLiveMembers;
    }

    // Drops the Direct3D buffer and its memory; live members are left out of
    // date with no buffer, so none refers to a released one.
    void ReleaseBuffer()
    {
        if (pBuffer)
        {
            TTraits::ReleaseMemory(nLength);
            pBuffer->Release();
            pBuffer = nullptr;
        }
        nLength = 0;
        ForgetBuffer();
    }

    void UpdateManagedBuffers()
    {
        bool bRecreated = false;
        if (nNeeded > nLength)
        {
            ReleaseBuffer();
            // The next whole step strictly above what is needed. An FVF that
            // describes no vertex data gives elements of 0 bytes: grow by
            // bytes then rather than divide by a step of 0.
            uint32_t step = (nElementSize ? nElementSize : 1) * GrowStep;
            uint32_t length = (nNeeded / step + 1) * step;
            HRESULT hr = TTraits::Create(length, dwUsage, Element, Pool, &pBuffer);
            if (FAILED(hr))
            {
                pBuffer = nullptr;
                LogPrintf(&g_MainLog, "FAILED to create buffer: %s (%s)\n", TTraits::UPDATE_NAME,
                          DXGetErrorString9A(hr));
                return;
            }
            nLength = length;
            bRecreated = true;
        }
        if (!pBuffer)
            return;

        uint32_t spanStart = 0;
        uint32_t spanEnd = nNeeded;
        auto first = Members.begin();
        DWORD flags = 0;
        if (bRecreated || (dwUsage & D3DUSAGE_DYNAMIC))
        {
            if (dwUsage & D3DUSAGE_DYNAMIC)
                flags = D3DLOCK_DISCARD;
        }
        else if (!FindChangedSpan(spanStart, spanEnd, first))
        {
            bUpToDate = true;
            return;
        }

        void* pLocked = nullptr;
        if (FAILED(pBuffer->Lock(spanStart, spanEnd - spanStart, &pLocked, flags)))
            return;
        bool bDropped = false;
        uint32_t r = 0;
        for (auto it = first; it != Members.end();)
        {
            std::shared_ptr<TManagedBuffer> pMember = it->lock();
            if (!pMember)
            {
                it = Members.erase(it);
                bDropped = true;
                continue;
            }
            if (spanStart + r + pMember->m_nSize > spanEnd)
                break;
            memcpy(static_cast<uint8_t*>(pLocked) + r, pMember->m_pData.get(), pMember->m_nSize);
            pMember->m_nOffset = spanStart + r;
            pMember->m_pBuffer = pBuffer;
            pMember->m_bUploaded = true;
            r += pMember->m_nSize;
            ++it;
        }
        pBuffer->Unlock();
        if (bDropped)
            Recount();
        bUpToDate = true;
    }

    uint32_t nNeeded = 0;
    uint32_t nLength = 0;
    DWORD dwUsage;
    D3DPOOL Pool;
    TElement Element;
    TBuffer pBuffer = nullptr;
    uint32_t nElementSize;
    uint32_t nElementCount = 0;
    std::list<std::weak_ptr<TManagedBuffer>> Members;
    // Members whose users still hold them; expired ones stay in the list
    // until the next upload.
    uint32_t nLiveMembers = 0;
    // Cleared by any change of a member, set by a complete upload.
    bool bUpToDate = false;

private:
    void ForgetBuffer()
    {
        bUpToDate = false;
        for (const std::weak_ptr<TManagedBuffer>& member : Members)
        {
            if (std::shared_ptr<TManagedBuffer> pMember = member.lock())
            {
                pMember->m_pBuffer = nullptr;
                pMember->m_bUploaded = false;
            }
        }
    }

    // The byte span of a static pool that must be copied again: from the
    // first out-of-date member to the last one; to the end when a member
    // joined since the last upload or was dropped by its user (the members
    // behind a dropped one move down). False when nothing is out of date.
    typedef typename std::list<std::weak_ptr<TManagedBuffer>>::iterator TMemberIterator;

    bool FindChangedSpan(uint32_t& spanStart, uint32_t& spanEnd, TMemberIterator& first)
    {
        bool bFound = false;
        auto begin = [&](uint32_t offset, TMemberIterator it) {
            if (bFound)
                return;
            bFound = true;
            spanStart = offset;
            first = it;
        };
        uint32_t running = 0;
        for (auto it = Members.begin(); it != Members.end(); ++it)
        {
            std::shared_ptr<TManagedBuffer> pMember = it->lock();
            if (!pMember)
            {
                begin(0, Members.begin());
                spanEnd = nNeeded;
                return true;
            }
            if (!pMember->m_pBuffer)
            {
                begin(running, it);
                spanEnd = nNeeded;
                return true;
            }
            if (!pMember->m_bUploaded)
            {
                begin(running, it);
                spanEnd = running + pMember->m_nSize;
            }
            running += pMember->m_nSize;
        }
        return bFound;
    }

    void Recount()
    {
        nNeeded = 0;
        nElementCount = 0;
        for (const std::weak_ptr<TManagedBuffer>& member : Members)
        {
            if (std::shared_ptr<TManagedBuffer> pMember = member.lock())
            {
                nNeeded += pMember->m_nSize;
                nElementCount += pMember->m_nElementCount;
            }
        }
    }
};
