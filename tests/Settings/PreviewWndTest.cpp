/*
 * Checks that RunPreview puts its window as a child that fills the given parent, loads a picture
 * sized to that client area, and returns once the parent is destroyed. A thread timer armed before
 * the blocking RunPreview call fires inside the preview's message loop. Inspect records what it
 * sees in the globals and then destroys the parent, which ends the loop, so the assertions
 * afterwards read only state saved before teardown.
 */
#include "PreviewWnd.h"

#include <gtest/gtest.h>

namespace
{
HWND g_hParent = nullptr;
RECT g_PreviewRect = {};
bool g_bChild = false;

LRESULT CALLBACK ParentProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// Inside the preview's loop: looks at the preview, then closes the "system
// dialog" that holds it.
void CALLBACK Inspect(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    HWND hPreview = GetPreviewWnd().m_hWnd;
    g_bChild = hPreview && GetParent(hPreview) == g_hParent && (GetWindowLongA(hPreview, GWL_STYLE) & WS_CHILD);
    GetClientRect(hPreview, &g_PreviewRect);
    // Without this the preview's loop would never end and the test would hang inside RunPreview.
    DestroyWindow(g_hParent);
}
}

TEST(PreviewWnd, DrawsThePictureInsideTheGivenWindowUntilItGoes)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ParentProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "VelunarsTestPreviewParent";
    RegisterClassA(&windowClass);
    g_hParent = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 152, 112, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(g_hParent, nullptr);
    RECT parentClient = {};
    GetClientRect(g_hParent, &parentClient);

    SetTimer(nullptr, 0, 100, Inspect);
    RunPreview(g_hParent);

    EXPECT_TRUE(g_bChild);
    EXPECT_EQ(g_PreviewRect.right, parentClient.right);
    EXPECT_EQ(g_PreviewRect.bottom, parentClient.bottom);
    const CPreviewWnd& preview = GetPreviewWnd();
    ASSERT_NE(preview.m_pPicture, nullptr);
    // 152 x 112 pixels at 96 dpi, in hundredths of a millimetre.
    EXPECT_NEAR(preview.m_cxHimetric, 152 * 2540 / 96, 30);
    EXPECT_NEAR(preview.m_cyHimetric, 112 * 2540 / 96, 30);
    // The handle is cleared once the parent goes, while the picture checked above stays loaded.
    EXPECT_EQ(preview.m_hWnd, nullptr);
}
