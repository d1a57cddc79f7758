/*
 * Implements the branch nodes of the tuning tree: each holds named sub-branches and named leaves,
 * visited sub-branches first, and addresses them by dotted paths. The tree is shown as a flat list
 * of lines, where a visible branch takes one line plus, when expanded, its children's lines.
 * GetLine and GetLineOfPath convert between line numbers and nodes from those counts. Expansion
 * has two sources, the explicit flag that SetExpanded sets and SaveExpanded writes, and the filter
 * flag that ApplyFilter sets; IsExpanded honours either. Visibility and the unused state are
 * derived from the children on each call.
 */
#include "Tuning/TuningControl.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <tuple>

namespace
{
// An empty path marks the root, so only children below it get dotted paths like "Camera.Fov".
std::string ChildPath(const std::string& path, const std::string& name)
{
    return path.empty() ? name : path + "." + name;
}

std::string ToUpper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Calls f(name, node) for every child: sub-branches first, then leaves.
template <class TBranchList, class TLeafList, class F>
void ForEachChild(TBranchList& branches, TLeafList& leaves, F f)
{
    for (auto& branch : branches)
        f(branch.first, branch.second);
    for (auto& leaf : leaves)
        f(leaf.first, leaf.second);
}
}

// An explicit toggle drops filter-driven expansion in the whole subtree, so the user's choice
// wins.
void TuningControl::CBranch::SetExpanded(bool bExpanded)
{
    m_bExpanded = bExpanded;
    ClearFilterExpansion();
}

bool TuningControl::CBranch::IsExpanded() const
{
    return m_bExpanded || HasFilterExpansion();
}

// Checks sub-branches only: ApplyFilter flags the branch that holds a match, and every branch
// above it then counts as expanded.
bool TuningControl::CBranch::HasFilterExpansion() const
{
    if (m_bFilterExpanded)
        return true;
    return std::any_of(m_Branches.begin(), m_Branches.end(),
                       [](const std::pair<std::string, CBranch>& b) { return b.second.HasFilterExpansion(); });
}

void TuningControl::CBranch::ClearFilterExpansion()
{
    m_bFilterExpanded = false;
    for (auto& branch : m_Branches)
        branch.second.ClearFilterExpansion();
}

// Example: an expanded branch with a collapsed visible sub-branch and a one-line leaf gives 1 + 1
// + 1 = 3; hidden children count 0.
int TuningControl::CBranch::GetLineCount() const
{
    if (!IsVisible())
        return 0;
    if (!IsExpanded())
        return 1;
    int count = 1;
    ForEachChild(m_Branches, m_Leaves, [&](const std::string&, const CNode& node) { count += node.GetLineCount(); });
    return count;
}

void TuningControl::CBranch::GetLine(TSelection& selection, int line, const std::string& path)
{
    if (line == 0)
    {
        selection.pNode = this;
        selection.component = -1;
        selection.path = path;
        return;
    }
    int start = 1;
    bool bFound = false;
    ForEachChild(m_Branches, m_Leaves, [&](const std::string& name, CNode& node) {
        if (bFound)
            return;
        int count = node.GetLineCount();
        if (line < start + count)
        {
            node.GetLine(selection, line - start, ChildPath(path, name));
            bFound = true;
        }
        start += count;
    });
    if (!bFound)
        selection = TSelection();
}

void TuningControl::CBranch::SaveValues(FILE* pFile, const std::string& path) const
{
    ForEachChild(m_Branches, m_Leaves,
                 [&](const std::string& name, const CNode& node) { node.SaveValues(pFile, ChildPath(path, name)); });
}

// Saves explicit expansion only, one "%path " line per branch; the root, with its empty path, is
// never written.
void TuningControl::CBranch::SaveExpanded(FILE* pFile, const std::string& path) const
{
    if (m_bExpanded && !path.empty())
        fprintf(pFile, "%%%s \n", path.c_str());
    ForEachChild(m_Branches, m_Leaves,
                 [&](const std::string& name, const CNode& node) { node.SaveExpanded(pFile, ChildPath(path, name)); });
}

// A branch without children counts as unused unless it is always visible.
bool TuningControl::CBranch::IsUnused() const
{
    if (m_bAlwaysVisible)
        return false;
    bool bUnused = true;
    ForEachChild(m_Branches, m_Leaves,
                 [&](const std::string&, const CNode& node) { bUnused = bUnused && node.IsUnused(); });
    return bUnused;
}

bool TuningControl::CBranch::IsVisible() const
{
    bool bVisible = m_bAlwaysVisible;
    ForEachChild(m_Branches, m_Leaves,
                 [&](const std::string&, const CNode& node) { bVisible = bVisible || node.IsVisible(); });
    return bVisible;
}

void TuningControl::CBranch::MarkUnused()
{
    ForEachChild(m_Branches, m_Leaves, [](const std::string&, CNode& node) { node.MarkUnused(); });
}

void TuningControl::CBranch::SetFilterMatch(bool bMatch)
{
    ForEachChild(m_Branches, m_Leaves, [=](const std::string&, CNode& node) { node.SetFilterMatch(bMatch); });
}

// Example: {"Camera", "Fov"} finds or appends branch Camera, then finds or appends its leaf Fov
// and sets its contents; an existing leaf is updated in place.
TuningControl::CLeaf* TuningControl::CBranch::SetLeaf(const TParts& parts, const TDescription& description,
                                                      const std::vector<float>& values)
{
    if (parts.empty())
        return nullptr;
    CBranch* pBranch = this;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        CBranch* pChild = pBranch->FindChildBranch(parts[i]);
        if (!pChild)
        {
            pBranch->m_Branches.emplace_back(std::piecewise_construct, std::forward_as_tuple(parts[i]),
                                             std::forward_as_tuple());
            pChild = &pBranch->m_Branches.back().second;
        }
        pBranch = pChild;
    }
    CLeaf* pLeaf = pBranch->FindChildLeaf(parts.back());
    if (!pLeaf)
    {
        pBranch->m_Leaves.emplace_back(std::piecewise_construct, std::forward_as_tuple(parts.back()),
                                       std::forward_as_tuple());
        pLeaf = &pBranch->m_Leaves.back().second;
    }
    pLeaf->SetContents(description, values);
    return pLeaf;
}

TuningControl::CLeaf* TuningControl::CBranch::FindLeaf(const TParts& parts)
{
    if (parts.empty())
        return nullptr;
    CBranch* pBranch = FindBranch(parts.begin(), parts.end() - 1);
    return pBranch ? pBranch->FindChildLeaf(parts.back()) : nullptr;
}

TuningControl::CBranch* TuningControl::CBranch::FindBranch(const TParts& parts)
{
    return FindBranch(parts.begin(), parts.end());
}

// An empty range returns this branch.
TuningControl::CBranch* TuningControl::CBranch::FindBranch(TParts::const_iterator first, TParts::const_iterator last)
{
    CBranch* pBranch = this;
    for (; pBranch && first != last; ++first)
        pBranch = pBranch->FindChildBranch(*first);
    return pBranch;
}

TuningControl::CBranch* TuningControl::CBranch::FindChildBranch(const std::string& name)
{
    for (auto& branch : m_Branches)
    {
        if (branch.first == name)
            return &branch.second;
    }
    return nullptr;
}

TuningControl::CLeaf* TuningControl::CBranch::FindChildLeaf(const std::string& name)
{
    for (auto& leaf : m_Leaves)
    {
        if (leaf.first == name)
            return &leaf.second;
    }
    return nullptr;
}

bool TuningControl::CBranch::IsChanged() const
{
    for (const auto& branch : m_Branches)
    {
        if (branch.second.IsChanged())
            return true;
    }
    for (const auto& leaf : m_Leaves)
    {
        if (leaf.second.IsChanged())
            return true;
    }
    return false;
}

// The cast relies on every non-leaf child being a CBranch.
void TuningControl::CBranch::ClearSelection()
{
    m_bSelected = false;
    ForEachChild(m_Branches, m_Leaves, [](const std::string&, CNode& node) {
        if (node.IsLeaf())
            node.SetSelected(false);
        else
            static_cast<CBranch&>(node).ClearSelection();
    });
}

// Expands each branch on the path except the final part, which is the target itself, and stops
// silently at a missing name.
void TuningControl::CBranch::ExpandPath(const TParts& parts)
{
    CBranch* pBranch = this;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        pBranch = pBranch->FindChildBranch(parts[i]);
        if (!pBranch)
            return;
        pBranch->SetExpanded(true);
    }
}

// Returns the line relative to this branch's own line, or 0 when the name is absent. Example: leaf
// "x" after a 4-line branch and a 1-line leaf gives 4 + 1 + 1 = 6.
int TuningControl::CBranch::GetLineOfPath(TParts::const_iterator first, TParts::const_iterator last,
                                          int component) const
{
    if (first == last)
        return 0;
    int passed = 0;
    for (const auto& branch : m_Branches)
    {
        if (branch.first == *first)
        {
            if (!branch.second.IsVisible())
                return INT_MIN;
            // Saturates instead of overflowing: the caller limits the line.
            long long line =
                static_cast<long long>(branch.second.GetLineOfPath(first + 1, last, component)) + passed + 1;
            return static_cast<int>(std::max<long long>(line, INT_MIN));
        }
        passed += branch.second.GetLineCount();
    }
    if (last - first > 1)
        return INT_MIN;
    for (const auto& leaf : m_Leaves)
    {
        if (leaf.first == *first)
        {
            if (!leaf.second.IsVisible())
                return INT_MIN;
            return leaf.second.IsVector() ? component + passed + 2 : passed + 1;
        }
        passed += leaf.second.GetLineCount();
    }
    return 0;
}

// Patterns must already be upper case, because only the names are converted. A branch containing
// pattern i hands i + 1 to its children, and any other branch hands i on, so patterns may skip
// levels. Example {"CAM", "FOV"}: Camera takes CAM, its leaf Fov matches FOV, and Camera is
// flagged. This method only sets flags; ClearFilterExpansion clears them.
void TuningControl::CBranch::ApplyFilter(const TParts& patterns, size_t firstPattern)
{
    if (firstPattern >= patterns.size())
    {
        SetFilterMatch(true);
        return;
    }
    const std::string& pattern = patterns[firstPattern];
    const bool bLastPattern = firstPattern + 1 == patterns.size();
    for (auto& branch : m_Branches)
    {
        if (ToUpper(branch.first).find(pattern) != std::string::npos)
        {
            branch.second.ApplyFilter(patterns, firstPattern + 1);
            if (bLastPattern)
                m_bFilterExpanded = true;
        }
        else
        {
            branch.second.ApplyFilter(patterns, firstPattern);
        }
    }
    for (auto& leaf : m_Leaves)
    {
        // Leaves match only against the last pattern.
        bool bMatch = bLastPattern && ToUpper(leaf.first).find(pattern) != std::string::npos;
        leaf.second.SetFilterMatch(bMatch);
        if (bMatch)
            m_bFilterExpanded = true;
    }
}
