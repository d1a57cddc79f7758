#include "BitBltRenderer.h"

#include "StandInDesktop.h"
#include "TestSupport/GdiObjects.h"
#include "TestSupport/OwnDesktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

namespace
{
// A frame of one colour, or of one colour above its middle row and another
// from there down; X8R8G8B8 rows with 16 bytes of padding.
struct TSolidFrame
{
    TSolidFrame(int nWidth, int nHeight, uint32_t pixel) : TSolidFrame(nWidth, nHeight, pixel, pixel) {}
    TSolidFrame(int nWidth, int nHeight, uint32_t upper, uint32_t lower) : nPitch(nWidth * 4 + 16)
    {
        bytes.assign(static_cast<size_t>(nPitch) * nHeight, 0xFF);
        for (int y = 0; y < nHeight; ++y)
        {
            for (int x = 0; x < nWidth; ++x)
                reinterpret_cast<uint32_t*>(bytes.data() + y * nPitch)[x] = y < nHeight / 2 ? upper : lower;
        }
    }
    std::vector<uint8_t> bytes;
    int nPitch;
};

COLORREF Shown(uint32_t pixel)
{
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// The stand-in desktop on a thread of its own, as the shell's windows are in
// the shell's process; that thread can be made to stop answering.
class CDesktopThread
{
public:
    CDesktopThread()
    {
        m_hWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        // A new thread starts on the process's desktop, not its creator's.
        HDESK hDesktop = GetThreadDesktop(GetCurrentThreadId());
        m_Thread = std::thread([this, hDesktop] {
            SetThreadDesktop(hDesktop);
            Run();
        });
        while (!m_bReady)
            Sleep(1);
    }
    ~CDesktopThread()
    {
        SetEvent(m_hWake);
        PostThreadMessageA(m_nThreadId, WM_QUIT, 0, 0);
        m_Thread.join();
        CloseHandle(m_hWake);
    }
    CDesktopThread(const CDesktopThread&) = delete;
    CDesktopThread& operator=(const CDesktopThread&) = delete;

    bool IsTheDesktop() const { return m_bTheDesktop; }
    // Stops answering for a minute at most, until Wake.
    void Hang()
    {
        PostThreadMessageA(m_nThreadId, WM_APP, 0, 0);
        while (!m_bHanging)
            Sleep(1);
    }
    void Wake() { SetEvent(m_hWake); }
    bool IsHanging() const { return m_bHanging; }

private:
    void Run()
    {
        CStandInDesktop desktop;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
        m_nThreadId = GetCurrentThreadId();
        m_bTheDesktop = desktop.IsTheDesktop();
        m_bReady = true;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        {
            if (msg.message == WM_APP)
            {
                m_bHanging = true;
                WaitForSingleObject(m_hWake, 60000);
                m_bHanging = false;
            }
            DispatchMessageA(&msg);
        }
    }

    std::thread m_Thread;
    HANDLE m_hWake = nullptr;
    std::atomic<DWORD> m_nThreadId{0};
    std::atomic<bool> m_bReady{false};
    std::atomic<bool> m_bTheDesktop{false};
    std::atomic<bool> m_bHanging{false};
};
}

// Each case runs on a desktop of its own (TestSupport/OwnDesktop.h), where the
// presenter's search meets the stand-in's windows only, whatever shells other
// programs run beside it: no case has to step aside.
TEST(BitBltRenderer, TheIconsLieOverTheFrame)
{
    ASSERT_TRUE(RunOnOwnDesktop([] {
        CStandInDesktop desktop;
        ASSERT_TRUE(desktop.IsTheDesktop());
        BitBltRenderer renderer;
        ASSERT_EQ(renderer.Init(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT), S_OK);
        EXPECT_TRUE(renderer.IsInitialized());
        EXPECT_EQ(renderer.GetIconView(), desktop.GetIconView());

        for (uint32_t pixel : {0x00336699u, 0x00C08040u})
        {
            TSolidFrame frame(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT, pixel);
            EXPECT_EQ(renderer.PresentFrame(frame.bytes.data(), frame.nPitch), S_OK);
            const COLORREF shown = Shown(pixel);
            EXPECT_EQ(desktop.Pixel(15, 15), RGB(255, 255, 255)) << "the icon";
            for (const POINT& point : {POINT{0, 0}, POINT{30, 30}, POINT{63, 47}, POINT{9, 15}, POINT{20, 15}})
                EXPECT_EQ(desktop.Pixel(point.x, point.y), shown) << point.x << "," << point.y;
        }

        renderer.ReleaseAll();
        EXPECT_FALSE(renderer.IsInitialized());
        EXPECT_EQ(renderer.GetIconView(), nullptr);
        TSolidFrame frame(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT, 0);
        EXPECT_EQ(renderer.PresentFrame(frame.bytes.data(), frame.nPitch), E_FAIL);
    }));
}

TEST(BitBltRenderer, NeedsAnIconViewThatHoldsTheFrame)
{
    ASSERT_TRUE(RunOnOwnDesktop([] {
        BitBltRenderer renderer;
        {
            CStandInDesktop desktop;
            ASSERT_TRUE(desktop.IsTheDesktop());
            EXPECT_EQ(renderer.Init(CStandInDesktop::WIDTH + 1, CStandInDesktop::HEIGHT), E_FAIL) << "too wide";
            EXPECT_EQ(renderer.Init(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT + 1), E_FAIL) << "too tall";
            EXPECT_EQ(renderer.GetIconView(), nullptr) << "nothing kept";
            EXPECT_FALSE(renderer.IsInitialized());
        }
        ASSERT_EQ(FindWindowA("Progman", nullptr), nullptr);
        EXPECT_EQ(renderer.Init(16, 16), E_FAIL) << "no desktop";
    }));
}

// Each part released on its own leaves a presenter that refuses frames
// instead of drawing from what is gone; made again, the parts follow the
// icon view.
TEST(BitBltRenderer, APresenterMissingAPartShowsNoFrame)
{
    ASSERT_TRUE(RunOnOwnDesktop([] {
        CStandInDesktop desktop;
        ASSERT_TRUE(desktop.IsTheDesktop());
        const struct
        {
            const char* name;
            void (BitBltRenderer::*release)();
        } cases[] = {
            {"ReleaseFrameDIB", &BitBltRenderer::ReleaseFrameDIB},
            {"ReleaseCaptureDCs", &BitBltRenderer::ReleaseCaptureDCs},
            {"ReleaseAll", &BitBltRenderer::ReleaseAll},
        };
        TSolidFrame frame(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT, 0x00336699u);
        for (const auto& c : cases)
        {
            BitBltRenderer renderer;
            ASSERT_EQ(renderer.Init(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT), S_OK) << c.name;
            (renderer.*c.release)();
            EXPECT_FALSE(renderer.IsInitialized()) << c.name;
            EXPECT_EQ(renderer.PresentFrame(frame.bytes.data(), frame.nPitch), E_FAIL) << c.name;
        }

        BitBltRenderer renderer;
        EXPECT_EQ(renderer.CreateFrameDIB(), E_FAIL) << "no frame size before Init";
        EXPECT_EQ(renderer.CreateCaptureDCs(), S_OK);
        EXPECT_EQ(renderer.GetIconView(), desktop.GetIconView());
        renderer.ReleaseCaptureDCs();
        EXPECT_EQ(renderer.GetIconView(), nullptr);
    }));
}

// The frame's first row is the view's top row: the world stands upright.
TEST(BitBltRenderer, TheFrameStandsUprightBehindTheIcons)
{
    ASSERT_TRUE(RunOnOwnDesktop([] {
        CStandInDesktop desktop;
        ASSERT_TRUE(desktop.IsTheDesktop());
        BitBltRenderer renderer;
        ASSERT_EQ(renderer.Init(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT), S_OK);
        const uint32_t kSky = 0x0080C0F0u, kSand = 0x00C0A060u;
        TSolidFrame frame(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT, kSky, kSand);
        ASSERT_EQ(renderer.PresentFrame(frame.bytes.data(), frame.nPitch), S_OK);
        EXPECT_EQ(desktop.Pixel(40, 2), Shown(kSky));
        EXPECT_EQ(desktop.Pixel(40, CStandInDesktop::HEIGHT - 3), Shown(kSand));
    }));
}

// The shell's windows go when it ends or restarts: a presenter holding the
// old view answers a failure instead of drawing into what is gone.
TEST(BitBltRenderer, AViewThatIsGoneShowsNoFrame)
{
    ASSERT_TRUE(RunOnOwnDesktop([] {
        BitBltRenderer renderer;
        {
            CStandInDesktop desktop;
            ASSERT_TRUE(desktop.IsTheDesktop());
            ASSERT_EQ(renderer.Init(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT), S_OK);
        }
        TSolidFrame frame(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT, 0x00336699u);
        EXPECT_TRUE(FAILED(renderer.PresentFrame(frame.bytes.data(), frame.nPitch)));
    }));
}

// A hung shell does not answer the capture: the frame fails after the
// capture's time-out while the shell still hangs, the next ones fail at once,
// and once it answers again the frames show.
TEST(BitBltRenderer, AHungViewCostsFramesNotTheProgram)
{
    ASSERT_TRUE(RunOnOwnDesktop([] {
        CDesktopThread desktop;
        ASSERT_TRUE(desktop.IsTheDesktop());
        BitBltRenderer renderer;
        ASSERT_EQ(renderer.Init(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT), S_OK);
        TSolidFrame frame(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT, 0x00336699u);
        ASSERT_EQ(renderer.PresentFrame(frame.bytes.data(), frame.nPitch), S_OK);

        desktop.Hang();
        for (const char* pszFrame : {"first frame", "next frame"})
        {
            EXPECT_EQ(renderer.PresentFrame(frame.bytes.data(), frame.nPitch), HRESULT_FROM_WIN32(ERROR_TIMEOUT))
                << pszFrame;
            EXPECT_TRUE(desktop.IsHanging()) << pszFrame;
        }
        desktop.Wake();
        HRESULT hr = E_FAIL;
        for (int i = 0; i < 100 && hr != S_OK; ++i)
        {
            Sleep(10);
            hr = renderer.PresentFrame(frame.bytes.data(), frame.nPitch);
        }
        EXPECT_EQ(hr, S_OK);
    }));
}

namespace
{
BOOL WINAPI FailingPrintWindow(HWND, HDC, UINT)
{
    return FALSE;
}
}

// A capture of the icon view that failed is no capture: the frame is not put
// up without its icons, and the present fails.
TEST(BitBltRenderer, AFailedCaptureShowsNoFrame)
{
    ASSERT_TRUE(RunOnOwnDesktop([] {
        CStandInDesktop desktop;
        ASSERT_TRUE(desktop.IsTheDesktop());
        BitBltRenderer renderer(FailingPrintWindow);
        ASSERT_EQ(renderer.Init(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT), S_OK);
        TSolidFrame frame(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT, 0x00336699u);
        EXPECT_EQ(renderer.PresentFrame(frame.bytes.data(), frame.nPitch), E_FAIL);
        EXPECT_EQ(desktop.Pixel(30, 30), DesktopRenderer::kKeyColor);
        EXPECT_EQ(desktop.Pixel(15, 15), RGB(255, 255, 255)) << "the icon";
    }));
}

// Made again on a live presenter, the parts replace the ones before, and
// the presenter goes on showing frames.
TEST(BitBltRenderer, PartsMadeAgainReplaceTheirGdiObjects)
{
    ASSERT_TRUE(RunOnOwnDesktop([] {
        CStandInDesktop desktop;
        ASSERT_TRUE(desktop.IsTheDesktop());
        BitBltRenderer renderer;
        ASSERT_EQ(renderer.Init(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT), S_OK);
        const size_t nObjects = CountGdiObjects();
        ASSERT_GT(nObjects, 0u) << "no count of GDI objects here";
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(renderer.CreateCaptureDCs(), S_OK);
            EXPECT_EQ(renderer.CreateFrameDIB(), S_OK);
        }
        EXPECT_EQ(CountGdiObjects(), nObjects);
        TSolidFrame frame(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT, 0x00336699u);
        EXPECT_EQ(renderer.PresentFrame(frame.bytes.data(), frame.nPitch), S_OK);
        EXPECT_EQ(desktop.Pixel(40, 40), Shown(0x00336699u));
    }));
}
