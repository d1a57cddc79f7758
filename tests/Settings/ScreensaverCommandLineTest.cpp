/*
 * A table test of ParseScreensaverCommandLine. A switch letter in either case, after / or -, picks
 * the mode. A window number may follow after a space or a colon, and it is kept only for the
 * preview, settings and change-password modes. A line with no switch sign means settings, an
 * unknown letter means run, and characters inside a quoted program path are never taken as a
 * switch.
 */
#include "Settings/ScreensaverCommandLine.h"

#include <gtest/gtest.h>

TEST(ScreensaverCommandLine, ModesAndWindows)
{
    struct Case
    {
        const char* line;
        ScreensaverMode mode;
        UINT hWnd;
    };
    // Note "/S 77": in run mode the number is dropped and the window stays 0.
    const Case cases[] = {
        {"saver.scr /p 12345", ModePreview, 12345},
        {"saver.scr /P:12345", ModePreview, 12345},
        {"saver.scr -p 12345", ModePreview, 12345},
        {"saver.scr /c:4321", ModeSettings, 4321},
        {"saver.scr /c", ModeSettings, 0},
        {"saver.scr", ModeSettings, 0},
        {"saver.scr ", ModeSettings, 0},
        {"saver.scr nothing", ModeSettings, 0},
        {"saver.scr /s", ModeRun, 0},
        {"saver.scr /S 77", ModeRun, 0},
        {"saver.scr /x", ModeRun, 0},
        {"saver.scr /t", ModeTest, 0},
        {"saver.scr /a 55", ModeChangePassword, 55},
        // The switch sign inside a quoted program path is not a switch.
        {"\"C:\\My Apps\\a-b\\Velunars 3D Screensaver.scr\" /s", ModeRun, 0},
        {"\"C:\\My Apps\\a-b\\Velunars 3D Screensaver.scr\"", ModeSettings, 0},
        {"C:\\Saver\\saver.scr /p", ModePreview, 0},
    };
    for (const Case& c : cases)
    {
        const ScreensaverCommandLine parsed = ParseScreensaverCommandLine(c.line);
        EXPECT_EQ(parsed.mode, c.mode) << c.line;
        // The line itself is streamed after each failure so that the failing row can be found.
        EXPECT_EQ(parsed.hWnd, c.hWnd) << c.line;
    }
}
