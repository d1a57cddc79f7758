/*
 * Shows the help as staggered rows on the shared message list, or shortens a help already on
 * screen, going by the help's own clock and the list's fade times. The first call always shows.
 */
#include "HotkeyHelp.h"

#include "OnScreenMessageList.h"

CHotkeyHelp::CHotkeyHelp(CTimer* pSource) : m_Timer(1.0f, 0.0f, pSource)
{
}

void CHotkeyHelp::Toggle(OnScreenMessageList& list, const TRows& rows, const TLayout& layout)
{
    float t = GetTime();
    float fi = list.m_fFadeInTime;
    float fo = list.m_fFadeOutTime;
    // A new show. Rows with an empty key or text are skipped, and each kept row starts 0.1 s later
    // and lasts 0.25 s less. With three rows the delays are 0, 0.1 and 0.2 s, the durations 7,
    // 6.75 and 6.5 s, and m_fTotal ends at 6.25.
    if (m_bFirst || t > kShowTime)
    {
        m_bFirst = false;
        float delay = 0.0f;
        float duration = kShowTime;
        float y = layout.y;
        for (const auto& row : rows)
        {
            if (row.first.empty() || row.second.empty())
                continue;
            list.AddMessage(row.first, layout.x0, y, layout.colour, layout.fScale, delay, duration);
            list.AddMessage(row.second, layout.x1, y, layout.colour, layout.fScale, delay, duration);
            delay += 0.1f;
            y += layout.fStep;
            duration -= 0.25f;
        }
        m_fStagger = delay;
        m_fTotal = duration;
        m_Timer.Reset(0.0f);
    }
    else if (fi + m_fStagger < t && t < m_fTotal + m_fStagger - fo)
    {
        // Jump to the point where the bottom row starts fading out; the rows then go from the bottom up.
        float d = m_fTotal - (t - (fi + m_fStagger)) - fo;
        // Moving every message's start back by d moves all rows along their timelines. The help's
        // clock moves forward by the same d, so a later Toggle sees the new point in the timeline.
        for (OnScreenMessageList::TMessage& message : list.GetMessages())
            message.fStartTime -= d;
        m_Timer.Reset(t + d);
    }
}
