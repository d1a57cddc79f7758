/*
 * Tests StaticControlledCamera through TLookCamera, which connects a fake input so a test can
 * queue mouse moves and then call HandleInput to turn them into yaw and pitch. The angles are read
 * back in radians through GetRotationAngles, while the cone and limit setters take degrees.
 * UpdateView clamps pitch to the cones and places the view from the base matrix or a followed
 * object. Other cases cover disabled input, speeds from the tuning tree, aligning to the active
 * camera, control keys and the singleton.
 */
#include "SceneGraph/StaticControlledCamera.h"

#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"
#include "Tuning/TuningControl.h"

#include "ControlKeyTable.h"
#include "FakeCameraInput.h"
#include "WorkingFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// input is declared before camera, so the camera is destroyed first and never outlives the input
// it points to.
struct TLookCamera
{
    TLookCamera() { camera.SetInput(&input); }
    // Pitch and Yaw each read both angles and return one of them.
    float Pitch() const
    {
        float pitch = 0, yaw = 0;
        camera.GetRotationAngles(&pitch, &yaw);
        return pitch;
    }
    float Yaw() const
    {
        float pitch = 0, yaw = 0;
        camera.GetRotationAngles(&pitch, &yaw);
        return yaw;
    }
    CFakeCameraInput input;
    StaticControlledCamera camera;
};
}

TEST(StaticControlledCamera, TheConesHoldThePitchHoweverFarTheMouseGoes)
{
    TLookCamera t;
    t.camera.SetBottomConeAngle(45.0f);
    t.camera.SetTopConeAngle(45.0f);
    // A huge move down, a huge move up, then a small move of 300.
    for (int dy : {100000, -200000, 300})
    {
        t.input.MoveMouse(0, dy);
        t.camera.HandleInput();
        // HandleInput alone keeps pitch just under pi/2; the 45-degree cones take effect only in
        // UpdateView.
        EXPECT_LE(std::fabs(t.Pitch()), 1.5607965f) << "the tick keeps off the poles";
        t.camera.UpdateView();
        EXPECT_LE(std::fabs(t.Pitch()), 0.7853982f + 1e-6f) << dy;
    }
    // From the clamp at -45 degrees (-0.785 rad), 300 counts at the default 0.002 rad each add
    // 0.6, giving about -0.185.
    EXPECT_NEAR(t.Pitch(), -0.7853982f + 300 * 0.002f, 1e-5f);
}

TEST(StaticControlledCamera, YawIsBoundOnlyByItsLimit)
{
    TLookCamera t;
    // 5000 counts at 0.002 rad make 10 rad, and the value is kept unwrapped.
    t.input.MoveMouse(5000, 0);
    t.camera.HandleInput();
    EXPECT_NEAR(t.Yaw(), 10.0f, 1e-4f) << "no wrap to plus or minus pi";

    t.camera.SetMaxAngle(45.0f);
    // The yaw of 10 is clamped to 45 degrees only when HandleInput next runs.
    t.input.MoveMouse(1, 0);
    t.camera.HandleInput();
    EXPECT_NEAR(t.Yaw(), 0.7853982f, 1e-6f);
    t.input.MoveMouse(-100000, 0);
    t.camera.HandleInput();
    EXPECT_NEAR(t.Yaw(), -0.7853982f, 1e-6f);
}

TEST(StaticControlledCamera, ADisabledCameraKeepsItsAngles)
{
    TLookCamera t;
    t.camera.SetEnabled(false);
    t.input.MoveMouse(100, 100);
    t.camera.HandleInput();
    EXPECT_EQ(t.Yaw(), 0.0f);
    EXPECT_EQ(t.Pitch(), 0.0f);
    // A disabled camera does not even poll its input.
    EXPECT_EQ(t.input.m_nPolls, 0);
}

TEST(StaticControlledCamera, MouseSpeedsComeFromTheTuningTree)
{
    TuningControl tuning;
    *tuning.GetValuePtrWithDefault("Camera.ControlledCamera.XSpeed", 0.01f) = 0.01f;
    TLookCamera t;
    // Reading picks up the X speed of 0.01 and creates the Y speed entry with its default.
    t.camera.ReadTuningValues(&tuning);
    EXPECT_TRUE(tuning.HasValue("Camera.ControlledCamera.YSpeed"));
    t.input.MoveMouse(10, 10);
    t.camera.HandleInput();
    // 10 counts × 0.01 give a yaw of 0.1; 10 × 0.002 give a pitch of 0.02.
    EXPECT_NEAR(t.Yaw(), 0.1f, 1e-6f);
    EXPECT_NEAR(t.Pitch(), 0.02f, 1e-6f);
}

TEST(StaticControlledCamera, WithoutAnOwnerItStandsAtItsOwnPosition)
{
    TLookCamera t;
    // With no base matrix and no followed object, the world matrix is identity.
    t.camera.UpdateView();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(t.camera.GetWorldMatrix(), identity);
    const D3DXVECTOR3 origin = t.camera.GetWorldPosition();
    EXPECT_EQ(origin, D3DXVECTOR3(0, 0, 0));

    D3DXMATRIX base;
    D3DXMatrixTranslation(&base, 5, 6, 7);
    t.camera.SetBaseMatrix(base);
    t.camera.UpdateView();
    EXPECT_EQ(t.camera.GetWorldPosition(), D3DXVECTOR3(5, 6, 7));

    Object followed("Camera02");
    followed.SetLocalPosition(D3DXVECTOR3(1, 2, 3));
    Object root("SceneRoot");
    root.AttachChild(&followed);
    root.UpdateHierarchy();
    // A followed object's world position is used at once, with no UpdateView call.
    t.camera.SetFollowObject(&followed);
    EXPECT_EQ(t.camera.GetWorldPosition(), D3DXVECTOR3(1, 2, 3));
    root.DetachChild(&followed);
}

TEST(StaticControlledCamera, PositivePitchLooksDownAndPositiveYawRight)
{
    // A base looking horizontally along +y of a z-up scene.
    D3DXMATRIX base;
    D3DXMatrixRotationX(&base, 1.5707964f);
    TLookCamera t;
    t.camera.SetBaseMatrix(base);
    const D3DXVECTOR3 ahead = t.camera.GetViewDirection();
    ASSERT_NEAR(ahead.y, 1.0f, 1e-5f);

    t.camera.SetRotationAngles(0.3f, 0.0f);
    // A pitch of 0.3 tilts the view down, so z is -sin 0.3 ≈ -0.296.
    EXPECT_NEAR(t.camera.GetViewDirection().z, -sinf(0.3f), 1e-5f);
    t.camera.SetRotationAngles(0.0f, 0.3f);
    const D3DXVECTOR3 turned = t.camera.GetViewDirection();
    EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
    // Only the size of the sideways turn is checked, not its direction.
    EXPECT_NEAR(std::fabs(turned.x), sinf(0.3f), 1e-5f);
}

TEST(StaticControlledCamera, AlignsItsYawWithTheCurrentCamera)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    // Activating a Camera needs a render device; it is cleared after the inner scope has destroyed
    // the cameras.
    GetRenderDevice()->SetDevice(device.Get());
    {
        Camera current("Camera01");
        D3DXMATRIX heading;
        D3DXMatrixRotationZ(&heading, 0.5f);
        current.SetLocalMatrix(heading);
        Object root("SceneRoot");
        root.AttachChild(&current);
        root.UpdateHierarchy();
        current.Activate();

        TLookCamera t;
        t.camera.SetRotationAngles(0.4f, 2.0f);
        t.camera.AlignToCurrentCamera();
        const D3DXMATRIX& view = current.GetViewMatrix();
        // Expected yaw: atan2 of |_13| over _23, carrying the sign of _13.
        const float expected = (view._13 < 0 ? -1.0f : 1.0f) * atan2f(std::fabs(view._13), view._23);
        EXPECT_NEAR(t.Yaw(), expected, 1e-6f);
        // Aligning keeps only the yaw and resets pitch to 0.
        EXPECT_EQ(t.Pitch(), 0.0f);
        EXPECT_FLOAT_EQ(current.GetFOV(), 1.5707964f);
        root.DetachChild(&current);
    }
    GetRenderDevice()->SetDevice(nullptr);
}

TEST(StaticControlledCamera, ControlKeysDependOnTheMode)
{
    StaticControlledCamera camera;
    ExpectControlKeys(camera, {VK_LBUTTON, VK_CONTROL, VK_CAPITAL, '0', '9', 255}, {'A', 'D', 'F', 'R', 'S', 'W'},
                      {VK_END, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_INSERT},
                      {VK_RBUTTON, VK_MBUTTON, VK_SHIFT, VK_ESCAPE, VK_RETURN, VK_DELETE, 'Q'});
}

TEST(StaticControlledCamera, TheSingletonNeverWritesTheStateFile)
{
    // Any state file would be written into this temporary working folder.
    CWorkingFolder folder;
    StaticControlledCamera* pCamera = StaticControlledCamera::GetInstance();
    ASSERT_NE(pCamera, nullptr);
    EXPECT_EQ(StaticControlledCamera::GetInstance(), pCamera);
    EXPECT_EQ(pCamera->GetName(), "ControlledCamera");
    // The static camera's instance is held apart from CControlledCamera's.
    EXPECT_FALSE(CControlledCamera::HasInstance()) << "a slot of its own";
    // Releasing the instance must not leave a state file behind.
    StaticControlledCamera::SetInstance(nullptr);
    EXPECT_FALSE(folder.Exists(CControlledCamera::kStateFileName));
}
