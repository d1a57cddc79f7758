#pragma once
// One line of the on-screen tuning editor: runs of text placed one after
// the other from the line's start, and background boxes under them.

#include "Tuning/TuningControl.h"

class TuningControl::CEditorLine
{
public:
    // The line n of the visible lines at the given depth.
    CEditorLine(const TDrawContext& context, int line, int depth);

    // Whether the line lies within the shown distance of the selected one.
    bool IsShown() const { return m_bShown; }
    // Queues the text at the current end; returns its width.
    int Add(const std::string& text, const TColor& colour);
    int GetStart() const { return m_nStart; }
    int GetEnd() const { return m_nEnd; }
    // The background box from x to the end of what was added so far (when
    // backgrounds are on).
    void DrawBox(int fromX) const;

private:
    const TDrawContext& m_Context;
    bool m_bShown;
    int m_nStart;
    int m_nEnd;
    int m_nTop;
};
