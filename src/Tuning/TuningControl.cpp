/*
 * Builds the tree of tuning values and three helpers that share a pointer to it: a loader, a
 * finder that turns dotted names into leaves, and a visibility filter. Value access goes through
 * the finder, which creates a missing leaf. The selection is kept as a line number that
 * MoveSelection clamps and turns back into the selected node.
 */
#include "Tuning/TuningControl.h"

#include "TuningStructLoader.h"
#include "Tuning/TuningVisibleFilter.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <algorithm>

TuningControl::TuningControl()
{
    m_pLoader.reset(new CStructLoader(&m_Root));
    m_pFinder.reset(new CLeafFinder(&m_Root));
    m_pFilter.reset(new CVisibleFilter(&m_Root));
    // The root stays visible whatever the filter holds.
    m_Root.SetAlwaysVisible(true);
}

TuningControl::~TuningControl() = default;

float* TuningControl::GetValuePtr(const std::string& name)
{
    return m_pFinder->GetLeaf(name)->GetValuePtr();
}

float* TuningControl::GetValuePtrWithDefault(const std::string& name, float defaultValue)
{
    return GetValueEntry(name, defaultValue).GetValuePtr();
}

TuningControl::CValue& TuningControl::GetValueEntry(const std::string& name, float defaultValue)
{
    // For a missing name, GetValuePtr creates the leaf at 0 and the default then overwrites it; an
    // existing value is kept.
    if (!HasValue(name))
        *GetValuePtr(name) = defaultValue;
    return m_pFinder->GetLeaf(name)->GetFirstValue();
}

std::vector<float> TuningControl::GetVector(const std::string& name)
{
    // Passing true makes a missing leaf a vector leaf.
    return m_pFinder->GetLeaf(name, true)->GetVector();
}

bool TuningControl::HasValue(const std::string& name)
{
    return m_pFinder->HasLeaf(name);
}

void TuningControl::SelectPath(const TParts& parts, int component)
{
    // An empty path keeps the current line; the call below still clamps it and refreshes the
    // selection.
    if (!parts.empty())
    {
        m_Root.ExpandPath(parts);
        m_nSelectedLine = m_Root.GetLineOfPath(parts.begin(), parts.end(), component);
    }
    MoveSelection(0);
}

void TuningControl::MoveSelection(int delta)
{
    m_Root.ClearSelection();
    long long line = static_cast<long long>(m_nSelectedLine) + delta;
    m_nSelectedLine = static_cast<int>(std::max<long long>(0, std::min<long long>(line, m_Root.GetLineCount() - 1)));
    // The selection is rebuilt from the line; a line without a node leaves pNode null and nothing
    // is selected.
    m_Selection = TSelection();
    m_Root.GetLine(m_Selection, m_nSelectedLine, std::string());
    if (!m_Selection.pNode)
        return;
    m_Selection.pNode->SetSelected(true);
    if (m_Selection.pNode->IsLeaf())
        static_cast<CLeaf*>(m_Selection.pNode)->SetSelectedComponent(m_Selection.component);
}

TuningControl::CLeaf* TuningControl::CLeafFinder::GetLeaf(const std::string& name, bool bVector)
{
    // m_Parts is reused by every lookup, so the reference GetParts returns changes with the next
    // call.
    SplitName(name);
    if (CLeaf* pLeaf = m_pRoot->FindLeaf(m_Parts))
        return pLeaf;
    TDescription description;
    description.isVector = bVector;
    return m_pRoot->SetLeaf(m_Parts, description, {0.0f});
}

bool TuningControl::CLeafFinder::HasLeaf(const std::string& name)
{
    SplitName(name);
    return m_pRoot->FindLeaf(m_Parts) != nullptr;
}

void TuningControl::CLeafFinder::SplitName(const std::string& name)
{
    m_Parts.clear();
    boost::algorithm::split(m_Parts, name, boost::algorithm::is_any_of("."));
}

const TuningControl::TParts& TuningControl::CLeafFinder::GetParts(const std::string& name)
{
    SplitName(name);
    return m_Parts;
}
