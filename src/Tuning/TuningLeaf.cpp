/*
 * Implements the leaf: how many editor lines it takes and which one is selected, writing it back
 * as a tuning-file line, and editing its components. Components point at the leaf's own
 * m_Description, so SetContents and SetDescription copy into that member rather than replacing it.
 * The accessors that hand values to code clear the unused flag, so the leaf is saved without '#'.
 * The per-component editing calls ignore an index outside the components.
 */
#include "Tuning/TuningControl.h"

#include <cfloat>
#include <cmath>

int TuningControl::CLeaf::GetLineCount() const
{
    if (!IsVisible())
        return 0;
    // An expanded vector leaf has its own line plus one line per component, so 3 components give 4
    // lines.
    if (IsVector() && IsExpanded())
        return 1 + static_cast<int>(m_Values.size());
    return 1;
}

void TuningControl::CLeaf::GetLine(TSelection& selection, int line, const std::string& path)
{
    selection.pNode = this;
    selection.component = IsVector() ? line - 1 : 0;
    selection.path = path;
}

void TuningControl::CLeaf::SaveValues(FILE* pFile, const std::string& path) const
{
    const TDescription& d = m_Description;
    // The line is written commented with '#' when the leaf is unused or its first component was
    // never handed out.
    if (d.unused || !m_Values.front().IsUsed())
        fputs("#", pFile);
    fputs(path.c_str(), pFile);
    if (d.isVector)
        fputs("[]", pFile);
    // Components are separated by ';' as the line grammar's values rule expects, for example "
    // 1.0000000000; 2.0000000000".
    for (size_t i = 0; i < m_Values.size(); ++i)
        fprintf(pFile, i == 0 ? " %.10f" : "; %.10f", m_Values[i].GetFloat());
    // The step is written as the value 10^stepExponent, which SetStep turns back into an exponent
    // through log10. Exponent 0 (a step of 1) is left out.
    if (d.stepExponent != 0)
        fprintf(pFile, " %.10f", powf(10.0f, static_cast<float>(d.stepExponent)));
    if (d.hasMinimum || d.hasMaximum)
    {
        fputs(" <", pFile);
        if (d.hasMinimum)
            fprintf(pFile, "%.10f", d.minimum);
        // The comma is always written, so a side that has no limit stays empty, as in "
        // <0.0000000000, >".
        fputs(", ", pFile);
        if (d.hasMaximum)
            fprintf(pFile, "%.10f", d.maximum);
        fputs(">", pFile);
    }
    // The default precision -5 is left out. Int and bool write only their type word.
    if (d.valueType == VALUE_FLOAT && d.precisionExponent != -5)
        fprintf(pFile, " (%i)", d.precisionExponent);
    else if (d.valueType == VALUE_INT)
        fputs(" (int)", pFile);
    else if (d.valueType == VALUE_BOOL)
        fputs(" (bool)", pFile);
    for (const TEnumEntry& entry : d.entries)
        fprintf(pFile, " {%s = %f}", entry.name.c_str(), entry.value);
    fputs("\n", pFile);
}

void TuningControl::CLeaf::SaveExpanded(FILE* pFile, const std::string& path) const
{
    // Only an expanded vector leaf writes a "%path[] " line, which ExpandNamed reads back.
    if (IsVector() && m_bExpanded)
        fprintf(pFile, "%%%s[] \n", path.c_str());
}

void TuningControl::CLeaf::SetContents(const TDescription& description, const std::vector<float>& values)
{
    SetDescription(description);
    m_Values.clear();
    for (float value : values)
        m_Values.emplace_back(value, &m_Description, true);
    // Every accessor reads the first component.
    if (m_Values.empty())
        m_Values.emplace_back(0.0f, &m_Description, true);
}

void TuningControl::CLeaf::SetDescription(const TDescription& description)
{
    // The components point at the leaf's own copy.
    m_Description = description;
    m_Description.Normalize();
}

float* TuningControl::CLeaf::GetValuePtr()
{
    // Handing out the address marks both the leaf and its first component used.
    m_Description.unused = false;
    return m_Values.front().GetValuePtr();
}

TuningControl::CValue& TuningControl::CLeaf::GetFirstValue()
{
    m_Description.unused = false;
    return m_Values.front();
}

std::vector<TuningControl::CValue>& TuningControl::CLeaf::GetValues()
{
    m_Description.unused = false;
    return m_Values;
}

std::vector<float> TuningControl::CLeaf::GetVector()
{
    m_Description.unused = false;
    std::vector<float> values;
    for (CValue& value : m_Values)
        values.push_back(*value.GetValuePtr());
    return values;
}

bool TuningControl::CLeaf::IsChanged() const
{
    // A leaf hidden by the filter counts as unchanged.
    if (!m_bFilterMatch)
        return false;
    for (const CValue& value : m_Values)
    {
        if (value.IsChanged())
            return true;
    }
    return false;
}

void TuningControl::CLeaf::ChangeStep(int delta)
{
    m_Description.stepExponent += delta;
    // Normalize keeps int steps at 10^0 or more and bool steps at exactly 1, so lowering them has
    // no effect.
    m_Description.Normalize();
}

bool TuningControl::CLeaf::IsComponent(int component) const
{
    return component >= 0 && component < static_cast<int>(m_Values.size());
}

void TuningControl::CLeaf::StepValue(int component, int direction)
{
    if (!IsComponent(component))
        return;
    CValue& value = m_Values[component];
    const int count = static_cast<int>(m_Description.entries.size());
    if (value.IsShowingEntryName() && count > 0)
    {
        // Cyclic in both directions, also from "no entry" (-1).
        int index = ((value.FindEntryIndex() + direction) % count + count) % count;
        // For example, with 3 entries, no match (-1) and direction -1: (-2 % 3 + 3) % 3 = 1, so
        // entry 1 is set.
        value.SetValue(m_Description.entries[index].value);
    }
    else
    {
        // One step of 10^stepExponent in the given direction. SetValue then applies the limits and
        // the bool rule.
        value.SetValue(value.GetFloat() + powf(10.0f, static_cast<float>(m_Description.stepExponent)) * direction);
    }
}

void TuningControl::CLeaf::SetShowEntryName(int component, bool bOn)
{
    if (IsComponent(component))
        m_Values[component].SetShowEntryName(bOn);
}

bool TuningControl::CLeaf::IsShowingEntryName(int component) const
{
    return IsComponent(component) && m_Values[component].IsShowingEntryName();
}

void TuningControl::CLeaf::InsertValue(int component)
{
    // Component -1 inserts at the front. Otherwise the new 0 goes right after the given component,
    // so component 2 of 3 appends.
    if (component < -1 || component >= static_cast<int>(m_Values.size()))
        return;
    m_Values.insert(m_Values.begin() + (component + 1), CValue(0.0f, &m_Description, true));
}

void TuningControl::CLeaf::EraseValue(int component)
{
    // The last remaining component is never erased.
    if (IsComponent(component) && m_Values.size() >= 2)
        m_Values.erase(m_Values.begin() + component);
}
