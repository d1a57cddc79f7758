// Sound through Wine's DirectSound into the null ALSA device of the test
// session: buffers are created, played, stopped and streamed for real.
#include "Audio/HostSound.h"
#include "Audio/MusicPlayer.h"
#include "Audio/SoundDevice.h"
#include "Audio/SoundObject.h"
#include "DirectShowObject.h"
#include "DirectSoundStream.h"
#include "OggStream.h"

#include "SettingsTree/Node.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace
{
class DirectSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "SoundTestWindow";
        RegisterClassA(&windowClass);
        m_hWnd = CreateWindowA("SoundTestWindow", "sound", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        ASSERT_EQ(InitDirectSound(m_hWnd), S_OK);
    }
    void TearDown() override
    {
        ReleaseDirectSound();
        DestroyWindow(m_hWnd);
    }

    // Waits until the condition holds or the time is up; whether it held.
    template <class F>
    static bool WaitFor(F condition, DWORD milliseconds)
    {
        const DWORD start = GetTickCount();
        while (!condition())
        {
            if (GetTickCount() - start > milliseconds)
                return false;
            Sleep(20);
        }
        return true;
    }

    HWND m_hWnd = nullptr;
};
}

TEST_F(DirectSoundTest, InitLogsTheDeviceAndASecondInitStartsAfresh)
{
    EXPECT_NE(g_pDSListener, nullptr);
    LogCapture log;
    ASSERT_EQ(InitDirectSound(m_hWnd), S_OK);
    EXPECT_TRUE(log.Contains(" Sound device parameters:\n"));
    EXPECT_TRUE(log.Contains("  supports sample rates from "));
    EXPECT_EQ(SetDistanceFactor(0.4f), S_OK);
    EXPECT_FLOAT_EQ(GetDistanceFactor(), 0.4f);
    const D3DVECTOR zero = {}, front = {0, 0, 1}, top = {0, 1, 0};
    EXPECT_EQ(UpdateListener(zero, zero, front, top, 0.0f), S_OK);
}

TEST_F(DirectSoundTest, WaveSoundLoadsPlaysAndStops)
{
    SoundObject sound;
    ASSERT_EQ(sound.Load(0, "TestStereo.wav", SoundObject::READER_WAVE, false, false), S_OK);
    EXPECT_EQ(sound.GetName(), "TestStereo.wav");
    EXPECT_FLOAT_EQ(sound.GetDuration(), 1.0f);
    EXPECT_FALSE(sound.Is3D());
    ASSERT_EQ(sound.PlayBuffer(false), S_OK);
    EXPECT_TRUE(sound.IsPlaying());
    ASSERT_EQ(sound.Stop(), S_OK);
    EXPECT_FALSE(sound.IsPlaying());
}

TEST_F(DirectSoundTest, ThreeDimensionalOggSoundPlaysRepeatedly)
{
    SoundObject sound;
    ASSERT_EQ(sound.Load(0, "TestMono22k.ogg", SoundObject::READER_OGG, true, false), S_OK);
    ASSERT_TRUE(sound.Is3D());
    EXPECT_EQ(sound.SetObjectProperties(0.0f, 1000000.0f), S_OK);
    float minimum = 0.0f, maximum = 0.0f;
    sound.GetDistances(minimum, maximum);
    EXPECT_EQ(minimum, FLT_EPSILON);
    sound.SetPosition(1.0f, 2.0f, 3.0f);
    const D3DVECTOR position = sound.GetPosition();
    EXPECT_FLOAT_EQ(position.y, 2.0f);
    EXPECT_FLOAT_EQ(position.z, 3.0f);

    // Update starts the next play whenever one has ended: three starts in all.
    ASSERT_EQ(sound.PlayBufferRepeated(3), S_OK);
    int starts = 1;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 8000)
    {
        const bool before = sound.IsPlaying();
        sound.Update();
        const bool after = sound.IsPlaying();
        if (!before && after)
            ++starts;
        if (!after)
            break;
        Sleep(5);
    }
    EXPECT_EQ(starts, 3);
    EXPECT_FALSE(sound.IsPlaying());
}

TEST_F(DirectSoundTest, SoundFromAStreamShorterThanAnnouncedStillLoads)
{
    SoundObject sound;
    EXPECT_EQ(sound.Load(0, "sounds\\TestCorrupt.ogg", SoundObject::READER_OGG, false, false), S_OK);
    EXPECT_EQ(sound.PlayBuffer(false), S_OK);
}

TEST_F(DirectSoundTest, VolumeRangeAndMuteMemory)
{
    SoundObject sound;
    ASSERT_EQ(sound.Load(7, "", SoundObject::READER_WAVE, false, false), E_FAIL);
    ASSERT_EQ(sound.Load(0, "TestMono.wav", SoundObject::READER_WAVE, false, false), S_OK);
    sound.SetVolumeRange(0, 70);
    ASSERT_EQ(sound.SetVolume(50), S_OK);
    LONG volume = 0;
    sound.GetBuffer()->GetVolume(&volume);
    EXPECT_EQ(volume, -2280);
    sound.ToggleMute();
    EXPECT_EQ(sound.SetVolume(100), E_FAIL);
    sound.GetBuffer()->GetVolume(&volume);
    EXPECT_EQ(volume, DSBVOLUME_MIN);
    sound.ToggleMute();
    EXPECT_EQ(sound.GetVolume(), 70u);
}

TEST_F(DirectSoundTest, OggStreamPlaysToItsEndOnce)
{
    COggStream stream;
    ASSERT_TRUE(stream.Init());
    ASSERT_TRUE(stream.Open(0, "TestStereo.ogg"));
    EXPECT_EQ(stream.GetStream()->GetBufferSize(), 529200u);
    ASSERT_TRUE(stream.Play(false));
    EXPECT_TRUE(stream.IsPlaying());
    // 1.5 s of data and 0.1 s of silence, then the watcher and the thread end it.
    EXPECT_TRUE(WaitFor([&] { return !stream.IsPlaying(); }, 6000));
    EXPECT_EQ(stream.GetState(), 1);
}

TEST_F(DirectSoundTest, LowRateOggStreamIsRefilledAndEnds)
{
    COggStream stream;
    ASSERT_TRUE(stream.Init());
    ASSERT_TRUE(stream.Open(0, "TestLowRate.ogg"));
    EXPECT_EQ(stream.GetStream()->GetBufferSize(), 48000u);
    ASSERT_TRUE(stream.Play(false));
    // Four seconds through a ring of three: refilled on the way, then over
    // (a refill step larger than the ring would wait for space forever).
    EXPECT_TRUE(WaitFor([&] { return !stream.IsPlaying(); }, 10000));
    EXPECT_EQ(stream.GetState(), 1);
}

TEST_F(DirectSoundTest, LoopedOggStreamPlaysOnAcrossItsEnd)
{
    COggStream stream;
    ASSERT_TRUE(stream.Init());
    ASSERT_TRUE(stream.Open(0, "TestStereo.ogg"));
    ASSERT_TRUE(stream.Play(true));
    Sleep(3500);
    EXPECT_TRUE(stream.IsPlaying());
    EXPECT_EQ(stream.GetState(), 4);
    ASSERT_TRUE(stream.Stop());
    EXPECT_FALSE(stream.IsPlaying());
}

TEST_F(DirectSoundTest, MusicPlayerStreamsTheTrackAndStopsItWhenReleased)
{
    CMusicPlayer player;
    ASSERT_TRUE(player.AddTrack({"TestStereo.ogg", 0, CMusicPlayer::KIND_OGG_STREAM, 0, 70}));
    player.SetVolume(50);
    player.Play(true, false);
    EXPECT_TRUE(player.GetFirstTrack()->IsPlaying());
    EXPECT_EQ(player.GetFirstTrack()->GetVolume(), 35);
    EXPECT_NEAR(player.GetFirstTrack()->GetDuration(), 1.5f, 0.01f);

    // Past the end of the first pass the looped track plays on, and a stop of
    // the player leaves it playing: only releasing the track stops it.
    CMusicPlayer::TTrack* track = player.GetFirstTrack();
    Sleep(2000);
    EXPECT_TRUE(track->IsPlaying());
    player.Stop(false);
    EXPECT_TRUE(track->IsPlaying());
    track->Release();
    EXPECT_FALSE(track->IsPlaying());
    EXPECT_EQ(track->GetDuration(), 0.0f) << "the streamer is gone with it";
}

// A stream that announces more than its data holds stops after ten fills in
// a row have failed, instead of waiting for the rest for ever.
TEST_F(DirectSoundTest, OggStreamStopsAfterTenFailedFills)
{
    COggStream stream;
    ASSERT_TRUE(stream.Init());
    ASSERT_TRUE(stream.Open(0, "sounds\\TestLongerThanData.ogg"));
    LogCapture log;
    ASSERT_TRUE(stream.Play(false));
    EXPECT_TRUE(WaitFor([&] { return !stream.IsPlaying(); }, 10000));
    EXPECT_EQ(stream.GetState(), 1);
    EXPECT_TRUE(log.Contains("OggStream::Run NumFails >= 10\n"));
}

TEST_F(DirectSoundTest, HostLoadsSoundsAtTheUserVolume)
{
    Node settings;
    settings.Get("SoundsVolumePercentage") = NodeValue(80);
    CHostSound host(settings, "SoundTest");
    host.InitSound(m_hWnd, nullptr);
    ASSERT_TRUE(host.IsSoundReady());
    ASSERT_TRUE(host.IsMusicReady());
    SoundObject* sound = host.LoadSound("TestMono22k.ogg", true);
    ASSERT_NE(sound->GetBuffer(), nullptr);
    EXPECT_EQ(sound->GetVolume(), 80u);
    EXPECT_FALSE(sound->IsPlaying());
    host.LoadSound("TestMono.wav", false);
    host.SetSoundsVolume(50, false);
    EXPECT_EQ(sound->GetVolume(), 40u);
    settings.Get("SoundsVolumePercentage") = NodeValue(75);
    host.SetSoundsVolume(50, true);
    EXPECT_EQ(sound->GetVolume(), 37u);
    EXPECT_EQ(host.GetSounds()[1]->GetVolume(), 40u);
}

// Counts the progress steps a load reports.
struct CStepCounter : SoundObject::CLoadingProgressHandler
{
    int OnLoadingProgress(int, int) override { return ++nSteps, 0; }
    unsigned nSteps = 0;
};

TEST_F(DirectSoundTest, TheHostCountsTheLoadingStepsASoundWillReport)
{
    Node settings;
    CHostSound host(settings, "SoundTest");
    host.InitSound(m_hWnd, nullptr);
    ASSERT_TRUE(host.IsSoundReady());
    CStepCounter counter;
    SoundObject::SetLoadingProgressHandler(&counter);
    for (const char* pszName : {"TestMono.wav", "TestStereo.wav", "TestMono22k.ogg", "TestStereo.ogg", "Missing.ogg"})
    {
        counter.nSteps = 0;
        const unsigned nCounted = CHostSound::CountLoadingSteps(pszName);
        host.LoadSound(pszName, false);
        EXPECT_EQ(nCounted, counter.nSteps) << pszName;
        EXPECT_EQ(nCounted > 0, std::string(pszName) != "Missing.ogg") << pszName;
    }
    SoundObject::SetLoadingProgressHandler(nullptr);
}

TEST_F(DirectSoundTest, DirectShowTrackPlaysToItsEndOnce)
{
    DirectShowObject track;
    ASSERT_TRUE(track.Init());
    ASSERT_TRUE(track.Open("sounds\\TestStereo.wav"));
    EXPECT_NEAR(track.GetDuration(), 1.0f, 0.01f);
    EXPECT_TRUE(track.Stop()) << "a stopped track stops at once";
    ASSERT_TRUE(track.Play(false));
    EXPECT_TRUE(track.IsPlaying());
    EXPECT_TRUE(WaitFor([&] { return !track.IsPlaying(); }, 6000));
    EXPECT_FLOAT_EQ(track.GetPosition(), 0.0f);
}

TEST_F(DirectSoundTest, LoopedDirectShowTrackRewindsAtItsEnd)
{
    DirectShowObject track;
    ASSERT_TRUE(track.Init());
    ASSERT_TRUE(track.Open("sounds\\TestStereo.wav"));
    ASSERT_TRUE(track.Play(true));
    // Past the end of the first pass the track is playing its second.
    Sleep(1500);
    EXPECT_TRUE(track.IsPlaying());
    EXPECT_LT(track.GetPosition(), 1.0f);
    EXPECT_TRUE(track.Stop());
    EXPECT_FALSE(track.IsPlaying());
}

// A Play on a playing track starts it afresh; every later end is still seen,
// so a playlist waiting for the track goes on each time.
TEST_F(DirectSoundTest, DirectShowTrackPlayedAgainReportsEveryEnd)
{
    for (const bool bFirstLooped : {false, true})
    {
        DirectShowObject track;
        ASSERT_TRUE(track.Init());
        ASSERT_TRUE(track.Open("sounds\\TestStereo.wav"));
        ASSERT_TRUE(track.Play(bFirstLooped));
        // By now the worker waits for the end of the track.
        Sleep(300);
        ASSERT_TRUE(track.Play(false)) << bFirstLooped;
        EXPECT_TRUE(WaitFor([&] { return !track.IsPlaying(); }, 6000)) << bFirstLooped;
        for (int nPass = 1; nPass <= 2; ++nPass)
        {
            ASSERT_TRUE(track.Play(false));
            EXPECT_TRUE(WaitFor([&] { return !track.IsPlaying(); }, 6000)) << bFirstLooped << " pass " << nPass;
        }
    }
}

// With the monitors off the host holds every playing sound and stream where
// it is and closes the sound device; they play on from there afterwards with
// their samples and settings, and a silent sound stays silent.
TEST_F(DirectSoundTest, HeldSoundsAndStreamsStopWhereTheyAreAndPlayOn)
{
    Node settings;
    CHostSound host(settings, "SoundTest");
    host.InitSound(m_hWnd, nullptr);
    ASSERT_TRUE(host.IsSoundReady());
    SoundObject looped, silent;
    // A 3D sound reports its play position.
    ASSERT_EQ(looped.Load(0, "TestMono22k.ogg", SoundObject::READER_OGG, true, false), S_OK);
    ASSERT_EQ(silent.Load(0, "TestStereo.wav", SoundObject::READER_WAVE, false, false), S_OK);
    ASSERT_EQ(looped.SetVolume(60), S_OK);
    looped.SetPosition(1.0f, 2.0f, 3.0f);
    CMusicPlayer& player = *host.GetMusicPlayer();
    ASSERT_TRUE(player.AddTrack({"TestStereo.ogg", 0, CMusicPlayer::KIND_OGG_STREAM, 0, 70}));
    player.Play(true, false);
    CMusicPlayer::TTrack* track = player.GetFirstTrack();
    DirectSoundStream* ring = track->GetStreamer()->GetStream();
    ASSERT_EQ(looped.PlayBuffer(true), S_OK);
    ASSERT_TRUE(WaitFor([&looped] { return looped.GetPlayPosition() > 0.05f; }, 2000));

    const auto samples = [](IDirectSoundBuffer* pBuffer) {
        std::vector<BYTE> bytes;
        void* p = nullptr;
        DWORD n = 0;
        if (pBuffer && SUCCEEDED(pBuffer->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER)))
        {
            bytes.assign(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + n);
            pBuffer->Unlock(p, n, nullptr, 0);
        }
        return bytes;
    };
    const std::vector<BYTE> loopedSamples = samples(looped.GetBuffer());
    const std::vector<BYTE> silentSamples = samples(silent.GetBuffer());
    ASSERT_FALSE(loopedSamples.empty());

    SoundObject::HoldAll();
    player.Hold(true);
    EXPECT_FALSE(looped.IsPlaying());
    EXPECT_FALSE(track->IsPlaying());
    const float held = looped.GetPlayPosition();
    EXPECT_GT(held, 0.0f) << "held where it was, not rewound";
    Sleep(200);
    EXPECT_EQ(looped.GetPlayPosition(), held);
    // The stream keeps what it has decoded ahead.
    EXPECT_GT(ring->GetTotalWritten(), 0u);
    const DWORD ringFree = ring->GetAvailableSize();
    EXPECT_LT(ringFree, ring->GetBufferSize());

    // Wine reports a 3D buffer's volume with its distance attenuation.
    const unsigned heldVolume = looped.GetVolume();
    host.Hold(true);
    EXPECT_EQ(GetDirectSound(), nullptr) << "no mixer runs while held";
    EXPECT_EQ(looped.GetBuffer(), nullptr);
    Sleep(200);

    host.Hold(false);
    ASSERT_NE(GetDirectSound(), nullptr);
    EXPECT_TRUE(looped.IsPlaying());
    EXPECT_TRUE(track->IsPlaying());
    EXPECT_FALSE(silent.IsPlaying());
    const float resumed = looped.GetPlayPosition();
    EXPECT_GE(resumed, held);
    EXPECT_LT(resumed, held + 0.15f) << "plays on from where it was held";
    // The ring plays on with what it held: at most a few milliseconds of it are free again.
    EXPECT_LT(ring->GetAvailableSize(), ringFree + ring->GetBufferSize() / 20);
    EXPECT_EQ(looped.GetVolume(), heldVolume);
    EXPECT_FLOAT_EQ(looped.GetPosition().z, 3.0f);
    EXPECT_TRUE(looped.Is3D());
    EXPECT_EQ(samples(looped.GetBuffer()), loopedSamples);
    EXPECT_EQ(samples(silent.GetBuffer()), silentSamples);
    // Still looped: it plays on past its end.
    Sleep(static_cast<DWORD>(looped.GetDuration() * 1000.0f) + 200);
    EXPECT_TRUE(looped.IsPlaying());
    EXPECT_TRUE(track->IsPlaying());
    track->Release();
}

// A 3D sound silenced and far away, as a velunar's call is while the
// monitors are off: Wine reports its volume with the distance's attenuation,
// below the range a buffer takes. Closing and reopening the device keeps
// the sound's own volume and writes no failure line.
TEST_F(DirectSoundTest, AFarSilencedSoundComesBackSilentWithoutFailureLines)
{
    Node settings;
    CHostSound host(settings, "SoundTest");
    host.InitSound(m_hWnd, nullptr);
    ASSERT_TRUE(host.IsSoundReady());
    SoundObject call;
    ASSERT_EQ(call.Load(0, "TestMono22k.ogg", SoundObject::READER_OGG, true, false), S_OK);
    ASSERT_EQ(call.SetVolume(0), S_OK);
    call.SetPosition(0.0f, 0.0f, 5000.0f);
    LONG reported = 0;
    call.GetBuffer()->GetVolume(&reported);
    ASSERT_LT(reported, DSBVOLUME_MIN) << "the case needs a volume below the range";

    LogCapture log;
    host.Hold(true);
    host.Hold(false);
    ASSERT_NE(call.GetBuffer(), nullptr);
    EXPECT_EQ(call.GetVolume(), 0u);
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("error"), std::string::npos) << line;
}
