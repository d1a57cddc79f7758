// The tree's lines in the on-screen editor.
#include "Tuning/TuningControl.h"

#include "TuningEditorLine.h"

#include <cmath>
#include <cstdio>

namespace
{
std::string Prefix(bool bExpanded)
{
    // Marks an expandable line: minus when it is open, plus when it is folded.
    return bExpanded ? "- " : "+ ";
}
} // namespace

void TuningControl::CBranch::SetExpandedAll(bool bExpanded)
{
    // Recurses into every sub-branch; leaves are set too, which opens or folds vector leaves.
    for (auto& branch : m_Branches)
    {
        branch.second.SetExpanded(bExpanded);
        branch.second.SetExpandedAll(bExpanded);
    }
    for (auto& leaf : m_Leaves)
        leaf.second.SetExpanded(bExpanded);
}

void TuningControl::CBranch::Draw(const TDrawContext& context, int line, int depth, const std::string& name)
{
    // A hidden branch draws nothing, including its children.
    if (!IsVisible())
        return;
    CEditorLine own(context, line, depth);
    // An off-screen line is skipped, but its children are still walked because they may be on
    // screen.
    if (own.IsShown())
    {
        own.Add(Prefix(IsExpanded()) + name,
                TDrawOptions::GetColor(context.options.branches, context.options, IsSelected()));
        own.DrawBox(own.GetStart());
    }
    if (!IsExpanded())
        return;
    // Children take consecutive lines after this one, branches first and then leaves, each
    // advancing next by its own GetLineCount.
    int next = line + 1;
    for (auto& branch : m_Branches)
    {
        branch.second.Draw(context, next, depth + 1, branch.first);
        next += branch.second.GetLineCount();
    }
    for (auto& leaf : m_Leaves)
    {
        leaf.second.Draw(context, next, depth + 1, leaf.first);
        next += leaf.second.GetLineCount();
    }
}

void TuningControl::CLeaf::Draw(const TDrawContext& context, int line, int depth, const std::string& name)
{
    if (!IsVisible())
        return;
    const TDrawOptions& o = context.options;
    const TColor& leaves = o.leaves;
    CEditorLine own(context, line, depth);
    if (own.IsShown())
    {
        // On a vector leaf the name line counts as active only when no component is selected.
        const bool bActive = IsSelected() && (!IsVector() || m_nSelectedComponent == -1);
        own.Add((IsVector() ? Prefix(IsExpanded()) : std::string()) + name, TDrawOptions::GetColor(leaves, o, bActive));
        if (!IsVector())
            own.Add(" = ", TDrawOptions::GetColor(leaves, o, bActive));
        own.DrawBox(own.GetStart());
        // A scalar leaf's value goes after the first box so it gets the values colour; a vector
        // shows only its name here and its entries on the lines below.
        if (!IsVector())
            own.Add(m_Values[0].GetText(), TDrawOptions::GetColor(o.values, o, bActive));
        own.Add(" ", TDrawOptions::GetColor(leaves, o, false));
        DrawDetails(context, own, bActive);
        own.DrawBox(own.GetStart());
    }
    if (!IsVector() || !IsExpanded())
        return;
    // Entry k sits on line + 1 + k and is shown as [k] = value.
    for (int k = 0; k < static_cast<int>(m_Values.size()); ++k)
    {
        CEditorLine component(context, line + 1 + k, depth + 1);
        if (!component.IsShown())
            continue;
        const bool bActive = IsSelected() && m_nSelectedComponent == k;
        char index[16];
        snprintf(index, sizeof(index), "%i", k);
        component.Add(std::string("[") + index + "] = ", TDrawOptions::GetColor(leaves, o, bActive));
        component.DrawBox(component.GetStart());
        component.Add(m_Values[k].GetText(), TDrawOptions::GetColor(o.values, o, bActive));
        component.DrawBox(component.GetStart());
    }
}

int TuningControl::CLeaf::DrawDetails(const TDrawContext& context, CEditorLine& line, bool bActive) const
{
    // Boolean leaves draw no details and return 0.
    if (m_Description.valueType == VALUE_BOOL)
        return 0;
    std::string text = "(";
    // Full details appear only on the active line while details are on; otherwise the text is
    // (..).
    if (context.bShowDetails && bActive)
    {
        // Shown as values of the leaf's type, never by entry name; the
        // step in double precision, so 10^-2 shows as 0.0100000000.
        auto valueText = [this](float value) { return CValue(value, &m_Description, false).GetText(); };
        const double step = pow(10.0, m_Description.stepExponent);
        char stepText[64];
        // For integer leaves the step is cast to int, so exponent 2 gives 100 and any negative
        // exponent gives 0.
        if (m_Description.valueType == VALUE_INT)
            snprintf(stepText, sizeof(stepText), "%i", static_cast<int>(step));
        else
            snprintf(stepText, sizeof(stepText), "%.10f", step);
        text += stepText;
        // A missing bound is shown as .. on its side of the range.
        if (m_Description.hasMinimum || m_Description.hasMaximum)
        {
            text += " [" + (m_Description.hasMinimum ? valueText(m_Description.minimum) : std::string("..")) + " - " +
                    (m_Description.hasMaximum ? valueText(m_Description.maximum) : std::string("..")) + "]";
        }
    }
    else
        text += "..";
    text += ")";
    return line.Add(text, TDrawOptions::GetColor(context.options.details, context.options, bActive));
}
