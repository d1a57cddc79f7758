/*
 * Handles the on-screen tuning editor's keys and draws its path line and tree. Keys act on the
 * current selection, which is a branch, a leaf, or one component of a vector leaf. Value edits are
 * reported through NotifyValueChanged under the selected path, and moves or filter changes re-run
 * the selection. TDrawOptions reads its colours, offsets and scale from tuning values under a
 * prefix, so the editor's own look is tunable too.
 */
#include "Tuning/TuningControl.h"

#include "Tuning/TuningVisibleFilter.h"
#include "TuningEditorLine.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

namespace
{
const char* const kEnableDraw = "Tuning.EnableDraw";
const char* const kEnableBackground = "Tuning.EnableBackground";
const char* const kRootName = " --------";

// Splits a dotted path: A.B gives A and B, a..b gives a, an empty part and b, and an empty path
// gives no parts.
TuningControl::TParts SplitPath(const std::string& path)
{
    TuningControl::TParts parts;
    size_t start = 0;
    while (!path.empty())
    {
        size_t dot = path.find('.', start);
        parts.push_back(path.substr(start, dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

// Flips a value between 1 and 0; the new value.
float Toggle(TuningControl::CValue& value)
{
    // Any non-zero value counts as on, so 0.5 becomes 0 and 0 becomes 1.
    const float next = value.GetFloat() != 0.0f ? 0.0f : 1.0f;
    value.SetValue(next);
    return next;
}
} // namespace

void TuningControl::ExpandAll(bool bExpanded)
{
    m_Root.SetExpandedAll(bExpanded);
    m_nSelectedLine = 0;
    MoveSelection(0);
}

void TuningControl::OnKeyDown(unsigned key)
{
    // The high bit of GetKeyState is set while the key is held down.
    HandleKey(key, (GetKeyState(VK_SHIFT) & 0x8000) != 0, (GetKeyState(VK_CONTROL) & 0x8000) != 0);
}

void TuningControl::HandleKey(unsigned key, bool bShift, bool bCtrl)
{
    // The lookup creates the leaf at 0 when it is missing; while it is 0 every key except X is
    // ignored, so only X turns the editor back on.
    CValue& enableDraw = m_pFinder->GetLeaf(kEnableDraw)->GetFirstValue();
    enableDraw.MarkUsed();
    if (enableDraw.GetFloat() == 0.0f && key != 'X')
        return;

    // pLeaf is null for a branch or when nothing is selected; bComponent also needs a component
    // index of 0 or more, meaning one value inside the leaf.
    CLeaf* pLeaf = m_Selection.pNode && m_Selection.pNode->IsLeaf() ? static_cast<CLeaf*>(m_Selection.pNode) : nullptr;
    const int component = m_Selection.component;
    const bool bComponent = pLeaf && component >= 0;
    // Every change a key makes is reported with the leaf's first value.
    auto notify = [this, pLeaf] { NotifyValueChanged(*pLeaf->GetValuePtr(), m_Selection.path); };
    // Selecting again by path after a filter change finds the same node at its new line and keeps
    // the component.
    auto reselect = [this, component] { SelectPath(SplitPath(m_Selection.path), component); };

    if (bCtrl)
    {
        char c = 0;
        // With Ctrl held, letters, digits, period and minus go into the filter, with minus entered
        // as an underscore; other keys do nothing.
        if (key < 0x80 && isalnum(static_cast<int>(key)))
            c = static_cast<char>(key);
        else if (key == VK_OEM_PERIOD)
            c = '.';
        else if (key == VK_OEM_MINUS)
            c = '_';
        if (!c)
            return;
        m_pFilter->AppendChar(c);
        MoveSelection(0);
        return;
    }
    if (bShift)
    {
        if (key != VK_DELETE || !m_Selection.pNode)
            return;
        // Shift+Delete removes the selected entry of a vector only while at least two entries
        // remain; otherwise it marks the whole node unused.
        if (bComponent && pLeaf->IsVector() && pLeaf->GetValues().size() >= 2)
        {
            pLeaf->EraseValue(component);
            notify();
        }
        else
            m_Selection.pNode->MarkUnused();
        MoveSelection(0);
        return;
    }

    switch (key)
    {
    case VK_BACK:
        m_pFilter->Backspace();
        reselect();
        break;
    case VK_DELETE:
        m_pFilter->Clear();
        reselect();
        break;
    case VK_TAB:
        // Tab folds or unfolds a branch or a vector leaf on its own line; on a scalar leaf or a
        // vector component it does nothing.
        if (m_Selection.pNode && (!pLeaf || (pLeaf->IsVector() && component == -1)))
        {
            m_Selection.pNode->SetExpanded(!m_Selection.pNode->IsExpanded());
            MoveSelection(0);
        }
        break;
    case VK_RETURN:
        // Enter applies the candidate value typed into the selected component.
        if (bComponent)
        {
            pLeaf->GetValues()[component].ApplyCandidate();
            notify();
        }
        break;
    case VK_OEM_PERIOD:
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        if (bComponent)
        {
            // Period gives '.', both minus keys give '-', and digit keys give themselves.
            const char c = key == VK_OEM_PERIOD                          ? '.'
                           : (key == VK_SUBTRACT || key == VK_OEM_MINUS) ? '-'
                                                                         : static_cast<char>(key);
            pLeaf->GetValuePtr(); // clears the unused flag
            pLeaf->GetValues()[component].AppendTypedChar(c);
        }
        break;
    case 'A':
        MoveSelection(1);
        break;
    case 'Q':
        MoveSelection(-1);
        break;
    case 'W':
    case 'S':
        if (bComponent)
        {
            // W steps the value up and S steps it down by the leaf's current step; E and D below
            // change that step.
            pLeaf->StepValue(component, key == 'W' ? 1 : -1);
            notify();
        }
        break;
    case 'E':
    case 'D':
        if (pLeaf)
            pLeaf->ChangeStep(key == 'E' ? 1 : -1);
        break;
    case 'N':
        if (bComponent)
        {
            pLeaf->SetShowEntryName(component, !pLeaf->IsShowingEntryName(component));
            notify();
        }
        break;
    case 'I':
        m_bShowDetails = !m_bShowDetails;
        break;
    case 'X':
        // X flips drawing and reports it; Z flips the background value without any notification.
        NotifyValueChanged(Toggle(enableDraw), kEnableDraw);
        break;
    case 'Z':
    {
        CValue& background = m_pFinder->GetLeaf(kEnableBackground)->GetFirstValue();
        Toggle(background);
        break;
    }
    case VK_ADD:
        // Plus inserts a value at the selected component only on an expanded vector leaf, then
        // moves the selection down one line.
        if (pLeaf && pLeaf->IsVector() && pLeaf->IsExpanded())
        {
            pLeaf->InsertValue(component);
            notify();
            MoveSelection(1);
        }
        break;
    case VK_F5:
        ExpandAll(true);
        break;
    case VK_F6:
        ExpandAll(false);
        break;
    default:
        break;
    }
}

void TuningControl::Draw(ITextSink& sink, const TDrawOptions& options)
{
    // The path line is drawn before the tree, and both place themselves from the same selected
    // line.
    DrawPathLine(sink, options);
    const TDrawContext context{sink, options, m_nSelectedLine, m_bShowDetails};
    m_Root.Draw(context, 0, 0, kRootName);
}

void TuningControl::DrawPathLine(ITextSink& sink, const TDrawOptions& options)
{
    const TDrawContext context{sink, options, m_nSelectedLine, m_bShowDetails};
    // Two lines above the topmost list line.
    CEditorLine line(context, m_nSelectedLine - 2 - options.showedParametersDispl, 0);
    line.Add(m_Selection.path, TDrawOptions::GetColor(options.path, options, false));
    if (!m_pFilter->GetText().empty())
        line.Add(" (" + m_pFilter->GetText() + ")", TDrawOptions::GetColor(options.filter, options, false));
    line.DrawBox(line.GetStart());
}

TuningControl::TColor TuningControl::TDrawOptions::GetColor(const TColor& colour, const TDrawOptions& options,
                                                            bool bActive)
{
    // Inactive colours keep their RGB and get alpha 1. Active ones add activeAdd with each channel
    // capped at 1, so r 0.8 plus 0.3 gives 1.0.
    if (!bActive)
        return {colour.r, colour.g, colour.b, 1.0f};
    const TColor& add = options.activeAdd;
    return {std::min(colour.r + add.r, 1.0f), std::min(colour.g + add.g, 1.0f), std::min(colour.b + add.b, 1.0f), 1.0f};
}

void TuningControl::TDrawOptions::Read(TuningControl& tuning, const std::string& prefix)
{
    // Each key is read as the prefix plus a suffix, for example prefix.Colors.Path.r. A missing
    // value is created at 0, except FontScale, which starts at 1.
    auto value = [&tuning, &prefix](const char* key) { return *tuning.GetValuePtr(prefix + key); };
    auto colour = [&value](const std::string& name) {
        const std::string base = ".Colors." + name;
        return TColor{value((base + ".r").c_str()), value((base + ".g").c_str()), value((base + ".b").c_str()), 1.0f};
    };
    activeAdd = colour("ActiveAdd");
    branches = colour("Branches");
    leaves = colour("Leaves");
    values = colour("Values");
    details = colour("Details");
    backgroundColor = colour("BackgroundColor");
    path = colour("Path");
    filter = colour("Filter");
    enableBackground = value(".EnableBackground") != 0.0f;
    backgroundDisplX = value(".BackgroundDispl.x");
    backgroundDisplY = value(".BackgroundDispl.y");
    // Integer settings are truncated toward zero, so 2.9 gives 2.
    tabShift = static_cast<int>(value(".TabShift"));
    fontScale = *tuning.GetValuePtrWithDefault(prefix + ".FontScale", 1.0f);
    posX = value(".Pos.x");
    posY = value(".Pos.y");
    showedParametersDispl = static_cast<int>(value(".ShowedParametersDispl"));
}
