/*
 * Lays out one editor line. The constructor fixes the line's top from its distance to the selected
 * line and its indent from the depth. Add places each text run at the current end and moves the
 * end by the width the sink reports. DrawBox covers only what was added before it is called, so it
 * has to follow the Adds it should sit under.
 */
#include "TuningEditorLine.h"

#include <cstdlib>

TuningControl::CEditorLine::CEditorLine(const TDrawContext& context, int line, int depth) : m_Context(context)
{
    const TDrawOptions& o = context.options;
    const int offset = line - context.selectedLine;
    // The selected line has offset 0. Lines farther away than showedParametersDispl in either
    // direction are marked not shown.
    m_bShown = std::abs(offset) <= o.showedParametersDispl;
    m_nStart = static_cast<int>(o.posX + o.tabShift * depth);
    m_nEnd = m_nStart;
    // For example, with line height 20, offset -2 and scale 1.5 the top is posY - 60, so lines
    // above the selection move up.
    m_nTop = static_cast<int>(o.posY + context.sink.GetLineHeight() * offset * o.fontScale);
}

int TuningControl::CEditorLine::Add(const std::string& text, const TColor& colour)
{
    const int width = m_Context.sink.AddText(text, static_cast<float>(m_nEnd), static_cast<float>(m_nTop), colour,
                                             m_Context.options.fontScale);
    m_nEnd += width;
    return width;
}

void TuningControl::CEditorLine::DrawBox(int fromX) const
{
    const TDrawOptions& o = m_Context.options;
    if (!o.enableBackground)
        return;
    const float height = m_Context.sink.GetLineHeight() * o.fontScale;
    m_Context.sink.DrawRect(static_cast<int>(fromX - o.backgroundDisplX), static_cast<int>(m_nTop - o.backgroundDisplY),
                            static_cast<int>(m_nEnd + o.backgroundDisplX),
                            static_cast<int>(m_nTop + height + o.backgroundDisplY), o.backgroundColor);
}
