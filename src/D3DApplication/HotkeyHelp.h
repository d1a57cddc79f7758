#pragma once
// The F1 hotkey help: one row per hotkey (key name and help text) on the
// on-screen message list, each row starting 0.1 s after the one above and
// ending 0.15 s before it. A second F1 while every row is fully shown moves
// the help on to its own fade-out; a new show is possible once the help's
// clock passed 7 s. Main thread only.

#include "Platform/LocalTimer.h"

#include <d3dx9math.h>

#include <string>
#include <utility>
#include <vector>

class OnScreenMessageList;

class CHotkeyHelp
{
public:
    typedef std::vector<std::pair<std::string, std::string>> TRows;

    struct TLayout
    {
        float x0, x1, y, fStep;
        D3DXCOLOR colour;
        float fScale;
    };

    explicit CHotkeyHelp(CTimer* pSource);

    // Shows, hides or does nothing, as the help's timeline allows.
    void Toggle(OnScreenMessageList& list, const TRows& rows, const TLayout& layout);

    float GetTime() { return static_cast<float>(m_Timer.GetTime()); }

private:
    static constexpr float kShowTime = 7.0f;

    CLocalTimer m_Timer;
    bool m_bFirst = true;
    float m_fTotal = kShowTime;
    float m_fStagger = 0.0f;
};
