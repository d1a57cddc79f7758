/*
 * Gathers the parts of render queue objects, orders them by a 64-bit key with the sort group above
 * a float key, and draws them in that order. Render recomputes every key before sorting; the
 * overload takes caller-built entries when their count matches the queue. Short queues use
 * std::sort, longer ones a least-significant-first radix sort over only the digits in which the
 * keys differ.
 */
#include "SceneGraph/RenderQueue.h"

#include "SceneGraph/RenderQueueObject.h"
#include "SceneGraph/RenderQueueObjectPart.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

uint64_t RenderQueue::PackSortKey(int group, float key)
{
    uint32_t bits;
    // Example: 1.0f has bits 0x3F800000 and becomes 0xBF800000, while -1.0f becomes 0x407FFFFF, so
    // -1 sorts below 1; in the top half group -1 becomes 0x7FFFFFFF and group 0 becomes
    // 0x80000000.
    std::memcpy(&bits, &key, sizeof(bits));
    // Negative floats order backwards by their bits: turn them all over.
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    // The group with its sign bit flipped, above the key.
    return (static_cast<uint64_t>(static_cast<uint32_t>(group) ^ 0x80000000u) << 32) | bits;
}

void RenderQueue::AddObject(RenderQueueObject* pObject)
{
    // Adding an object twice queues its parts twice; RemoveObject takes out one copy of each part
    // per call.
    const unsigned count = pObject->GetPartCount();
    for (unsigned i = 0; i < count; ++i)
        m_Parts.push_back(pObject->GetPart(i));
}

void RenderQueue::RemoveObject(RenderQueueObject* pObject)
{
    const unsigned count = pObject->GetPartCount();
    for (unsigned i = 0; i < count; ++i)
    {
        auto it = std::find(m_Parts.begin(), m_Parts.end(), pObject->GetPart(i));
        if (it != m_Parts.end())
            m_Parts.erase(it);
    }
}

void RenderQueue::Sort()
{
    const size_t count = m_Parts.size();
    m_SortEntries.resize(count);
    // Parts lie scattered in memory: each is fetched a few parts ahead.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kAhead < count)
            _mm_prefetch(reinterpret_cast<const char*>(m_Parts[i + kAhead]), _MM_HINT_T0);
        RenderQueueObjectPart* pPart = m_Parts[i];
        pPart->UpdateSortKey();
        m_SortEntries[i] = {PackSortKey(pPart->m_nSortGroup, pPart->m_fSortKey), pPart};
    }
    SortEntries(m_SortEntries.data());
}

void RenderQueue::Sort(const std::vector<TSortEntry>& keyed)
{
    // Caller entries whose count differs from the queue are dropped in favour of fresh keys.
    if (keyed.size() != m_Parts.size())
    {
        Sort();
        return;
    }
    SortEntries(keyed.data());
}

void RenderQueue::SortEntries(const TSortEntry* pEntries)
{
    const size_t count = m_Parts.size();
    if (count == 0)
        return;
    // A short queue sorts faster by comparison than by passes over a
    // radix's buckets.
    constexpr size_t kRadixFrom = 1024;
    // std::sort is not stable, so parts with equal keys may change order from one call to the
    // next.
    if (count < kRadixFrom)
    {
        m_SortEntries.assign(pEntries, pEntries + count);
        std::sort(m_SortEntries.begin(), m_SortEntries.end(),
                  [](const TSortEntry& a, const TSortEntry& b) { return a.Key < b.Key; });
        for (size_t i = 0; i < count; ++i)
            m_Parts[i] = m_SortEntries[i].pPart;
        return;
    }
    // A radix sort, eleven bits a pass, least significant first; the
    // digits that all the keys share (most of the group's and the key's
    // exponent) are skipped.
    constexpr int kDigitBits = 11;
    // Six digits of eleven bits cover the 64-bit key; the mask is 2047.
    constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
    constexpr uint64_t kDigitMask = (1u << kDigitBits) - 1;
    uint64_t differing = 0;
    for (size_t i = 0; i < count; ++i)
        differing |= pEntries[i].Key ^ pEntries[0].Key;
    int shifts[kDigits], passes = 0;
    // A digit in which no key differs from the first would leave the order as it is, so it gets no
    // pass. Example: keys sharing their upper 32 bits skip the digits at bits 33, 44 and 55; with
    // all keys equal there are no passes and the order stays.
    for (int digit = 0; digit < kDigits; ++digit)
    {
        if ((differing >> (digit * kDigitBits)) & kDigitMask)
            shifts[passes++] = digit * kDigitBits;
    }
    m_Histograms.assign(static_cast<size_t>(passes) << kDigitBits, 0);
    uint32_t* pHistograms = m_Histograms.data();
    // A single read of the input fills the histograms for all passes.
    for (size_t i = 0; i < count; ++i)
    {
        for (int pass = 0; pass < passes; ++pass)
            ++pHistograms[(static_cast<size_t>(pass) << kDigitBits) + ((pEntries[i].Key >> shifts[pass]) & kDigitMask)];
    }
    m_SortEntries.resize(count);
    m_SortScratch.resize(count);
    const TSortEntry* pFrom = pEntries;
    TSortEntry* pTo = m_SortScratch.data();
    TSortEntry* pSpare = m_SortEntries.data();
    for (int pass = 0; pass < passes; ++pass)
    {
        uint32_t* pStart = pHistograms + (static_cast<size_t>(pass) << kDigitBits);
        uint32_t offset = 0;
        // Counts become start offsets, and the scatter keeps equal digits in input order, which
        // least-significant-first passes rely on.
        for (uint64_t value = 0; value <= kDigitMask; ++value)
        {
            const uint32_t n = pStart[value];
            pStart[value] = offset;
            offset += n;
        }
        const int shift = shifts[pass];
        for (size_t i = 0; i < count; ++i)
            pTo[pStart[(pFrom[i].Key >> shift) & kDigitMask]++] = pFrom[i];
        pFrom = pTo;
        // Passes alternate between m_SortScratch and m_SortEntries; pFrom names the latest output.
        std::swap(pTo, pSpare);
    }
    for (size_t i = 0; i < count; ++i)
        m_Parts[i] = pFrom[i].pPart;
}

void RenderQueue::Render()
{
    Sort();
    Draw();
}

void RenderQueue::Render(const std::vector<TSortEntry>& keyed)
{
    Sort(keyed);
    Draw();
}

void RenderQueue::Draw()
{
    for (RenderQueueObjectPart* pPart : m_Parts)
        pPart->Render();
}

float RenderQueue::ComputeSortKey(const D3DXVECTOR3& eye, const D3DXVECTOR3& position, unsigned meshIndex,
                                  bool bTransparent)
{
    const D3DXVECTOR3 offset = position - eye;
    float distance = D3DXVec3Length(&offset);
    if (std::isnan(distance))
        distance = 0.0f;
    // The mesh index splits ties at equal distance. Negating transparent keys puts the farther
    // part first: distances 10 and 2 give keys -10 and -2.
    const float key = distance + meshIndex * 0.0001f;
    return bTransparent ? -key : key;
}

int RenderQueue::GetVertexBufferGroup(IDirect3DVertexBuffer9* pBuffer)
{
    static std::map<IDirect3DVertexBuffer9*, int> s_BufferNumbers;
    auto it = s_BufferNumbers.find(pBuffer);
    // Buffers are numbered in first-seen order for the program's lifetime: the first gets
    // kOpaqueGroup, the next kOpaqueGroup + 1.
    if (it == s_BufferNumbers.end())
        it = s_BufferNumbers.emplace(pBuffer, static_cast<int>(s_BufferNumbers.size())).first;
    return kOpaqueGroup + it->second;
}
