#pragma once
// The cache of one kind of device state (render, texture-stage or sampler
// states) with its undo levels. A level records each state once, with the
// value it had before its first change in that level; Pop writes those
// values back where the cache differs.
//
// All records are preallocated: a change never allocates. Levels 1 to 10
// can be opened; pushes beyond them are counted and share the top level,
// so that pops still pair with pushes and nothing is written outside the
// arrays; a pop with no level open does nothing.

#include <windows.h>

#include <cstdint>
#include <cstring>

template <unsigned N>
class CStateCache
{
public:
    static constexpr unsigned LEVELS = 11;

    CStateCache()
    {
        memset(m_Values, 0, sizeof(m_Values));
        memset(m_Levels, 0, sizeof(m_Levels));
    }

    static bool Contains(DWORD index) { return index < N; }
    DWORD Get(DWORD index) const { return m_Values[index]; }

    // Sets the cached value alone: the device holds it already.
    void Assume(DWORD index, DWORD value) { m_Values[index] = value; }

    // Records and caches a change; false when the value is already cached
    // (the device then needs no call).
    bool Set(DWORD index, DWORD value)
    {
        DWORD& cached = m_Values[index];
        if (cached == value)
            return false;
        TLevel& level = m_Levels[m_nLevel];
        if (!level.Changed[index])
        {
            level.Changed[index] = 1;
            level.Records[level.nRecords++] = {index, cached};
        }
        cached = value;
        return true;
    }

    // False when every level is in use (the push then shares the top level).
    bool Push()
    {
        if (m_nLevel + 1 == LEVELS)
        {
            ++m_nOverflow;
            return false;
        }
        TLevel& level = m_Levels[++m_nLevel];
        memset(level.Changed, 0, sizeof(level.Changed));
        level.nRecords = 0;
        return true;
    }

    // Calls restore(index, value) for every recorded state whose cached value
    // differs from the recorded one, in recording order. False when no level
    // was open.
    template <class F>
    bool Pop(F restore)
    {
        if (m_nOverflow > 0)
        {
            --m_nOverflow;
            return true;
        }
        if (m_nLevel == 0)
            return false;
        const TLevel& level = m_Levels[m_nLevel];
        for (uint32_t i = 0; i < level.nRecords; ++i)
        {
            const TRecord& record = level.Records[i];
            if (m_Values[record.nIndex] != record.dwOldValue)
            {
                restore(record.nIndex, record.dwOldValue);
                m_Values[record.nIndex] = record.dwOldValue;
            }
        }
        --m_nLevel;
        return true;
    }

    unsigned GetLevel() const { return m_nLevel + m_nOverflow; }

private:
    struct TRecord
    {
        DWORD nIndex;
        DWORD dwOldValue;
    };

    struct TLevel
    {
        uint8_t Changed[N];
        TRecord Records[N + 1];
        uint32_t nRecords;
    };

    DWORD m_Values[N];
    TLevel m_Levels[LEVELS];
    unsigned m_nLevel = 0;
    unsigned m_nOverflow = 0;
};
