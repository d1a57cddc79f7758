// The application's sounds and music: the real sound set-up through Wine's
// DirectSound into the session's null device with the program's own sounds,
// the chirps of stand-in velunars, and the playlist's tracks.
#include "Product/VelunarsApp.h"

#include "Audio/HostSound.h"
#include "Audio/MusicPlayer.h"
#include "Audio/SoundDevice.h"
#include "Audio/SoundObject.h"
#include "Render/GeometryHelpers.h"
#include "SceneGraph/Object.h"
#include "TestSupport/DebugTimer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The view: everything with x between 0 and 100 is inside.
void SlabPlanes(D3DXPLANE planes[FRUSTUM_PLANES])
{
    // Every plane but near and far is (0,0,0,1), whose distance is 1 for any point, so those
    // planes exclude nothing. The near plane keeps x ≥ 0 and the far plane keeps 100 − x ≥ 0: x =
    // 50 is inside, x = 150 outside.
    for (int i = 0; i < FRUSTUM_PLANES; ++i)
        planes[i] = D3DXPLANE(0.0f, 0.0f, 0.0f, 1.0f);
    planes[FRUSTUM_NEAR] = D3DXPLANE(1.0f, 0.0f, 0.0f, 0.0f);
    planes[FRUSTUM_FAR] = D3DXPLANE(-1.0f, 0.0f, 0.0f, 100.0f);
}

// The update with an identity parent makes the body's world position equal to the local x, which
// is what the view test reads.
void Place(Object& object, float x)
{
    D3DXMATRIX identity;
    object.SetLocalPosition(D3DXVECTOR3(x, 0.0f, 0.0f));
    object.Update(*D3DXMatrixIdentity(&identity));
}

// The application with the settings as given, its sound set up on the desktop window.
std::unique_ptr<CVelunarsApp> AppWithSound(int nDisableSound, int nDisableMusic)
{
    auto pApp = std::make_unique<CVelunarsApp>("");
    pApp->SetDefaultSettings();
    pApp->m_Settings.Get("DisableSound") = NodeValue(nDisableSound);
    pApp->m_Settings.Get("DisableMusic") = NodeValue(nDisableMusic);
    // InitSound is given a window handle; the desktop window serves in these tests.
    pApp->m_hWnd = GetDesktopWindow();
    pApp->InitSound();
    return pApp;
}
}

TEST(VelunarsAppSound, LoadsTheAmbientLoopTheCallsTheChirpsAndTheBuiltInTrack)
{
    // The app lives in an inner scope, so it is destroyed before DeleteGlobalTimer removes the
    // timer.
    StartDebugTimer();
    {
        std::unique_ptr<CVelunarsApp> pApp = AppWithSound(0, 0);
        CVelunarsApp& app = *pApp;
        // Expected set-up: a 2D ambient loop and 14 scheduled calls in a fixed order. There are 8
        // chirps, each 3D with a far distance of 1,000,000, and one track in the player.
        ASSERT_NE(app.m_pAmbientSound, nullptr);
        EXPECT_EQ(app.m_pAmbientSound->GetName(), "ambient01.ogg");
        EXPECT_FALSE(app.m_pAmbientSound->Is3D());
        ASSERT_EQ(app.m_SoundScheduler.GetSoundCount(), 14);
        EXPECT_EQ(app.m_SoundScheduler.GetSound(0)->GetName(), "Velunar2_1.ogg");
        EXPECT_EQ(app.m_SoundScheduler.GetSound(3)->GetName(), "Velunar3_1.ogg");
        EXPECT_EQ(app.m_SoundScheduler.GetSound(13)->GetName(), "Velunar6_5.ogg");
        ASSERT_EQ(app.m_ChirpSoundPicker.GetCount(), 8);
        for (SoundObject* pChirp : app.m_ChirpSoundPicker.GetItems())
        {
            EXPECT_TRUE(pChirp->Is3D()) << pChirp->GetName();
            float fMin = 0.0f, fMax = 0.0f;
            pChirp->GetDistances(fMin, fMax);
            EXPECT_EQ(fMax, 1000000.0f);
        }
        CMusicPlayer* pPlayer = app.GetSound().GetMusicPlayer();
        ASSERT_NE(pPlayer, nullptr);
        ASSERT_EQ(pPlayer->GetTrackCount(), 1u);

        // A second call of the host changes nothing.
        app.InitSound();
        EXPECT_EQ(app.m_SoundScheduler.GetSoundCount(), 14);
        EXPECT_EQ(pPlayer->GetTrackCount(), 1u);

        // Ambient playback starts on the first update, not during InitSound.
        app.UpdateAmbientSounds();
        EXPECT_TRUE(app.m_pAmbientSound->IsPlaying());
        // The app's sounds are released before the DirectSound object they were made on.
        app.ReleaseSound();
        ReleaseDirectSound();
    }
    DeleteGlobalTimer();
}

// Nobody listens while the monitors are off: the sound device closes, and the
// ambient loop plays on once they come back.
TEST(VelunarsAppSound, TheMonitorsOffMessageClosesTheSoundDeviceUntilTheyComeBack)
{
    StartDebugTimer();
    {
        std::unique_ptr<CVelunarsApp> pApp = AppWithSound(0, 0);
        CVelunarsApp& app = *pApp;
        app.UpdateAmbientSounds();
        ASSERT_TRUE(app.m_pAmbientSound->IsPlaying());
        // WM_USER with wParam 1 closes the device, so GetDirectSound returns null and the loop
        // stops. wParam 0 reopens it, and the loop plays again at the SoundsVolumePercentage
        // setting.
        app.OnMusicVolumeMessage(app.m_hWnd, WM_USER, 1, 0);
        EXPECT_EQ(GetDirectSound(), nullptr);
        EXPECT_FALSE(app.m_pAmbientSound->IsPlaying());
        app.OnMusicVolumeMessage(app.m_hWnd, WM_USER, 0, 0);
        ASSERT_NE(GetDirectSound(), nullptr);
        EXPECT_TRUE(app.m_pAmbientSound->IsPlaying());
        EXPECT_EQ(app.m_pAmbientSound->GetVolume(),
                  static_cast<unsigned>(app.m_Settings.Get("SoundsVolumePercentage").GetInt()));
        app.ReleaseSound();
        ReleaseDirectSound();
    }
    DeleteGlobalTimer();
}

TEST(VelunarsAppSound, WithSoundAndMusicOffNothingIsLoadedOrPlayed)
{
    StartDebugTimer();
    {
        LogCapture log;
        // With both settings at 1 there is no ambient loop, no scheduled call and no chirp. The
        // player is either absent or without tracks.
        std::unique_ptr<CVelunarsApp> pApp = AppWithSound(1, 1);
        CVelunarsApp& app = *pApp;
        EXPECT_EQ(app.m_pAmbientSound, nullptr);
        EXPECT_EQ(app.m_SoundScheduler.GetSoundCount(), 0);
        EXPECT_TRUE(app.m_ChirpSoundPicker.IsEmpty());
        CMusicPlayer* pPlayer = app.GetSound().GetMusicPlayer();
        EXPECT_TRUE(!pPlayer || pPlayer->GetTrackCount() == 0u);
        // The editor's "Sounds" keys and the frame touch nothing that is missing.
        app.ApplySoundTuning();
        app.OnValueChanged("Sounds.Velunars.NumSimultaneousSounds", 3.0f);
        app.UpdateAmbientSounds();
        // No sound file is read at all: the log holds no "Loading sound" line.
        EXPECT_FALSE(log.Contains("Loading sound"));
        app.ReleaseSound();
        ReleaseDirectSound();
    }
    DeleteGlobalTimer();
}

// Each row writes the same value to the simultaneous-sound count and to the loop's maximum volume.
// 1e9 gives 1 to 100 slots and a loop volume of 50, so the maximum acts as at most 100 percent of
// the 50. NaN and −5 give no slots and volume 0. 3.7 gives 3 slots and volume 0. 65 gives 32 slots
// and 50 × 65 % = 32.5, read back as 32.
TEST(VelunarsAppSound, DesignerValuesBeyondReasonGiveBoundedCalls)
{
    StartDebugTimer();
    {
        std::unique_ptr<CVelunarsApp> pApp = AppWithSound(0, 1);
        CVelunarsApp& app = *pApp;
        ASSERT_NE(app.m_pAmbientSound, nullptr);
        // The loop at half its own volume: the maximum (a percentage)
        // scales it, so a maximum above 100 would play it louder.
        app.m_pAmbientSound->SetVolume(50);
        const struct
        {
            float fValue;
            int nLeast, nMost;
            unsigned nAmbient; // the loop's volume as DirectSound plays it
        } cases[] = {
            {1e9f, 1, 100, 50}, {std::nanf(""), 0, 0, 0}, {-5.0f, 0, 0, 0}, {3.7f, 3, 3, 0}, {65.0f, 32, 32, 32}};
        for (const auto& c : cases)
        {
            *app.m_Tuning.GetValuePtr("Sounds.Velunars.NumSimultaneousSounds") = c.fValue;
            *app.m_Tuning.GetValuePtr("Sounds.Ambient.MaxVolume") = c.fValue;
            app.ApplySoundTuning();
            EXPECT_GE(app.m_SoundScheduler.GetNumSlots(), c.nLeast) << c.fValue;
            EXPECT_LE(app.m_SoundScheduler.GetNumSlots(), c.nMost) << c.fValue;
            EXPECT_EQ(app.m_pAmbientSound->GetVolume(), c.nAmbient) << c.fValue;
        }
        app.ReleaseSound();
        ReleaseDirectSound();
    }
    DeleteGlobalTimer();
}

TEST(VelunarsAppSound, OneChirpPerMouthOpeningAndOnlyInView)
{
    StartDebugTimer();
    {
        CVelunarsApp app("");
        // Two chirps in the picker stand in for the loaded ones. A chirp that fires is attached to
        // the body, which the lambda below detects.
        SoundObject chirps[2];
        for (SoundObject& chirp : chirps)
            app.m_ChirpSoundPicker.Add(&chirp);
        Object root("Velunare"), body("Velunare_Body");
        root.AttachChild(&body);
        app.AddCallingVelunar(&root, &body);
        D3DXPLANE planes[FRUSTUM_PLANES];
        SlabPlanes(planes);
        // Detaching the chirp it found lets the next frame start with none attached, so each frame
        // reports only its own chirp.
        auto chirped = [&]() {
            for (SoundObject& chirp : chirps)
                if (chirp.GetAttachedObject())
                {
                    chirp.Detach();
                    return true;
                }
            return false;
        };

        // A frame at a time: where the body is, whether the mouth is open, whether it chirps.
        const struct
        {
            float x;
            bool bOpen, bChirp;
        } frames[] = {
            {50, false, false},  {50, true, true},   {50, true, false}, {50, true, false}, // one chirp per opening
            {50, false, false},  {50, true, true},                                         // the next opening chirps
            {150, false, false}, {150, true, false}, {50, true, false},                    // opened out of view
            {50, false, false},  {50, true, true},
        };
        int line = 0;
        for (const auto& frame : frames)
        {
            Place(body, frame.x);
            app.UpdateChirp(&body, frame.bOpen, planes);
            EXPECT_EQ(chirped(), frame.bChirp) << "frame " << line++;
        }
        // A null body with an open mouth is expected to chirp nothing.
        app.UpdateChirp(nullptr, true, planes);
        EXPECT_FALSE(chirped());
        // The body is destroyed before the root (reverse order of declaration), so it is detached
        // first and the root keeps no pointer to it.
        root.DetachChild(&body);
    }
    DeleteGlobalTimer();
}

TEST(VelunarsAppSound, AVelunarWithoutABodyIsSkippedWithALogLine)
{
    StartDebugTimer();
    {
        CVelunarsApp app("");
        Object root("Velunare_3"), body("Velunare_Body_4");
        LogCapture log;
        // Without a body, the log line names the root and nothing is registered.
        app.AddCallingVelunar(&root, nullptr);
        EXPECT_TRUE(log.Contains("Velunare_3"));
        EXPECT_TRUE(app.m_CallingVelunars.empty());
        app.AddCallingVelunar(&root, &body);
        ASSERT_EQ(app.m_CallingVelunars.size(), 1u);
        // The entry is keyed by the body's name, not the root's, and starts as false.
        EXPECT_FALSE(app.m_CallingVelunars.at("Velunare_Body_4"));
    }
    DeleteGlobalTimer();
}

TEST(VelunarsAppSound, APlaylistStreamsOnlyLowerCaseOggAndSkipsWhatIsMissing)
{
    CTempFolder folder;
    std::string playlist;
    const struct
    {
        const char* pszName;
        bool bExists;
    } entries[] = {{"a.ogg", true}, {"b.OGG", true}, {"c.mp3", true}, {"gone.ogg", false}, {"d.Ogg", true}};
    for (const auto& entry : entries)
    {
        const std::string path = folder.Path() + "\\" + entry.pszName;
        if (entry.bExists)
            std::ofstream(path) << "x";
        playlist += path + "\n";
    }
    // A line starting with "#" and an empty line follow. Neither becomes a track, although the
    // commented path exists.
    playlist += "#" + folder.Path() + "\\a.ogg\n\n";

    // Only existing files become tracks, in playlist order. Only the exact lower-case ".ogg" is
    // streamed, while "OGG", "Ogg" and ".mp3" take the DirectShow kind. Each track has resource id
    // 0 and a volume range of 0 to 100.
    const std::vector<CMusicPlayer::TTrackInfo> tracks = CVelunarsApp::PlaylistTracks(playlist);
    const struct
    {
        const char* pszName;
        int nKind;
    } expected[] = {{"a.ogg", CMusicPlayer::KIND_OGG_STREAM},
                    {"b.OGG", CMusicPlayer::KIND_DIRECTSHOW},
                    {"c.mp3", CMusicPlayer::KIND_DIRECTSHOW},
                    {"d.Ogg", CMusicPlayer::KIND_DIRECTSHOW}};
    ASSERT_EQ(tracks.size(), 4u);
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        EXPECT_EQ(tracks[i].name, folder.Path() + "\\" + expected[i].pszName);
        EXPECT_EQ(tracks[i].kind, expected[i].nKind) << expected[i].pszName;
        EXPECT_EQ(tracks[i].resourceId, 0);
        EXPECT_EQ(tracks[i].minVolume, 0);
        EXPECT_EQ(tracks[i].maxVolume, 100);
    }
    EXPECT_TRUE(CVelunarsApp::PlaylistTracks("").empty());
}
