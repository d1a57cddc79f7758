// The application object on a real device under Wine, at every graphics
// quality: the load behind the loading screen, a few seconds of frames, a
// device reset and the frames after it, and the end of the run with both
// scenes loaded. With sound and music on, the cases run under
// tests/Audio/capture-sound.sh, with a sound device that records what they
// play.

#include "Product/VelunarsApp.h"
#include "Audio/HostSound.h"
#include "Audio/MusicPlayer.h"
#include "Audio/SoundDevice.h"
#include "Graphics/Material.h"
#include "Graphics/Mesh.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/StaticControlledCamera.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/PixelReadback.h"
#include "TestSupport/VelunarsAppOnDevice.h"
#include "TestSupport/WaveFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{
const UINT kWidth = 640;
const UINT kHeight = 480;
const float kFrameStep = 0.25f;
const int kFrames = 16;

// The application laid out on a test device as the framework lays it out
// after creating its device, at the given quality, without sound and music
// unless asked.
class DeviceApp
{
public:
    explicit DeviceApp(int nQuality, bool bSound = false, bool bMusic = false) : m_Device(kWidth, kHeight)
    {
        DeleteGlobalTimer();
        UseDebugTimer();
        m_pApp = std::make_unique<CVelunarsApp>("");
        CVelunarsApp& app = *m_pApp;
        LayOutOnTestDevice(app, m_Device, kWidth, kHeight, kFrameStep);
        m_bTuningLoaded = app.m_Tuning.LoadFromResource();
        app.m_Tuning.SetChangeHandler(&app);
        app.ReadSettings();
        app.m_Settings.Get("GraphicsQuality") = NodeValue(nQuality);
        app.m_Settings.Get("DisableSound") = NodeValue(bSound ? 0 : 1);
        app.m_Settings.Get("DisableMusic") = NodeValue(bMusic ? 0 : 1);
    }

    ~DeviceApp()
    {
        if (m_pApp)
            End();
        StaticControlledCamera::SetInstance(nullptr);
        GetRenderDevice()->SetDevice(nullptr);
    }

    // The host's shutdown, then the object goes; the device is the test's.
    void End()
    {
        m_pApp->DestroyDeviceObjects();
        m_pApp->m_pd3dDevice = nullptr;
        m_pApp.reset();
    }

    // Frames as the loop runs them, without presenting; the last one's pixels.
    std::vector<D3DCOLOR> Frames(int nFrames)
    {
        for (int frame = 0; frame < nFrames; ++frame)
        {
            Advance();
            m_pApp->Render();
        }
        return ReadBackBufferPixels(m_Device.Get());
    }

    // The time-dependent half of a frame: fades, sounds and music.
    void Advance()
    {
        m_pApp->m_pGlobalTimer->Update();
        m_pApp->AdvanceFrame();
    }

    D3DTestDevice m_Device;
    std::unique_ptr<CVelunarsApp> m_pApp;
    bool m_bTuningLoaded = false;
};

// The water alone, seen straight up from the middle of the world: the
// colour at the centre of the frame.
D3DCOLOR OverheadWater(CVelunarsApp& app, IDirect3DDevice9* pDevice)
{
    Camera camera("Overhead");
    D3DXMATRIX place, identity;
    D3DXMatrixTranslation(&place, 0.0f, 0.0f, -120.0f);
    D3DXMatrixIdentity(&identity);
    camera.SetLocalMatrix(place);
    camera.SetTargetPoint(0.0f, 10.0f, -20.0f);
    camera.SetNearPlane(5.0f);
    camera.SetFarPlane(4000.0f);
    camera.Update(identity);
    Camera* pSceneCamera = app.m_pMainScene->GetCurrentCamera();
    app.m_pMainScene->SetCurrentCamera(&camera);
    camera.Activate();
    pDevice->BeginScene();
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    app.m_Water.Render();
    pDevice->EndScene();
    app.m_pMainScene->SetCurrentCamera(pSceneCamera);
    return ReadBackBufferPixel(pDevice, kWidth / 2, kHeight / 2);
}

// The frame shows the world: hundreds of colours, little of the clear colour.
void ExpectWorld(const std::vector<D3DCOLOR>& pixels, D3DCOLOR clearColor)
{
    const std::set<D3DCOLOR> colours(pixels.begin(), pixels.end());
    EXPECT_GT(colours.size(), 200u);
    size_t nClear = 0;
    for (D3DCOLOR c : pixels)
        nClear += c == (clearColor & 0xFFFFFF);
    EXPECT_LT(nClear, pixels.size() / 4) << "the clear colour shows through";
}

// Lines that report a failure, a missing object or a missing effect. The
// BASS library is optional: without it the music plays through the other
// back-ends.
std::vector<std::string> FailureLines(const LogCapture& log)
{
    // Lines of a normal run that read like failures: the optional audio
    // library is absent, the fish set-up ends at the first missing model,
    // and below shader quality the velunars' fixed-function caustic effect
    // has no view matrix to be told.
    const std::set<std::string> expected = {
        "Loading bass library FAILED!", "Error while generating boids. no instance with name 'Fish10'.",
        "Error: Can't find variable \"CausticViewMatrix\" in effect \"BasicCaustic\""};
    std::vector<std::string> failures;
    for (const std::string& line : log.Lines())
        for (const char* pszMark : {"FAILED", "Error", "ERROR", "Can't", "not found", "missing", "Loading index"})
            if (line.find(pszMark) != std::string::npos && !expected.count(line))
            {
                failures.push_back(line);
                break;
            }
    return failures;
}
} // namespace

class ProductRun : public ::testing::TestWithParam<int>
{
};

TEST_P(ProductRun, LoadsAndDrawsTheUnderwaterWorld)
{
    const int nQuality = GetParam();
    DeviceApp device(nQuality);
    ASSERT_TRUE(device.m_Device);
    ASSERT_TRUE(device.m_bTuningLoaded);
    LogCapture log;
    CVelunarsApp& app = *device.m_pApp;
    app.InitDeviceObjects();
    // The bar ran through the announced steps exactly (the host logs any difference).
    EXPECT_GT(app.GetExpectedLoadingSteps(), 0u);
    EXPECT_FALSE(log.Contains("Loading index"));

    const bool bShaders = app.m_DeviceCaps.PixelShaderVersion >= D3DPS_VERSION(2, 0);
    EXPECT_EQ(app.m_Water.GetMaterial().GetTechnique(), bShaders && nQuality >= 2 ? 0u : 1u);
    EXPECT_EQ(app.m_bPlankton, nQuality >= 1);
    EXPECT_EQ(app.m_bGlow, bShaders && nQuality >= 4);
    EXPECT_EQ(app.m_Glow.IsInitialized(), bShaders && nQuality >= 4);
    // The warm-up left every mesh whose effect reads tangent frames with its
    // frames and its vertices on the device, as drawing each one first did.
    int nWithFrames = 0;
    for (Scene* pScene : {app.m_pMainScene, app.m_pUnitsScene.get()})
    {
        pScene->ForEachObjectMatching(".*", [&nWithFrames](Object* pObject) {
            if (pObject->GetObjectType() != Object::OBJECT_GEOMETRY)
                return;
            const GeomObject* pGeometry = static_cast<GeomObject*>(pObject);
            for (unsigned i = 0; i < pGeometry->GetMeshCount(); ++i)
            {
                const Mesh* pMesh = pGeometry->GetMesh(i);
                if (!pMesh->GetMaterial() || !pMesh->GetMaterial()->NeedsTangents() || pMesh->GetIndexCount() == 0)
                    continue;
                SCOPED_TRACE(pObject->GetName());
                const std::shared_ptr<CManagedVertexBuffer>& pFrames =
                    pMesh->GetTangentStream(false) ? pMesh->GetTangentStream(false) : pMesh->GetTangentStream(true);
                ASSERT_TRUE(pFrames);
                EXPECT_TRUE(pFrames->IsUploaded());
                EXPECT_TRUE(pMesh->GetVertexBuffer()->IsUploaded());
                ++nWithFrames;
            }
        });
    }
    EXPECT_EQ(nWithFrames > 0, bShaders && nQuality >= 2);

    std::vector<D3DCOLOR> pixels = device.Frames(kFrames);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
    ExpectWorld(pixels, app.m_ClearColor);
    // The cameras look down on the sea bed: the bottom of the frame is sand,
    // yellower than the blue water and fog.
    int nRed = 0, nBlue = 0;
    for (size_t i = pixels.size() * 7 / 8; i < pixels.size(); ++i)
    {
        nRed += (pixels[i] >> 16) & 0xFF;
        nBlue += pixels[i] & 0xFF;
    }
    EXPECT_GT(nRed, nBlue) << "no sand at the bottom of the frame";

    // A device reset, as after another program took the full screen: every
    // default-pool resource goes, the reset succeeds and the objects come back.
    {
        LogCapture resetLog;
        app.RestoreDeviceObjects();
        EXPECT_FALSE(resetLog.Contains("FAILED")) << resetLog.Text();
        SCOPED_TRACE("after the reset");
        ExpectWorld(device.Frames(4), app.m_ClearColor);
    }
    EXPECT_EQ(app.m_Water.GetMaterial().GetAppliedTechnique(), bShaders && nQuality >= 2 ? 0u : 1u);
    // The sky shows through the surface overhead, with shader water too.
    const D3DCOLOR overhead = OverheadWater(app, device.m_Device.Get());
    EXPECT_GT((overhead >> 16) & 0xFF, 0x80u) << std::hex << overhead;
    EXPECT_GT((overhead >> 8) & 0xFF, 0x80u) << std::hex << overhead;

    // Both scenes share one light manager: the end deletes each thing once.
    device.End();
    EXPECT_TRUE(FailureLines(log).empty()) << ::testing::PrintToString(FailureLines(log));
}

INSTANTIATE_TEST_SUITE_P(GraphicsQuality, ProductRun, ::testing::Values(0, 1, 2, 3, 4));

TEST(ProductSoundCapture, WithSoundTheLoadingBarEndsAtItsTotal)
{
    DeviceApp device(0, true, true);
    ASSERT_TRUE(device.m_Device);
    ASSERT_TRUE(device.m_bTuningLoaded);
    LogCapture log;
    CVelunarsApp& app = *device.m_pApp;
    app.InitDeviceObjects();
    ASSERT_TRUE(app.GetSound().IsSoundReady());
    // The host logs any difference between the steps announced and taken.
    EXPECT_FALSE(log.Contains("Loading index")) << log.Text();
    device.End();
}

// The host is the process's sound-loading handler from its device objects'
// set-up on; once they went, a later sound load (such as the next host's)
// must not reach it and draw its loading screen.
TEST(ProductSoundCapture, SoundsLoadedAfterTheDeviceObjectsWentLeaveTheHostAlone)
{
    DeviceApp device(0, true, false);
    ASSERT_TRUE(device.m_Device);
    ASSERT_TRUE(device.m_bTuningLoaded);
    CVelunarsApp& app = *device.m_pApp;
    app.InitDeviceObjects();
    app.DestroyDeviceObjects();
    const unsigned nStep = app.GetLoadingStep();
    ASSERT_EQ(InitDirectSound(app.m_hWnd), S_OK);
    CHostSound& sound = app.GetSound();
    ASSERT_NE(sound.LoadSound("ambient01.ogg", false), nullptr);
    EXPECT_EQ(app.GetLoadingStep(), nStep);
    sound.ReleaseSound();
    ReleaseDirectSound();
    app.m_pd3dDevice = nullptr;
    device.m_pApp.reset();
}

namespace
{
// What the built-in track does over the frames of a run.
struct TTrackFrame
{
    bool bPlaying;
    int nVolume;
    float fPosition;
};

// Frames of a quarter second of the program's time, a tenth of a second
// apart in real time, so the stream plays on between them.
std::vector<TTrackFrame> RunMusicFrames(DeviceApp& device, int nFrames)
{
    std::vector<TTrackFrame> frames;
    for (int i = 0; i < nFrames; ++i)
    {
        device.Advance();
        CMusicPlayer* pPlayer = device.m_pApp->GetSound().GetMusicPlayer();
        CMusicPlayer::TTrack* pTrack = pPlayer ? pPlayer->GetFirstTrack() : nullptr;
        frames.push_back(pTrack ? TTrackFrame{pTrack->IsPlaying(), pTrack->GetVolume(), pTrack->GetPosition()}
                                : TTrackFrame{false, -1, 0.0f});
        Sleep(100);
    }
    return frames;
}

// The track started once and played on: its position never went back.
void ExpectPlayedOnFromTheFirstFrame(const std::vector<TTrackFrame>& frames)
{
    for (size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_TRUE(frames[i].bPlaying) << "frame " << i;
        EXPECT_GE(frames[i].fPosition, frames[i == 0 ? 0 : i - 1].fPosition) << "frame " << i;
    }
    // Two seconds of real time: a track started again each frame would stand near its start.
    EXPECT_GT(frames.back().fPosition, 1.0f);
}

// Started silent, then rising with the picture's fade to nFull.
void ExpectFadedInTo(const std::vector<TTrackFrame>& frames, int nFull)
{
    EXPECT_EQ(frames.front().nVolume, 0);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(frames[i].nVolume, frames[i - 1].nVolume) << "frame " << i;
    EXPECT_GT(frames[4].nVolume, 0);
    EXPECT_LT(frames[4].nVolume, nFull);
    EXPECT_EQ(frames.back().nVolume, nFull);
}

// Something above silence in the recording, when there is one.
void ExpectRecordedSound()
{
    const char* pszCapture = std::getenv("AUDIO_CAPTURE_FILE");
    if (!pszCapture)
        return;
    std::vector<float> samples;
    int nChannels = 0, nRate = 0;
    ASSERT_TRUE(LoadWave(pszCapture, samples, nChannels, nRate)) << pszCapture;
    float loudest = 0.0f;
    for (float sample : samples)
        loudest = std::max(loudest, std::fabs(sample));
    EXPECT_GT(loudest, 0.01f) << "the music did not reach the device";
}
} // namespace

// Music alone: the built-in track at 70 % of the player's scale, under a
// music setting of 100 %.
TEST(ProductSoundCapture, TheMusicStartsOnceWhenReadyAtTheFadedVolume)
{
    DeviceApp device(0, false, true);
    ASSERT_TRUE(device.m_Device);
    CVelunarsApp& app = *device.m_pApp;
    app.m_Settings.Get("MusicVolumePercentage") = NodeValue(100);
    app.InitSound();
    ASSERT_TRUE(app.GetSound().IsMusicReady());
    // Five seconds of the program's time: the fade-in and after it.
    const std::vector<TTrackFrame> frames = RunMusicFrames(device, 20);
    ExpectPlayedOnFromTheFirstFrame(frames);
    // The full share.
    ExpectFadedInTo(frames, 70);
    device.End();
    ExpectRecordedSound();
}

TEST(ProductSoundCapture, MusicReadyOnlyAfterTheFadeInStartsThenOnce)
{
    DeviceApp device(0, false, true);
    ASSERT_TRUE(device.m_Device);
    CVelunarsApp& app = *device.m_pApp;
    app.m_Settings.Get("MusicVolumePercentage") = NodeValue(100);
    for (int i = 0; i < 16; ++i)
        device.Advance();
    app.InitSound();
    const std::vector<TTrackFrame> frames = RunMusicFrames(device, 20);
    ExpectPlayedOnFromTheFirstFrame(frames);
    EXPECT_EQ(frames.back().nVolume, 70);
    device.End();
}

// Sound and music on: the sounds' set-up and their fade leave the track's
// start alone. The ambient loop plays silent, so that what the recording
// holds is the music.
TEST(ProductSoundCapture, WithSoundAndMusicTheTrackStartsOnceAtTheUsersVolume)
{
    DeviceApp device(0, true, true);
    ASSERT_TRUE(device.m_Device);
    ASSERT_TRUE(device.m_bTuningLoaded);
    CVelunarsApp& app = *device.m_pApp;
    app.m_Settings.Get("MusicVolumePercentage") = NodeValue(60);
    app.InitSound();
    ASSERT_TRUE(app.GetSound().IsSoundReady());
    ASSERT_TRUE(app.GetSound().IsMusicReady());
    ASSERT_NE(app.m_pAmbientSound, nullptr);
    *app.m_Tuning.GetValuePtrWithDefault("Sounds.Ambient.MaxVolume", 0.0f) = 0.0f;
    app.ApplySoundTuning();
    const std::vector<TTrackFrame> frames = RunMusicFrames(device, 20);
    ExpectPlayedOnFromTheFirstFrame(frames);
    EXPECT_TRUE(app.m_bAmbientStarted);
    // 60 % of the built-in track's 70, the product in single precision
    // (0.59999996 x 70) with its integer part taken.
    ExpectFadedInTo(frames, 41);
    device.End();
    ExpectRecordedSound();
}

TEST(ProductSoundCapture, ANegativeMusicVolumeIsSilenceAndIsReadOnce)
{
    DeviceApp device(0, false, true);
    ASSERT_TRUE(device.m_Device);
    CVelunarsApp& app = *device.m_pApp;
    app.m_Settings.Get("MusicVolumePercentage") = NodeValue(-20);
    app.InitSound();
    for (const TTrackFrame& frame : RunMusicFrames(device, 16))
        EXPECT_EQ(frame.nVolume, 0);
    // The setting is read at the first frame only.
    app.m_Settings.Get("MusicVolumePercentage") = NodeValue(80);
    EXPECT_EQ(RunMusicFrames(device, 1).back().nVolume, 0);
    device.End();
}
