/*
 * Tests Camera against reference matrices built with D3DX. It covers reading field of view,
 * aspect, near and far planes or orthographic extents back from a file's projection matrix. It
 * also covers eased FOV changes paced by the global debug timer, horizontal-FOV mode, Y/Z
 * swizzling, the view and frustum, target look-at, publishing on activation, forgetting of
 * published pointers, and billboard turning. Most cases attach the camera under a SceneRoot object
 * and call UpdateHierarchy before reading world-space values.
 */
#include "SceneGraph/Camera.h"
#include "Graphics/EnvironmentMap.h"
#include "Graphics/MaterialEffect.h"
#include "Graphics/ProjectionMap.h"

#include "Platform/Timer.h"
#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"

#include "SceneMessageBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(1.0f, std::fabs(expected[i]))) << "entry " << i;
}

void ExpectVectorNear(const D3DXVECTOR3& actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x, x, 1e-4f);
    EXPECT_NEAR(actual.y, y, 1e-4f);
    EXPECT_NEAR(actual.z, z, 1e-4f);
}

// A point counts as inside only if it is on the non-negative side of every frustum plane. A point
// lying exactly on a plane counts as inside.
bool Inside(const D3DXPLANE* planes, const D3DXVECTOR3& p)
{
    for (int i = 0; i < FRUSTUM_PLANES; ++i)
    {
        if (PlaneDotCoord(planes[i], p) < 0.0f)
            return false;
    }
    return true;
}

ScenePack::Camera CameraMessage(const char* name, const D3DXMATRIX& projection)
{
    // The message places the camera at the origin with no parent, so only its projection matters.
    ScenePack::Camera message;
    SetObject(message.mutable_object(), name, nullptr, Translation(0, 0, 0));
    SetMatrix(message.mutable_projectionmatrix(), projection);
    return message;
}
}

TEST(Camera, ReadsItsParametersBackFromAPerspectiveMatrix)
{
    D3DXMATRIX projection;
    // FOV 0.8, aspect 1.6, near 1 and far 2100. The far plane's tolerance is wider, in line with
    // its size.
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.6f, 1.0f, 2100.0f);
    Camera camera(CameraMessage("Camera01", projection));

    EXPECT_NEAR(camera.GetFOV(), 0.8f, 1e-5f);
    EXPECT_NEAR(camera.GetAspectRatio(), 1.6f, 1e-5f);
    EXPECT_NEAR(camera.GetNearPlane(), 1.0f, 1e-3f);
    EXPECT_NEAR(camera.GetFarPlane(), 2100.0f, 2.0f);
    EXPECT_FALSE(camera.IsOrthographic());
    ExpectMatrixNear(camera.GetProjectionMatrix(), projection, 1e-3f);
}

TEST(Camera, ReadsAnOrthographicMatrix)
{
    D3DXMATRIX projection;
    D3DXMatrixOrthoLH(&projection, 200.0f, 100.0f, 1.0f, 500.0f);
    Camera camera(CameraMessage("Top", projection));

    EXPECT_TRUE(camera.IsOrthographic());
    EXPECT_NEAR(camera.GetOrthoWidth(), 200.0f, 1e-3f);
    EXPECT_NEAR(camera.GetOrthoHeight(), 100.0f, 1e-3f);
    EXPECT_NEAR(camera.GetNearPlane(), 1.0f, 1e-3f);
    EXPECT_NEAR(camera.GetFarPlane(), 500.0f, 1e-2f);
    ExpectMatrixNear(camera.GetProjectionMatrix(), projection, 1e-4f);
}

TEST(Camera, FieldOfViewEasesToItsTarget)
{
    // The debug timer moves only when told to.
    DeleteGlobalTimer();
    UseDebugTimer();
    CTimer* pTimer = GetGlobalTimer();
    // At speed 0.5 each debug Update moves the timer 0.5 s, so two Updates make one second.
    pTimer->SetSpeed(0.5f);
    Camera camera("Camera01");

    // A duration of 0 sets the FOV at once.
    camera.SetFOVAnimated(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(camera.GetFOV(), 1.0f);

    // A 2 s ease from 1 to 2: nothing moves until the timer does. Two Updates (1 s) reach the
    // midpoint 1.5, and four reach 2.
    camera.SetFOVAnimated(2.0f, 2.0f);
    camera.UpdateView();
    EXPECT_FLOAT_EQ(camera.GetFOV(), 1.0f);
    pTimer->Update();
    pTimer->Update();
    camera.UpdateView();
    EXPECT_NEAR(camera.GetFOV(), 1.5f, 1e-5f);
    pTimer->Update();
    pTimer->Update();
    camera.UpdateView();
    EXPECT_FLOAT_EQ(camera.GetFOV(), 2.0f);
    // The projection follows the eased value.
    EXPECT_NEAR(camera.GetProjectionMatrix()._22, 1.0f / std::tan(1.0f), 1e-5f);
    DeleteGlobalTimer();
}

TEST(Camera, HorizontalFovKeepsTheWidthOfAFourByThreeView)
{
    Camera camera("Camera01");
    // In horizontal mode the FOV holds for a 4:3 view, so at 4:3 _22 is the plain 1/tan(0.5). At
    // the wider 16:9 the vertical view narrows and _22 grows beyond that.
    camera.SetFOV(1.0f);
    camera.SetHorizontalFov(true);
    camera.SetAspectRatio(4.0f / 3.0f);
    EXPECT_NEAR(camera.GetProjectionMatrix()._22, 1.0f / std::tan(0.5f), 1e-4f);
    camera.SetAspectRatio(16.0f / 9.0f);
    EXPECT_GT(camera.GetProjectionMatrix()._22, 1.0f / std::tan(0.5f) + 0.1f);
}

TEST(Camera, SwizzledPositionsExchangeYAndZ)
{
    Object root("SceneRoot");
    Camera camera("ControlledCamera");
    root.AttachChild(&camera);
    camera.SetSwizzleYZ(true);
    // With swizzling on, SetPosition(1, 2, 3) stores the local position (1, 3, 2), yet the world
    // position reads back as (1, 2, 3).
    camera.SetPosition(1, 2, 3);
    ExpectVectorNear(camera.GetLocalPosition(), 1, 3, 2);
    root.UpdateHierarchy();
    ExpectVectorNear(camera.GetWorldPosition(), 1, 2, 3);
    // Each call gives its own value.
    Camera other("Other");
    root.AttachChild(&other);
    other.SetSwizzleYZ(true);
    other.SetPosition(7, 8, 9);
    root.UpdateHierarchy();
    // Both results are held at once, so the check fails if one call's result alters the other's.
    const D3DXVECTOR3 first = camera.GetWorldPosition();
    const D3DXVECTOR3 second = other.GetWorldPosition();
    ExpectVectorNear(first, 1, 2, 3);
    ExpectVectorNear(second, 7, 8, 9);
}

TEST(Camera, LooksAlongItsNegativeZAxis)
{
    Object root("SceneRoot");
    Camera camera("Camera01");
    root.AttachChild(&camera);
    // At z 10 with no rotation, the world origin lies 10 units ahead in view space, and the
    // screen-centre ray points along -z.
    camera.SetLocalPosition(D3DXVECTOR3(0, 0, 10));
    root.UpdateHierarchy();
    camera.UpdateView();

    D3DXVECTOR3 origin(0, 0, 0), inView;
    D3DXVec3TransformCoord(&inView, &origin, &camera.GetViewMatrix());
    ExpectVectorNear(inView, 0, 0, 10);
    ExpectVectorNear(camera.ScreenPointToRay(0.5f, 0.5f), 0, 0, -1);

    const D3DXPLANE* planes = camera.UpdateFrustumPlanes();
    // Only the point 110 units ahead on the axis is inside. The point behind, the point 5 units
    // ahead and the point 500 units to the side are all outside.
    EXPECT_TRUE(Inside(planes, D3DXVECTOR3(0, 0, -100)));
    EXPECT_FALSE(Inside(planes, D3DXVECTOR3(0, 0, 20)));
    EXPECT_FALSE(Inside(planes, D3DXVECTOR3(0, 0, 5)));
    EXPECT_FALSE(Inside(planes, D3DXVECTOR3(500, 0, -100)));
}

TEST(Camera, ATargetPointGivesTheLookAtWithXAndYExchanged)
{
    Object root("SceneRoot");
    Camera camera("Camera01");
    root.AttachChild(&camera);
    camera.SetLocalPosition(D3DXVECTOR3(10, 20, 5));
    root.UpdateHierarchy();
    camera.SetTargetPoint(1, 2, 3);
    camera.UpdateView();

    D3DXMATRIX expected;
    // The reference look-at uses eye and target with x and y exchanged, and z up. The camera's 3x3
    // part then matches it with rows 0 and 1 exchanged, and the translation row matches unchanged.
    const D3DXVECTOR3 eye(20, 10, 5), at(2, 1, 3), up(0, 0, 1);
    D3DXMatrixLookAtLH(&expected, &eye, &at, &up);
    const D3DXMATRIX& view = camera.GetViewMatrix();
    for (int column = 0; column < 3; ++column)
    {
        EXPECT_FLOAT_EQ(view(0, column), expected(1, column));
        EXPECT_FLOAT_EQ(view(1, column), expected(0, column));
        EXPECT_FLOAT_EQ(view(2, column), expected(2, column));
    }
    for (int column = 0; column < 4; ++column)
        EXPECT_FLOAT_EQ(view(3, column), expected(3, column));
    ExpectVectorNear(camera.GetTargetPosition(), 1, 2, 3);
    // After ClearTarget the target position reads back as the origin.
    camera.ClearTarget();
    ExpectVectorNear(camera.GetTargetPosition(), 0, 0, 0);
}

TEST(Camera, ActivationPublishesTheCameraAndItsPlanes)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    // The device is set before Activate publishes to it, and cleared only after the camera's scope
    // has ended.
    GetRenderDevice()->SetDevice(device.Get());
    {
        Object root("SceneRoot");
        Camera camera("Camera01");
        root.AttachChild(&camera);
        camera.SetLocalPosition(D3DXVECTOR3(0, 0, 50));
        root.UpdateHierarchy();

        EXPECT_EQ(camera.Activate(), &camera);
        EXPECT_EQ(GetCurrentCamera(), &camera);
        const D3DXPLANE* published = GetFrustumPlanes();
        const D3DXPLANE* own = camera.UpdateFrustumPlanes();
        for (int i = 0; i < FRUSTUM_PLANES; ++i)
            EXPECT_EQ(published[i], own[i]) << "plane " << i;
        // The view is read from the render device's transform slot and the projection from the D3D
        // device itself, each where Activate put it.
        EXPECT_EQ(D3DXMATRIX(*GetRenderDevice()->GetTransformSlot(D3DTS_VIEW)), camera.GetViewMatrix());
        D3DMATRIX onDevice;
        ASSERT_EQ(device->GetTransform(D3DTS_PROJECTION, &onDevice), D3D_OK);
        EXPECT_EQ(D3DXMATRIX(onDevice), camera.GetProjectionMatrix());
    }
    // A destroyed camera is no longer current.
    EXPECT_EQ(GetCurrentCamera(), nullptr);
    GetRenderDevice()->SetDevice(nullptr);
}

TEST(Camera, ACameraThatGoesIsForgottenByEveryoneItWasPublishedTo)
{
    {
        // The camera is published to four separate static holders and then destroyed at the
        // closing brace. Each holder must read null afterwards.
        Camera camera("Camera01");
        Object::SetCamera(&camera);
        EnvironmentMap::SetCamera(&camera);
        MaterialEffect::SetCurrentCamera(&camera);
        ProjectionMap::SetProjectorCamera(&camera);
    }
    // Loading another scene must not draw through a camera of the last one.
    EXPECT_EQ(Object::GetCamera(), nullptr);
    EXPECT_EQ(EnvironmentMap::GetCamera(), nullptr);
    EXPECT_EQ(MaterialEffect::GetCurrentCamera(), nullptr);
    EXPECT_EQ(ProjectionMap::GetProjectorCamera(), nullptr);
}

TEST(Camera, BillboardsTurnTowardsTheBillboardCamera)
{
    Object root("SceneRoot");
    Camera camera("Camera01");
    // Built from a file, a billboard turns about its own z axis.
    ScenePack::ObjectProperties message;
    SetObject(&message, "bb_Ray01", nullptr, Translation(0, 0, 0));
    Object axial(message), facing("bb2_Sprite");
    for (Object* pObject : {static_cast<Object*>(&camera), &axial, &facing})
        root.AttachChild(pObject);
    // The message-built object becomes the axial billboard. The name-built sprite is made
    // camera-facing by the calls below.
    axial.SetBillboard();
    // A scaled sprite keeps its scale while it turns.
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    facing.SetLocalMatrix(scale);
    facing.SetBillboard();
    facing.UseCameraFacingBillboard();
    Object::SetCamera(&camera);

    // Axial: about z until y points at the camera.
    camera.SetLocalPosition(D3DXVECTOR3(10, 0, 3));
    root.UpdateHierarchy();
    ExpectVectorNear(D3DXVECTOR3(axial.GetWorldMatrix()._21, axial.GetWorldMatrix()._22, axial.GetWorldMatrix()._23), 1,
                     0, 0);
    // Facing: y at the camera, scale kept.
    camera.SetLocalPosition(D3DXVECTOR3(0, 0, 10));
    root.UpdateHierarchy();
    ExpectVectorNear(D3DXVECTOR3(facing.GetWorldMatrix()._21, facing.GetWorldMatrix()._22, facing.GetWorldMatrix()._23),
                     0, 0, 2);

    // Up-aligned: about z until y points against the camera's up direction.
    ScenePack::ObjectProperties plantMessage;
    SetObject(&plantMessage, "bb3_Plant", nullptr, Translation(0, 0, 0));
    Object plant(plantMessage);
    root.AttachChild(&plant);
    camera.SetLocalPosition(D3DXVECTOR3(0, -10, 0));
    root.UpdateHierarchy();
    // The first walk places the camera, UpdateView refreshes its view from there, and the second
    // walk turns the plant against that view. The result is y (0, -1, 0) and z (0, 0, 1).
    camera.UpdateView();
    root.UpdateHierarchy();
    const D3DXMATRIX& world = plant.GetWorldMatrix();
    ExpectVectorNear(D3DXVECTOR3(world._21, world._22, world._23), 0, -1, 0);
    ExpectVectorNear(D3DXVECTOR3(world._31, world._32, world._33), 0, 0, 1);
    // The static camera is cleared so later cases start with none set.
    Object::SetCamera(nullptr);
}
