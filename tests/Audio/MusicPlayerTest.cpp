/*
 * Drives CMusicPlayer against a library double that is copied next to the executable as bass.dll,
 * with a timer that only moves when a test sets it. The tests cover the player's command states:
 * playlist order and wrap-around, looped play, mapping a percent onto a track's volume range,
 * timed fades, urgent commands, giving up when no track plays, and mute. The double's exports
 * report plays, flags and global volume, and they can mark a track inactive or make play calls
 * fail. The last test runs without the copied library and checks the fallback path.
 */
#include "Audio/MusicPlayer.h"

#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Time moved by hand.
class ManualTimer : public CTimer
{
public:
    double GetTime() override { return m_Time; }
    double m_Time = 0.0;
};

// Puts the library double beside the program as "bass.dll" while it lives.
class BassBesideProgram
{
public:
    // The module path of the executable (nullptr module) is cut after its last backslash, which
    // keeps the separator for the joins below. CopyFileA with FALSE overwrites a copy left over
    // from an earlier run.
    BassBesideProgram()
    {
        char path[MAX_PATH];
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string folder(path);
        folder.resize(folder.find_last_of('\\') + 1);
        m_Path = folder + "bass.dll";
        CopyFileA((folder + "BassDouble.dll").c_str(), m_Path.c_str(), FALSE);
    }
    ~BassBesideProgram() { DeleteFileA(m_Path.c_str()); }

private:
    std::string m_Path;
};

class MusicPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The player is created only after the fixture members exist, so m_Bass has already placed
        // bass.dll. TearDown deletes the player before m_Bass removes the file.
        m_pPlayer = new CMusicPlayer(&m_Timer);
        ASSERT_TRUE(m_pPlayer->UsesBass());
        // Clears the double's counters and settings so that tests do not see each other's plays.
        Control("BassDouble_Reset")();
    }
    void TearDown() override { delete m_pPlayer; }

    template <class F = void (*)()>
    F Control(const char* name)
    {
        // Looks up an export of the module the player loaded and casts it to F. The default F
        // suits exports that take and return nothing.
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_pPlayer->GetBassModule(), name)));
    }
    // Tracks are named Track0.mp3, Track1.mp3 and so on. minVolume and maxVolume give the range a
    // volume percent is mapped onto.
    void AddTracks(int count, int minVolume = 0, int maxVolume = 100)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(m_pPlayer->AddTrack({"Track" + std::to_string(i) + ".mp3", 0, 2, minVolume, maxVolume}));
    }
    // Bass handles are 1, 2, ... in the order the tracks were added.
    int Plays(DWORD handle) { return Control<int (*)(DWORD)>("BassDouble_GetPlays")(handle); }
    void SetActive(DWORD handle, DWORD active)
    {
        Control<void (*)(DWORD, DWORD)>("BassDouble_SetActive")(handle, active);
    }
    DWORD GlobalVolume() { return Control<DWORD (*)()>("BassDouble_GetGlobalVolume")(); }

    BassBesideProgram m_Bass;
    ManualTimer m_Timer;
    CMusicPlayer* m_pPlayer = nullptr;
};
}

TEST_F(MusicPlayerTest, UpdateBeforePlayDoesNothing)
{
    AddTracks(1);
    m_pPlayer->Update();
    EXPECT_EQ(m_pPlayer->GetState(), 0);
    EXPECT_EQ(Plays(1), 0);
}

TEST_F(MusicPlayerTest, PlaylistPlaysEachTrackOnceInOrderAndRepeats)
{
    AddTracks(3);
    m_pPlayer->Play(false, false);
    const DWORD expected[] = {1, 2, 3, 1, 2};
    // Indexed by bass handle 1 to 3; slot 0 stays unused.
    int plays[4] = {};
    for (DWORD handle : expected)
    {
        ++plays[handle];
        EXPECT_EQ(m_pPlayer->GetCurrentTrack(), static_cast<int>(handle - 1));
        EXPECT_EQ(m_pPlayer->GetState(), CMusicPlayer::CmdWaitForTrackEnd);
        for (DWORD h = 1; h <= 3; ++h)
            EXPECT_EQ(Plays(h), plays[h]) << "track " << h;
        // Still playing: the player waits.
        m_pPlayer->Update();
        EXPECT_EQ(m_pPlayer->GetCurrentTrack(), static_cast<int>(handle - 1));
        // Marking the handle inactive is how the double reports that the track has ended.
        SetActive(handle, 0);
        m_pPlayer->Update(); // sees the end
        m_pPlayer->Update(); // stops, advances and starts the next
    }
}

TEST_F(MusicPlayerTest, LoopedTrackLeavesThePlayerIdleAndStopDoesNothing)
{
    AddTracks(1);
    m_pPlayer->SetVolume(80);
    m_pPlayer->Play(true, false);
    EXPECT_EQ(m_pPlayer->GetState(), CMusicPlayer::CmdIdle);
    EXPECT_EQ(Control<DWORD (*)(DWORD)>("BassDouble_GetFlags")(1) & 4, 4u);
    // A 0 to 100 range leaves 80 percent at a volume of 80, and the double's global volume is that
    // value times 100.
    EXPECT_EQ(GlobalVolume(), 8000u);
    m_pPlayer->Stop(false);
    EXPECT_EQ(m_pPlayer->GetCurrentTrack(), 0);
}

TEST_F(MusicPlayerTest, VolumeRangeIsMappedAndTruncated)
{
    AddTracks(1, 0, 70);
    m_pPlayer->Play(true, false);
    const struct
    {
        unsigned percent;
        int volume;
    } cases[] = {{50, 35}, {80, 55}, {60, 41}, {100, 70}};
    for (const auto& c : cases)
    {
        m_pPlayer->SetVolume(c.percent);
        EXPECT_EQ(m_pPlayer->GetFirstTrack()->GetVolume(), c.volume) << c.percent;
        EXPECT_EQ(GlobalVolume(), static_cast<DWORD>(c.volume * 100));
    }
}

TEST_F(MusicPlayerTest, FadesFollowTheTimerAndEndOnTheExactVolume)
{
    AddTracks(1);
    // Sets track 1's position and length to 0 and 10 s in the double's units, so the fade-out
    // point comes 8 s in.
    Control<void (*)(DWORD, unsigned long long, unsigned long long)>("BassDouble_SetPosition")(1, 0, 176400 * 10);
    m_pPlayer->SetVolume(80);
    m_pPlayer->Play(false, true);
    EXPECT_EQ(m_pPlayer->GetState(), CMusicPlayer::CmdFadeIn);
    EXPECT_EQ(GlobalVolume(), 0u);
    m_Timer.m_Time = 0.5;
    m_pPlayer->Update();
    // Halfway through the fade-in at timer 0.5, the volume is half of 8000, so the fade-in takes 1
    // s of timer time.
    EXPECT_EQ(GlobalVolume(), 4000u);
    m_Timer.m_Time = 1.0;
    m_pPlayer->Update(); // fade-in over
    m_pPlayer->Update(); // exact volume, then waiting for the fade-out point
    EXPECT_EQ(GlobalVolume(), 8000u);
    EXPECT_EQ(m_pPlayer->GetState(), CMusicPlayer::CmdWaitForFadeOutPoint);

    // Past 10 s - 2 s the fade-out begins.
    Control<void (*)(DWORD, unsigned long long, unsigned long long)>("BassDouble_SetPosition")(1, 176400 * 9,
                                                                                               176400 * 10);
    // The first pass sees the position past the fade-out point and the second enters the fade-out,
    // which starts at timer 1.0.
    m_pPlayer->Update();
    m_pPlayer->Update();
    EXPECT_EQ(m_pPlayer->GetState(), CMusicPlayer::CmdFadeOut);
    m_Timer.m_Time = 2.0;
    m_pPlayer->Update();
    // At timer 2.0 the volume is back to 4000, so the fade-out takes 2 s. By 3.0 it has ended, and
    // the single track starts over, giving two plays.
    EXPECT_EQ(GlobalVolume(), 4000u);
    m_Timer.m_Time = 3.0;
    m_pPlayer->Update(); // fade-out over
    m_pPlayer->Update(); // low volume, stop, next pass
    EXPECT_EQ(Plays(1), 2);
}

TEST_F(MusicPlayerTest, UrgentCommandDropsPendingOnes)
{
    CMusicPlayer::TCommandQueue queue;
    queue.Push(CMusicPlayer::CmdPlayTrack, false);
    queue.Push(CMusicPlayer::CmdSetVolume, false);
    EXPECT_FALSE(queue.IsUrgent());
    // An urgent push drops the two pending commands. The non-urgent push after it queues behind
    // it, and popping the urgent command clears the urgent mark.
    queue.Push(CMusicPlayer::CmdIdle, true);
    queue.Push(CMusicPlayer::CmdStopTrack, false);
    EXPECT_TRUE(queue.IsUrgent());
    EXPECT_EQ(queue.Pop(), CMusicPlayer::CmdIdle);
    EXPECT_FALSE(queue.IsUrgent());
    EXPECT_EQ(queue.Pop(), CMusicPlayer::CmdStopTrack);
    EXPECT_FALSE(queue.HasCommands());
}

TEST_F(MusicPlayerTest, ListWhereEveryTrackFailsIsTriedOnceAndIdles)
{
    AddTracks(3);
    // Makes every play call of the double fail.
    Control<void (*)(BOOL)>("BassDouble_SetPlayResult")(FALSE);
    LogCapture log;
    m_pPlayer->Play(false, false);
    m_pPlayer->Update();
    m_pPlayer->Update();
    EXPECT_TRUE(log.Contains("CMusicPlayer: no track of the list plays, the music stops\n")) << log.Text();
    EXPECT_EQ(m_pPlayer->GetState(), CMusicPlayer::CmdIdle);
    for (DWORD h = 1; h <= 3; ++h)
        EXPECT_LE(Plays(h), 2) << "track " << h;
}

TEST_F(MusicPlayerTest, MuteRemembersTheSharedVolume)
{
    AddTracks(1);
    m_pPlayer->SetVolume(60);
    m_pPlayer->Play(true, false);
    m_pPlayer->ToggleMute();
    EXPECT_EQ(GlobalVolume(), 0u);
    // While muted, the new volume is remembered but not applied. Unmuting applies 30 percent,
    // which gives 3000.
    m_pPlayer->SetVolume(30);
    EXPECT_EQ(GlobalVolume(), 0u);
    m_pPlayer->ToggleMute();
    EXPECT_EQ(GlobalVolume(), 3000u);
}

TEST(MusicPlayerWithoutBass, LogsAndUsesItsOwnBackEnds)
{
    LogCapture log;
    // With no library copied next to the executable, loading fails and the failure is logged.
    CMusicPlayer player;
    EXPECT_FALSE(player.UsesBass());
    EXPECT_TRUE(log.Contains("Loading bass library FAILED!\n"));
    // Without DirectSound neither a static sound nor a stream can be built.
    EXPECT_FALSE(player.AddTrack({"TestStereo.ogg", 0, 1, 0, 100}));
    EXPECT_FALSE(player.AddTrack({"TestMono.wav", 0, 0, 0, 100}));
    EXPECT_FALSE(player.AddTrack({"TestMono.wav", 0, 7, 0, 100}));
    EXPECT_EQ(player.GetTrackCount(), 0u);
}
