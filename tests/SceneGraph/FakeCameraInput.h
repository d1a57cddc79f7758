/*
 * Stands in for the camera's input source. The test presses keys, places the cursor, sets the
 * window rectangle and adds to the mouse totals. The camera reads these back through the
 * ICameraInput calls, and each cursor move, show or hide, and poll is recorded for the test to
 * check.
 */
#pragma once
// Keys, cursor, window and mouse totals set by the test, and what the
// camera did with the cursor.

#include "CameraInput.h"

#include <set>
#include <vector>

class CFakeCameraInput : public ICameraInput
{
public:
    SHORT GetKeyState(int nKey) override
    {
        // The high bit marks a held key. The low bit is the caps-lock toggle, and it is set only
        // when VK_CAPITAL is asked for.
        SHORT state = m_Down.count(nKey) ? static_cast<SHORT>(0x8000) : 0;
        if (nKey == VK_CAPITAL && m_bCapsLock)
            state |= 1;
        return state;
    }
    bool GetCursorPos(POINT* pPoint) override
    {
        *pPoint = m_Cursor;
        return true;
    }
    void SetCursorPos(int x, int y) override
    {
        m_Cursor = {x, y};
        m_CursorMoves.push_back(m_Cursor);
    }
    void ShowCursor(bool bShow) override { m_Shows.push_back(bShow); }
    bool GetWindowRect(HWND, RECT* pRect) override
    {
        // Clearing m_bWindowReadable makes the call fail and leaves *pRect as the caller passed
        // it.
        if (!m_bWindowReadable)
            return false;
        *pRect = m_Window;
        return true;
    }
    const int* PollMouse() override
    {
        ++m_nPolls;
        return m_Totals;
    }

    void Press(int nKey) { m_Down.insert(nKey); }
    void Release(int nKey) { m_Down.erase(nKey); }
    void ReleaseAll() { m_Down.clear(); }
    void MoveMouse(int dx, int dy, int wheel = 0)
    {
        m_Totals[0] += dx;
        m_Totals[1] += dy;
        m_Totals[2] += wheel;
    }

    std::set<int> m_Down;
    bool m_bCapsLock = false;
    POINT m_Cursor = {100, 100};
    RECT m_Window = {0, 0, 640, 480};
    bool m_bWindowReadable = true;
    // These are running sums, not deltas per poll: MoveMouse only adds, PollMouse hands back this
    // same array, and nothing resets it. The fourth slot is never changed here.
    int m_Totals[4] = {0, 0, 0, 0};
    int m_nPolls = 0;
    std::vector<POINT> m_CursorMoves;
    std::vector<bool> m_Shows;
};
