// The application's camera set-up on a scene of stand-in cameras, without a
// device: which camera shows in each mode, its noise, its field of view by
// display aspect, the interactive camera's limits and the Enter key.
#include "Product/VelunarsApp.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/StaticControlledCamera.h"
#include "TestSupport/DebugTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
// An application in the given mode with its default settings, an ocean
// scene holding the two scene cameras, and a fresh interactive camera.
class AppCameraTest : public DebugTimerTest
{
protected:
    void SetUp() override
    {
        DebugTimerTest::SetUp();
        // Each test gets a new interactive camera instance, so a follow object or field of view
        // left by one test never reaches the next. TearDown sets the instance back to null.
        StaticControlledCamera::SetInstance(new StaticControlledCamera());
    }
    void TearDown() override
    {
        // The scene is a raw pointer that MakeApp fills in, so it is deleted and nulled by hand
        // before the app goes, and only when MakeApp ran.
        if (m_pApp)
        {
            delete m_pApp->m_pMainScene;
            m_pApp->m_pMainScene = nullptr;
        }
        m_pApp.reset();
        StaticControlledCamera::SetInstance(nullptr);
        DebugTimerTest::TearDown();
    }

    // Builds the app from the given command line ("/w" is the wallpaper mode below) with its
    // default settings and a fixed 4:3 display. Its scene holds two cameras, Camera01 and
    // Camera02, each with field of view 0.8. The app is kept in m_pApp for TearDown.
    CVelunarsApp& MakeApp(const char* pszCommandLine)
    {
        m_pApp = std::make_unique<CVelunarsApp>(pszCommandLine);
        m_pApp->SetDefaultSettings();
        m_pApp->m_fMonitorAspectRatio = 4.0f / 3.0f;
        m_pApp->m_pMainScene = new Scene(nullptr);
        for (const char* pszName : {"Camera01", "Camera02"})
        {
            Camera* pCamera = new Camera(pszName);
            pCamera->SetFOV(0.8f);
            m_pApp->m_pMainScene->AddObject(pCamera);
        }
        return *m_pApp;
    }
    Camera* SceneCamera(const char* pszName) { return m_pApp->m_pMainScene->GetCamera(pszName); }
    // True when any of the app's hotkeys is bound to the Enter key; the wallpaper test expects
    // none.
    bool HasEnterKey() const
    {
        return std::any_of(m_pApp->m_Hotkeys.begin(), m_pApp->m_Hotkeys.end(),
                           [](const CScreensaverApp::THotkey& hotkey) { return hotkey.nKey == VK_RETURN; });
    }

    std::unique_ptr<CVelunarsApp> m_pApp;
};
}

// Rows are tried in the order 5_4, 4_3, 16_10, 16_9, and the first whose ratio is at least the
// aspect, or whose code equals the given one, gives the label. The cases show code 0 matching 5_4,
// code 1 matching 4_3, code 2 matching 16_9 and code 3 matching 16_10, while code 4 matches none.
// So 1.3 with code 4 passes 5_4 (1.25) and stops at 4_3 (1.333). 2.39 with code 4 is above every
// ratio, which gives null.
TEST(VelunarsAppAspect, TheFirstRowAboveTheAspectOrWithItsCodeDecides)
{
    const struct
    {
        float fAspect;
        int nCode;
        const char* pszLabel;
    } cases[] = {
        {1.25f, 4, "5_4"}, {1.3f, 4, "4_3"},          {4.0f / 3.0f, 4, "4_3"}, {1.5f, 4, "16_10"}, {1.6f, 4, "16_10"},
        {1.7f, 4, "16_9"}, {16.0f / 9.0f, 4, "16_9"}, {2.39f, 4, nullptr},     {2.39f, 2, "16_9"}, {2.39f, 3, "16_10"},
        {1.7f, 1, "4_3"},  {1.7f, 0, "5_4"},          {1.2f, 2, "5_4"},
    };
    for (const auto& c : cases)
    {
        const char* pszLabel = CVelunarsApp::AspectFovLabel(c.fAspect, c.nCode);
        EXPECT_STREQ(pszLabel, c.pszLabel) << c.fAspect << " with code " << c.nCode;
    }
}

// Traced through the cases. At 4:3 with scale 1 the result is 0.8 × 1 = 0.8. At 1.5 the 16_10
// scale of 1.1 gives 0.8 × 1.1 = 0.88, and 0.88 again on the repeat because the base stays 0.8. A
// 16_9 scale of 0 is not applied and 0.88 stays. At 2.39 the field of view also stays 0.88 despite
// a 16_9 scale of 1.2.
TEST_F(AppCameraTest, TheFieldOfViewScalesFromTheCamerasOwnAndNeverBecomesZero)
{
    CVelunarsApp& app = MakeApp("");
    Camera* pCamera = SceneCamera("Camera01");
    const struct
    {
        float fAspect;
        const char* pszKey;
        float fScale, fFov;
    } cases[] = {
        {4.0f / 3.0f, "Camera.Aspect_4_3.FOVScale", 1.0f, 0.8f},
        {1.5f, "Camera.Aspect_16_10.FOVScale", 1.1f, 0.88f},
        // Again from the remembered 0.8, not from 0.88.
        {1.5f, "Camera.Aspect_16_10.FOVScale", 1.1f, 0.88f},
        {1.7f, "Camera.Aspect_16_9.FOVScale", 0.0f, 0.88f},
        {2.39f, "Camera.Aspect_16_9.FOVScale", 1.2f, 0.88f},
    };
    for (const auto& c : cases)
    {
        app.m_fMonitorAspectRatio = c.fAspect;
        *app.m_Tuning.GetValuePtrWithDefault(c.pszKey, c.fScale) = c.fScale;
        app.ApplyAspectFov(pCamera);
        EXPECT_FLOAT_EQ(pCamera->GetFOV(), c.fFov) << c.fAspect << ", " << c.pszKey << " " << c.fScale;
    }
}

// With an empty command line, Camera01 is expected to be the controller's moving camera, with no
// static camera. The interactive camera follows it with the same field of view.
TEST_F(AppCameraTest, TheScreensaverTracksWithTheMovingCameraAndEnterSwaps)
{
    CVelunarsApp& app = MakeApp("");
    app.SetupCameras();
    Camera* pMoving = SceneCamera("Camera01");
    EXPECT_EQ(app.GetControllerCamera(), pMoving);
    EXPECT_EQ(app.m_CameraController.GetMovingCamera(), pMoving);
    EXPECT_EQ(app.m_CameraController.GetStaticCamera(), nullptr);
    // Translation noise only, on the moving camera.
    ASSERT_EQ(pMoving->GetModifierCount(), 1);
    EXPECT_EQ(pMoving->GetModifier(0), &app.m_CameraTranslationNoise);
    EXPECT_EQ(SceneCamera("Camera02")->GetModifierCount(), 0);
    StaticControlledCamera* pLook = StaticControlledCamera::GetInstance();
    EXPECT_EQ(pLook->GetFollowObject(), pMoving);
    EXPECT_FLOAT_EQ(pLook->GetFOV(), pMoving->GetFOV());

    // Enter is the screensaver's: handled, so the run goes on.
    auto enter = std::find_if(app.m_Hotkeys.begin(), app.m_Hotkeys.end(),
                              [](const CScreensaverApp::THotkey& hotkey) { return hotkey.nKey == VK_RETURN; });
    ASSERT_NE(enter, app.m_Hotkeys.end());
    EXPECT_EQ(enter->nMessage, static_cast<UINT>(WM_KEYDOWN));
    // The controller runs for 10 seconds before Enter and 5 after. After the swap, the
    // controller's camera is the interactive one.
    app.UpdateCameraController(10.0f);
    EXPECT_TRUE(enter->handler(enter->nArgument));
    app.UpdateCameraController(5.0f);
    EXPECT_EQ(app.GetControllerCamera(), pLook);
}

TEST_F(AppCameraTest, TheWallpaperRocksTheStaticCameraByDefault)
{
    // In wallpaper mode Camera02 is the static camera, and it gets rotation noise first and
    // translation noise second.
    CVelunarsApp& app = MakeApp("/w");
    *app.m_Tuning.GetValuePtrWithDefault("Camera.Noise.Main1.Translation.Strength.x", 4.0f) = 4.0f;
    // With 50 percent rocking, the translation strength of 4.0 is expected at 4 × 0.5 = 2.0 on the
    // noise below.
    app.m_Settings.Get("CameraRockingPercentageWallpaper") = NodeValue(50);
    app.SetupCameras();
    Camera* pStatic = SceneCamera("Camera02");
    EXPECT_EQ(app.GetControllerCamera(), pStatic);
    EXPECT_EQ(app.m_CameraController.GetMovingCamera(), nullptr);
    ASSERT_EQ(pStatic->GetModifierCount(), 2);
    EXPECT_EQ(pStatic->GetModifier(0), &app.m_CameraRotationNoise);
    EXPECT_EQ(pStatic->GetModifier(1), &app.m_CameraTranslationNoise);
    EXPECT_FLOAT_EQ(app.m_CameraTranslationNoise.GetStrength().x, 2.0f);
    EXPECT_EQ(SceneCamera("Camera01")->GetModifierCount(), 0);
    EXPECT_EQ(StaticControlledCamera::GetInstance()->GetFollowObject(), pStatic);
    EXPECT_FALSE(HasEnterKey());
}

// An empty scene has neither named camera, so SetupCameras leaves the controller without a camera.
// The update afterwards must still run without one.
TEST_F(AppCameraTest, AMissingSceneCameraLeavesNoCameraToShow)
{
    CVelunarsApp& app = MakeApp("");
    delete app.m_pMainScene;
    app.m_pMainScene = new Scene(nullptr);
    app.SetupCameras();
    EXPECT_EQ(app.GetControllerCamera(), nullptr);
    app.UpdateCameraController(0.5f);
}
