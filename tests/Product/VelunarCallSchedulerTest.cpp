// The calls through Wine's DirectSound into the null sound device of the test
// session, on the debug timer: the sounds really play, so a call stays in the
// list while its sound does.
#include "Product/VelunarCallScheduler.h"

#include "Audio/SoundDevice.h"
#include "Audio/SoundObject.h"
#include "SceneGraph/Object.h"
#include "TestSupport/DebugTimer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
D3DXVECTOR3 SoundPosition(SoundObject* pSound)
{
    const D3DVECTOR position = pSound->GetPosition();
    return D3DXVECTOR3(position.x, position.y, position.z);
}

// Velunar bodies at their places and two-second 3D call sounds.
class VelunarCallSchedulerTest : public DebugTimerTest
{
protected:
    void SetUp() override
    {
        DebugTimerTest::SetUp();
        // The fixed seed makes anything drawn from rand during a test draw the same sequence on
        // every run.
        srand(77);
        // DirectSound must be running before any SoundObject loads; a failure here ends the test
        // before it adds sounds.
        ASSERT_EQ(InitDirectSound(GetDesktopWindow()), S_OK);
    }
    void TearDown() override
    {
        // The sounds go before ReleaseDirectSound, so none outlives the device it was loaded on.
        m_Sounds.clear();
        ReleaseDirectSound();
        DebugTimerTest::TearDown();
    }

    void AddSounds(CVelunarCallScheduler& calls, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Sounds.push_back(std::make_unique<SoundObject>());
            // ASSERT_EQ inside a void helper returns from the helper only, so the calling test
            // runs on after a failed load.
            ASSERT_EQ(m_Sounds.back()->Load(0, "Velunar2_3.ogg", SoundObject::READER_OGG, true, false), S_OK);
            // The scheduler gets raw pointers; the fixture's vector keeps each sound alive.
            calls.AddSound(m_Sounds.back().get());
        }
    }
    void AddVelunars(CVelunarCallScheduler& calls, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Bodies.push_back(std::make_unique<Object>(("Body" + std::to_string(i)).c_str()));
            // Bodies stand at x = 100, 200, ..., so every velunar has its own position for the
            // sound-position checks to tell apart.
            MoveBody(i, D3DXVECTOR3(100.0f * (i + 1), 0.0f, -50.0f));
            calls.AddVelunar(m_Bodies.back().get());
        }
    }
    void MoveBody(int index, const D3DXVECTOR3& position)
    {
        D3DXMATRIX identity;
        m_Bodies[index]->SetLocalPosition(position);
        // Updating under an identity parent turns the local position into the world position that
        // the scheduler and the position checks read.
        m_Bodies[index]->Update(*D3DXMatrixIdentity(&identity));
    }
    static void UpdateAt(CVelunarCallScheduler& calls, float seconds)
    {
        // Times are absolute: the global timer is set to the given second, and then one scheduler
        // update reads it.
        GetGlobalTimer()->Reset(seconds);
        calls.Update();
    }

    std::vector<std::unique_ptr<SoundObject>> m_Sounds;
    std::vector<std::unique_ptr<Object>> m_Bodies;
};
}

// Zero or negative slots, no sounds or no velunars: nothing may play over 20 s of quarter-second
// updates.
TEST_F(VelunarCallSchedulerTest, NoSlotsNoSoundsOrNoVelunarsGiveNoCalls)
{
    const struct
    {
        int slots, sounds, velunars;
    } cases[] = {{0, 3, 2}, {-2, 3, 2}, {3, 0, 2}, {3, 3, 0}};
    for (const auto& c : cases)
    {
        // Each case starts on a freshly started debug timer.
        StartDebugTimer();
        CVelunarCallScheduler calls;
        AddSounds(calls, c.sounds);
        AddVelunars(calls, c.velunars);
        calls.SetPauseRange(0.5f, 1.0f);
        calls.SetNumSlots(c.slots);
        for (float t = 0.25f; t < 20.0f; t += 0.25f)
            UpdateAt(calls, t);
        EXPECT_TRUE(calls.GetPlaying().empty()) << c.slots << " slots";
        for (const auto& pSound : m_Sounds)
            EXPECT_FALSE(pSound->IsPlaying()) << c.slots << " slots";
        // Clearing the fixture's sounds and bodies lets the next case build its own counts from
        // nothing.
        m_Sounds.clear();
        m_Bodies.clear();
    }
}

TEST_F(VelunarCallSchedulerTest, EachSlotCallsWhenItsPauseRunsOutAtAVelunarPickedFairly)
{
    CVelunarCallScheduler calls;
    AddSounds(calls, 3);
    AddVelunars(calls, 2);
    // A pause range of 1 to 1 makes every pause exactly one second.
    calls.SetPauseRange(1.0f, 1.0f);
    calls.SetNumSlots(2);
    EXPECT_EQ(calls.GetSoundCount(), 3);
    EXPECT_EQ(calls.GetSound(2), m_Sounds[2].get());
    // An index equal to the count gives nullptr.
    EXPECT_EQ(calls.GetSound(3), nullptr);

    UpdateAt(calls, 0.9f);
    EXPECT_TRUE(calls.GetPlaying().empty());
    UpdateAt(calls, 1.1f);
    const auto playing = calls.GetPlaying();
    ASSERT_EQ(playing.size(), 2u);
    // The two slots play different sounds at different velunars.
    EXPECT_NE(playing[0].first, playing[1].first);
    EXPECT_NE(playing[0].second, playing[1].second);
    for (const auto& call : playing)
    {
        EXPECT_TRUE(call.first->IsPlaying());
        // Each sound is placed at its velunar's world position.
        EXPECT_EQ(SoundPosition(call.first), call.second->GetWorldPosition());
    }
    // Each slot waits its pause again before the next call.
    UpdateAt(calls, 2.0f);
    // At 2.0 s, the pauses restarted near 1.1 s have not run out. At 2.2 s they have, and the
    // first two-second sounds still play, so four calls are listed.
    EXPECT_EQ(calls.GetPlaying().size(), 2u);
    UpdateAt(calls, 2.2f);
    EXPECT_EQ(calls.GetPlaying().size(), 4u);
}

TEST_F(VelunarCallSchedulerTest, PlayingCallsFollowTheirVelunarAndFinishedOnesLeaveInOrder)
{
    CVelunarCallScheduler calls;
    AddSounds(calls, 3);
    AddVelunars(calls, 1);
    calls.SetPauseRange(1.0f, 1.0f);
    calls.SetNumSlots(3);
    UpdateAt(calls, 1.5f);
    const auto started = calls.GetPlaying();
    ASSERT_EQ(started.size(), 3u);

    // Moving the only body moves every playing sound with it on the next update.
    MoveBody(0, D3DXVECTOR3(-30.0f, 40.0f, 12.0f));
    UpdateAt(calls, 1.6f);
    for (const auto& call : calls.GetPlaying())
        EXPECT_EQ(SoundPosition(call.first), D3DXVECTOR3(-30.0f, 40.0f, 12.0f));

    // A sound that stops leaves the list, and the rest keep their starting order.
    started[1].first->Stop();
    UpdateAt(calls, 1.7f);
    const auto left = calls.GetPlaying();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], started[0]);
    EXPECT_EQ(left[1], started[2]);
}

TEST_F(VelunarCallSchedulerTest, ChangingTheNumberOfSlotsRestartsEveryPause)
{
    CVelunarCallScheduler calls;
    AddSounds(calls, 2);
    AddVelunars(calls, 2);
    calls.SetPauseRange(1.0f, 1.0f);
    calls.SetNumSlots(1);
    UpdateAt(calls, 0.8f);
    // Changing the slot count at 0.8 s restarts both pauses. At 1.5 s nothing has played, although
    // the first one-second pause would have run out. At 1.9 s, past 0.8 + 1.0, both slots call.
    calls.SetNumSlots(2);
    UpdateAt(calls, 1.5f);
    EXPECT_TRUE(calls.GetPlaying().empty());
    UpdateAt(calls, 1.9f);
    EXPECT_EQ(calls.GetPlaying().size(), 2u);
}
