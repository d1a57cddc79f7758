#pragma once
// A random choice among a list of items that prefers the least-used ones and
// never gives the same item twice in a row while there are two or more: with
// three items, nine picks give each item three times. Ties are broken with
// the C library's rand, so a seeded run repeats.
//
//   CRandomPicker<SoundObject*> chirps;
//   chirps.Add(pChirp1);
//   chirps.Add(pChirp2);
//   SoundObject* pNext = chirps.Pick();      // null item while empty
//
// Does not own its items. Main thread only.

#include <algorithm>
#include <cstdlib>
#include <vector>

template <class T>
class CRandomPicker
{
public:
    // Every item added restarts the no-repeat rule.
    void Add(const T& item)
    {
        m_Items.push_back(item);
        m_UseCounts.push_back(0);
        m_LastIndex = -1;
    }

    // The chosen item, counted; a null item when the picker is empty.
    T Pick()
    {
        const int index = PickIndex();
        return IsValidIndex(index) ? m_Items[index] : T();
    }

    // The chosen index, counted.
    int PickIndex()
    {
        const int index = ChooseIndex();
        if (IsValidIndex(index))
            ++m_UseCounts[index];
        return index;
    }

    // The choice alone: remembered as the last index, not counted. With no
    // items the last index stays as it was.
    int ChooseIndex()
    {
        if (m_Items.empty())
            return m_LastIndex;
        const std::vector<int> candidates = GetCandidates();
        if (candidates.empty())
            m_LastIndex = rand() % static_cast<int>(m_Items.size());
        else
            m_LastIndex = candidates[rand() % static_cast<int>(candidates.size())];
        return m_LastIndex;
    }

    // The least-used indices other than the last one; the last one alone
    // when it is the only item.
    std::vector<int> GetCandidates()
    {
        m_History.push_back(m_LastIndex);
        std::vector<int> candidates;
        int lowest = 0;
        for (int i = 0; i < static_cast<int>(m_Items.size()); ++i)
        {
            if (std::find(m_History.begin(), m_History.end(), i) != m_History.end())
                continue;
            if (candidates.empty() || m_UseCounts[i] < lowest)
            {
                candidates.assign(1, i);
                lowest = m_UseCounts[i];
            }
            else if (m_UseCounts[i] == lowest)
                candidates.push_back(i);
        }
        if (candidates.empty() && m_LastIndex >= 0)
            candidates.push_back(m_LastIndex);
        m_History.pop_back();
        return candidates;
    }

    int GetCount() const { return static_cast<int>(m_Items.size()); }
    bool IsEmpty() const { return m_Items.empty(); }
    const std::vector<T>& GetItems() const { return m_Items; }

private:
    bool IsValidIndex(int index) const { return index >= 0 && index < static_cast<int>(m_Items.size()); }

    std::vector<T> m_Items;
    std::vector<int> m_UseCounts;
    int m_LastIndex = 0;
    std::vector<int> m_History;
};
