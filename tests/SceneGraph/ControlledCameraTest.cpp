/*
 * Exercises the controlled camera through a fake input source. Each test presses keys, moves the
 * mouse or places the cursor on the fake, runs one or more HandleInput ticks, and then reads back
 * the eye, the orientation, or the fake's record of cursor moves and polls. Standalone cameras are
 * built with false. The fixture tests instead drive the singleton from GetInstance: they write raw
 * 128-byte records into the test's working folder before it starts, and read the file it leaves
 * once SetInstance(nullptr) tears it down. The expected numbers rest on a move step of 40 and on
 * 0.002 rad of turn per mouse count.
 */
#include "SceneGraph/ControlledCamera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/ObjectInformationManager.h"

#include "ControlKeyTable.h"
#include "FakeCameraInput.h"
#include "WorkingFolder.h"

#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Single-precision half pi, used to build near-vertical and quarter-turn orientations and expected
// pitches.
constexpr float kHalfPi = 1.5707964f;

// Compares axis by axis so a failure names the component; the default tolerance of 1e-3 absorbs
// float drift from the camera's rotations.
void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Takes the third row of a row-vector D3DX matrix, the axis the camera looks along, so tests can
// measure pitch and yaw before and after a tick.
D3DXVECTOR3 Forward(const D3DXMATRIX& orientation)
{
    return D3DXVECTOR3(orientation._31, orientation._32, orientation._33);
}

// A camera on the test's input that never touches the state file.
struct TCameraOnFakeInput
{
    // input is declared before camera, so it is built first and destroyed last, outliving the
    // camera that holds its address; SetInput runs in the body once both members exist.
    TCameraOnFakeInput() { camera.SetInput(&input); }
    CFakeCameraInput input;
    CControlledCamera camera{false};
};

// A record as the file holds it.
TCameraState SavedView(float x, float y, float z, float fov)
{
    TCameraState state;
    // Zeroed first so every field not set below, and any padding, is zero in the bytes written to
    // the file.
    std::memset(&state, 0, sizeof(state));
    state.eye[0] = x;
    state.eye[1] = y;
    state.eye[2] = z;
    D3DXMATRIX orientation;
    // A fixed 0.5 rad yaw, so a restored orientation can be told apart from the identity.
    D3DXMatrixRotationY(&orientation, 0.5f);
    std::memcpy(state.orientation, &orientation, sizeof(state.orientation));
    state.valid = 1;
    state.farPlane = 70000.0f;
    state.nearPlane = 2.0f;
    state.fov = fov;
    return state;
}

// Copies the records' memory unchanged, so the string is exactly what a file of nCount records
// holds, nCount x 128 bytes as the file tests below rely on.
std::string Bytes(const TCameraState* pStates, int nCount)
{
    return std::string(reinterpret_cast<const char*>(pStates), sizeof(TCameraState) * nCount);
}

template <typename T>
T At(const std::string& bytes, size_t offset)
{
    // memcpy rather than a pointer cast, since the string's buffer gives no alignment guarantee
    // for T at an arbitrary offset.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Orbits a fixed point instead of the selected object.
class COrbitingCamera : public CControlledCamera
{
public:
    COrbitingCamera() : CControlledCamera(false) {}
    D3DXVECTOR3 m_Centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);

protected:
    // Replaces the selection-based centre so the orbit test can set the centre directly through
    // m_Centre.
    D3DXVECTOR3 GetOrbitCentre() const override { return m_Centre; }
};
}

TEST(ControlledCamera, TheOrbitCentreIsTheSelectedObjectInTheCamerasFrame)
{
    // Local subclass whose using-declaration makes the protected GetOrbitCentre callable from the
    // test body.
    class CCentreProbe : public CControlledCamera
    {
    public:
        CCentreProbe() : CControlledCamera(false) {}
        using CControlledCamera::GetOrbitCentre;
    } camera;
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(camera.GetOrbitCentre(), origin) << "nothing selected";
    {
        GeomObject selected("Rock");
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, 10.0f, 20.0f, 30.0f);
        selected.SetWorldMatrix(world);
        GetObjectInformationManager()->SetSelected(&selected);
        // The object's world translation is (10, 20, 30); the camera reports (10, 30, 20), its
        // frame holding the scene's y and z in swapped places.
        EXPECT_EQ(camera.GetOrbitCentre(), D3DXVECTOR3(10.0f, 30.0f, 20.0f)) << "y and z exchanged";
    }
    // selected was destroyed at the closing brace above, and the camera must no longer report its
    // position.
    EXPECT_EQ(camera.GetOrbitCentre(), origin) << "a destroyed selection is let go";
}

TEST(ControlledCamera, KeysMoveTheEyeOneStepPerTick)
{
    struct Case
    {
        const char* name;
        bool bLetters;
        std::vector<int> keys;
        bool bCapsLock;
        D3DXVECTOR3 move;
    };
    // Each case starts a fresh camera at the origin and runs one tick. One key moves the default
    // step of 40 along its axis, and Caps Lock divides that by 5 to 8. Of the opposed arrow pairs,
    // left and forward win. R and F together give no vertical move, and keys of the inactive mode
    // do nothing.
    const Case cases[] = {
        {"W goes forward", true, {'W'}, false, {0, 0, 40}},
        {"Caps Lock slows to a fifth", true, {'W'}, true, {0, 0, 8}},
        {"up arrow goes forward", false, {VK_UP}, false, {0, 0, 40}},
        {"S goes back", true, {'S'}, false, {0, 0, -40}},
        {"D strafes right", true, {'D'}, false, {40, 0, 0}},
        {"left wins over right", false, {VK_LEFT, VK_RIGHT}, false, {-40, 0, 0}},
        {"forward wins over back", false, {VK_UP, VK_DOWN}, false, {0, 0, 40}},
        {"End rises", false, {VK_END}, false, {0, 40, 0}},
        {"Insert sinks", false, {VK_INSERT}, false, {0, -40, 0}},
        {"R and F cancel", true, {'R', 'F'}, false, {0, 0, 0}},
        {"letters do nothing in arrow mode", false, {'W', 'D', 'R'}, false, {0, 0, 0}},
        {"arrows do nothing in letter mode", true, {VK_UP, VK_LEFT, VK_END}, false, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TCameraOnFakeInput t;
        t.camera.SetLetterKeys(c.bLetters);
        t.input.m_bCapsLock = c.bCapsLock;
        for (int key : c.keys)
            t.input.Press(key);
        t.camera.HandleInput();
        // The eye starts at the origin, so its position after one tick is the move itself.
        ExpectVectorNear(t.camera.GetEye(), c.move);
    }
}

TEST(ControlledCamera, TheWheelDolliesEvenWhileBackIsHeld)
{
    TCameraOnFakeInput t;
    t.camera.SetLetterKeys(true);
    t.input.Press('S');
    // A wheel delta of 120 with S held leaves the eye at z = 240 after the tick, a forward dolly
    // despite the back key.
    t.input.MoveMouse(0, 0, 120);
    t.camera.HandleInput();
    ExpectVectorNear(t.camera.GetEye(), D3DXVECTOR3(0, 0, 240));

    // Without wheel motion in the next tick the key applies again.
    t.camera.HandleInput();
    // With the wheel delta used up, S alone takes one step of 40 off, from 240 to 200.
    ExpectVectorNear(t.camera.GetEye(), D3DXVECTOR3(0, 0, 200));
}

TEST(ControlledCamera, MouseLookStopsShortOfStraightUpButStillTurns)
{
    TCameraOnFakeInput t;
    // Looking 0.005 rad below straight up.
    D3DXMATRIX nearlyUp;
    // Rotating by -(pi/2 - 0.005) about x leaves forward 0.005 rad off the +y axis, which the
    // ASSERT confirms through acos of its y.
    D3DXMatrixRotationX(&nearlyUp, -(kHalfPi - 0.005f));
    t.camera.SetOrientation(nearlyUp);
    const D3DXVECTOR3 before = Forward(t.camera.GetOrientation());
    ASSERT_NEAR(acosf(before.y), 0.005f, 1e-4f);

    t.input.Press(VK_LBUTTON);
    // dx 100 at 0.002 rad per count asks for 0.2 rad of yaw, and dy -50 for 0.1 rad of pitch; the
    // pitch is refused here while the yaw still applies.
    t.input.MoveMouse(100, -50);
    t.camera.HandleInput();

    const D3DXVECTOR3 after = Forward(t.camera.GetOrientation());
    EXPECT_NEAR(after.y, before.y, 1e-6f) << "the pitch was refused";
    // Yaw is compared through atan2 of the horizontal components; only its size is checked,
    // leaving the turning direction open.
    const float turned = atan2f(after.x, after.z) - atan2f(before.x, before.z);
    EXPECT_NEAR(std::fabs(turned), 0.2f, 1e-3f) << "the yaw applied";
    // Mouse look turns the camera in place: the eye stays at the origin.
    ExpectVectorNear(t.camera.GetEye(), D3DXVECTOR3(0, 0, 0));
}

TEST(ControlledCamera, MouseLookTiltsAndTurns)
{
    TCameraOnFakeInput t;
    t.input.Press(VK_LBUTTON);
    // dy 100 at 0.002 rad per count tilts 0.2 rad, so forward gets |y| = sin 0.2 and keeps x at 0.
    t.input.MoveMouse(0, 100);
    t.camera.HandleInput();
    // Straight ahead tilted by 0.2 rad: the view moves off the horizontal.
    const D3DXVECTOR3 f = Forward(t.camera.GetOrientation());
    EXPECT_NEAR(std::fabs(f.y), sinf(0.2f), 1e-4f);
    EXPECT_NEAR(f.x, 0.0f, 1e-5f);
}

TEST(ControlledCamera, TheCursorIsPinnedWhileLookingAndLetGoOnce)
{
    TCameraOnFakeInput t;
    // Each tick with the button down moves the cursor once. The second tick, after the cursor
    // drifted to (350, 260), puts it back at (300, 200), where it was when looking began.
    t.input.m_Cursor = {300, 200};
    t.input.Press(VK_LBUTTON);
    t.camera.HandleInput();
    t.input.m_Cursor = {350, 260};
    t.camera.HandleInput();
    ASSERT_EQ(t.input.m_CursorMoves.size(), 2u);
    EXPECT_EQ(t.input.m_CursorMoves[1].x, 300);
    EXPECT_EQ(t.input.m_CursorMoves[1].y, 200);

    // Releasing the button adds exactly one more cursor move; a further tick without the button
    // adds none.
    t.input.Release(VK_LBUTTON);
    t.camera.HandleInput();
    t.camera.HandleInput();
    EXPECT_EQ(t.input.m_CursorMoves.size(), 3u) << "one move back on release, none after";
}

TEST(ControlledCamera, TheMiddleButtonOrbitsTheCentre)
{
    CFakeCameraInput input;
    // Built by hand because the orbit centre must be set on a COrbitingCamera rather than the
    // plain camera of TCameraOnFakeInput.
    COrbitingCamera camera;
    camera.SetInput(&input);
    camera.m_Centre = D3DXVECTOR3(0, 0, 100);
    input.Press(VK_MBUTTON);
    // A quarter turn of yaw.
    input.MoveMouse(static_cast<int>(std::lround(kHalfPi / 0.002f)), 0);
    camera.HandleInput();
    // The eye starts at the origin, 100 from the centre along z; after the quarter turn it should
    // sit at (plus or minus 100, 0, 100), still 100 away.
    const D3DXVECTOR3 eye = camera.GetEye();
    const D3DXVECTOR3 fromCentre = eye - camera.m_Centre;
    EXPECT_NEAR(D3DXVec3Length(&fromCentre), 100.0f, 0.1f);
    EXPECT_NEAR(eye.y, 0.0f, 1e-3f);
    EXPECT_NEAR(eye.z, 100.0f, 0.2f);
    EXPECT_NEAR(std::fabs(eye.x), 100.0f, 0.2f);
    // Still facing the centre.
    D3DXVECTOR3 toCentre = camera.m_Centre - eye, f = Forward(camera.GetOrientation());
    D3DXVec3Normalize(&toCentre, &toCentre);
    EXPECT_GT(D3DXVec3Dot(&toCentre, &f), 0.999f);
}

TEST(ControlledCamera, TheRightButtonPans)
{
    TCameraOnFakeInput t;
    t.input.Press(VK_RBUTTON);
    t.input.MoveMouse(10, 5);
    // With speed 40, dx 10 gives 40 x 10 x 0.3 = 120 sideways and dy 5 gives 60, seen as y = -60.
    t.camera.HandleInput();
    // Sideways by speed x dx x 0.3, down by speed x dy x 0.3.
    ExpectVectorNear(t.camera.GetEye(), D3DXVECTOR3(120, -60, 0));
}

TEST(ControlledCamera, OnlyACursorInsideAKnownWindowMovesTheCamera)
{
    struct Case
    {
        const char* name;
        bool bWindowGiven;
        bool bReadable;
        POINT cursor;
        bool bMoves;
    };
    // The cases imply a window rectangle of 0..640 by 0..480 with both edges counted inside.
    // Without a window, or when the fake reports the rectangle unreadable, the cursor's place is
    // not checked at all.
    const Case cases[] = {
        {"inside", true, true, {320, 240}, true},
        {"on the edge", true, true, {640, 480}, true},
        {"left of it", true, true, {-1, 240}, false},
        {"below it", true, true, {320, 481}, false},
        {"no window given", false, true, {-1000, -1000}, true},
        {"window rectangle unreadable", true, false, {-1000, -1000}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TCameraOnFakeInput t;
        if (c.bWindowGiven)
            t.camera.SetWindow(reinterpret_cast<HWND>(1));
        t.input.m_bWindowReadable = c.bReadable;
        t.input.m_Cursor = c.cursor;
        t.input.Press(VK_UP);
        t.input.MoveMouse(0, 0, 120);
        t.camera.HandleInput();
        // Both the up arrow and the wheel push along +z, so any movement shows as a nonzero z.
        EXPECT_EQ(t.camera.GetEye().z != 0.0f, c.bMoves);
        EXPECT_EQ(t.input.m_nPolls, 1) << "the mouse totals are followed either way";

        // Wheel motion seen outside does not arrive later.
        t.input.m_Cursor = {320, 240};
        // With the cursor now inside, the next tick moves exactly one arrow step of 40, so wheel
        // motion read during a rejected tick is not kept for later.
        const float z = t.camera.GetEye().z;
        t.camera.HandleInput();
        EXPECT_FLOAT_EQ(t.camera.GetEye().z - z, 40.0f);
    }
}

TEST(ControlledCamera, DisabledInputFollowsTheMouseButDoesNotMove)
{
    TCameraOnFakeInput t;
    // While disabled, the tick still polls the mouse but moves nothing; the later tick moves only
    // the arrow's 40, so the earlier wheel delta of 120 was consumed, not queued.
    t.camera.SetInputEnabled(false);
    t.input.Press(VK_UP);
    t.input.MoveMouse(0, 0, 120);
    t.camera.HandleInput();
    ExpectVectorNear(t.camera.GetEye(), D3DXVECTOR3(0, 0, 0));

    t.camera.SetInputEnabled(true);
    t.camera.HandleInput();
    ExpectVectorNear(t.camera.GetEye(), D3DXVECTOR3(0, 0, 40));
}

TEST(ControlledCamera, DigitsSaveClearAndRestoreViews)
{
    TCameraOnFakeInput t;
    t.camera.SetPosition(10, 20, 30);
    D3DXMATRIX turned;
    D3DXMatrixRotationY(&turned, 0.7f);
    t.camera.SetOrientation(turned);

    // Ctrl with a digit stores the current eye and orientation in that digit's slot.
    t.input.Press(VK_CONTROL);
    t.input.Press('3');
    t.camera.HandleInput();
    // Keys are released between steps so one still down does not repeat its action in the next
    // tick.
    t.input.ReleaseAll();
    EXPECT_EQ(t.camera.GetState(3).valid, 1);

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    t.camera.SetOrientation(identity);
    t.camera.SetPosition(500, 0, 0);
    // A bare digit restores the slot, bringing back both the eye and the exact orientation matrix.
    t.input.Press('3');
    t.camera.HandleInput();
    t.input.ReleaseAll();
    ExpectVectorNear(t.camera.GetEye(), D3DXVECTOR3(10, 20, 30));
    EXPECT_EQ(t.camera.GetOrientation(), turned);

    // Shift with a digit empties the slot, so the later bare 3 finds nothing and the eye stays at
    // (500, 0, 0).
    t.input.Press(VK_SHIFT);
    t.input.Press('3');
    t.camera.HandleInput();
    t.input.ReleaseAll();
    t.camera.SetPosition(500, 0, 0);
    t.input.Press('3');
    t.camera.HandleInput();
    ExpectVectorNear(t.camera.GetEye(), D3DXVECTOR3(500, 0, 0));
}

TEST(ControlledCamera, TheViewExchangesYAndZWithTheScene)
{
    TCameraOnFakeInput t;
    D3DXMATRIX turned;
    D3DXMatrixRotationY(&turned, 0.4f);
    t.camera.SetOrientation(turned);
    t.camera.SetPosition(1, 2, 3);
    // UpdateView runs before the matrices are read. The camera's own position stays (1, 2, 3),
    // while the world matrix's translation row holds (1, 3, 2).
    t.camera.UpdateView();

    const D3DXVECTOR3 sceneEye(1, 3, 2);
    ExpectVectorNear(t.camera.GetWorldPosition(), D3DXVECTOR3(1, 2, 3));
    ExpectVectorNear(
        D3DXVECTOR3(t.camera.GetWorldMatrix()._41, t.camera.GetWorldMatrix()._42, t.camera.GetWorldMatrix()._43),
        sceneEye);
    // A point one unit ahead in the camera's frame lies on the view's z axis.
    const D3DXVECTOR3 f = Forward(turned);
    // The forward axis is swapped the same way, y for z, to place the point in scene coordinates.
    const D3DXVECTOR3 ahead = sceneEye + D3DXVECTOR3(f.x, f.z, f.y);
    D3DXVECTOR3 inView;
    D3DXVec3TransformCoord(&inView, &ahead, &t.camera.GetViewMatrix());
    ExpectVectorNear(inView, D3DXVECTOR3(0, 0, 1), 1e-5f);
}

TEST(ControlledCamera, ControlKeysDependOnTheMode)
{
    // The movement list is empty, so arrows, End and Insert are claimed in both modes while the
    // six letters are claimed only in letter mode.
    CControlledCamera camera(false);
    ExpectControlKeys(camera,
                      {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_SHIFT, VK_CONTROL, VK_CAPITAL, '0', '5', '9', 255, VK_END,
                       VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_INSERT},
                      {'A', 'D', 'F', 'R', 'S', 'W'}, {},
                      {VK_ESCAPE, VK_SPACE, VK_RETURN, VK_F2, 'Q', 'E', VK_DELETE, VK_NEXT, VK_HOME});
}

TEST(ControlledCamera, ViewMatrixFromAxesMovesTheEyeToTheOrigin)
{
    // Axes chosen as a permutation, so each view coordinate reads one world axis: x from world y,
    // y from world z, z from world x.
    const D3DXVECTOR3 right(0, 1, 0), up(0, 0, 1), forward(1, 0, 0), eye(5, 6, 7);
    const D3DXMATRIX view = ViewMatrixFromAxes(right, up, forward, eye);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &eye, &view);
    ExpectVectorNear(p, D3DXVECTOR3(0, 0, 0), 1e-6f);
    // ahead lies 2 along forward and 1 along up from the eye, so it maps to (0, 1, 2).
    const D3DXVECTOR3 ahead = eye + forward * 2.0f + up;
    D3DXVec3TransformCoord(&p, &ahead, &view);
    ExpectVectorNear(p, D3DXVECTOR3(0, 1, 2), 1e-6f);
}

// The singleton and its state file, in a folder of the test's own.
class ControlledCameraInstance : public ::testing::Test
{
protected:
    // Clearing the instance tears the singleton down after each test, so no test starts with
    // another's camera.
    void TearDown() override { CControlledCamera::SetInstance(nullptr); }

    CWorkingFolder m_Folder;
};

TEST_F(ControlledCameraInstance, WithoutFileOrCameraItCoversAWideRange)
{
    // A second call returns the same object. With no file and no camera, the defaults are near
    // 100, far 260000, step 40 and the default field of view, with every slot empty.
    CControlledCamera* pCamera = CControlledCamera::GetInstance(nullptr);
    ASSERT_NE(pCamera, nullptr);
    EXPECT_EQ(CControlledCamera::GetInstance(nullptr), pCamera);
    EXPECT_EQ(pCamera->GetName(), "ControlledCamera");
    EXPECT_FLOAT_EQ(pCamera->GetNearPlane(), 100.0f);
    EXPECT_FLOAT_EQ(pCamera->GetFarPlane(), 260000.0f);
    EXPECT_FLOAT_EQ(pCamera->GetMoveSpeed(), 40.0f);
    EXPECT_FLOAT_EQ(pCamera->GetFOV(), 1.0471976f);
    for (int slot = 0; slot < CControlledCamera::kStateSlots; ++slot)
        EXPECT_EQ(pCamera->GetState(slot).valid, 0);
}

TEST_F(ControlledCameraInstance, SavedViewOneIsWhereItStarts)
{
    // Only slot 1 is filled; the started camera takes its eye, all 64 bytes of its orientation
    // matrix and its field of view.
    TCameraState states[CControlledCamera::kStateSlots];
    std::memset(states, 0, sizeof(states));
    states[1] = SavedView(10, 20, 30, 0.9f);
    m_Folder.Write(CControlledCamera::kStateFileName, Bytes(states, CControlledCamera::kStateSlots));

    CControlledCamera* pCamera = CControlledCamera::GetInstance(nullptr);
    ExpectVectorNear(pCamera->GetEye(), D3DXVECTOR3(10, 20, 30));
    EXPECT_EQ(0, std::memcmp(&pCamera->GetOrientation(), states[1].orientation, 64));
    EXPECT_FLOAT_EQ(pCamera->GetFOV(), 0.9f);
    // The speed of 175 differs from the default 40, so starting from slot 1 also changes the move
    // speed.
    EXPECT_FLOAT_EQ(pCamera->GetMoveSpeed(), 175.0f);
}

TEST_F(ControlledCameraInstance, ADamagedSavedViewIsSkippedWithALogLine)
{
    TCameraState states[CControlledCamera::kStateSlots];
    std::memset(states, 0, sizeof(states));
    // Slot 1 has a NaN eye, slot 2 an infinite orientation entry, slot 3 a field of view of 1e28
    // and slot 4 an eye 4e8 out; each is expected to count as damaged.
    states[1] = SavedView(std::nanf(""), 20, 30, 0.9f);
    states[2] = SavedView(1, 2, 3, 0.9f);
    states[2].orientation[5] = HUGE_VALF;
    states[3] = SavedView(1, 2, 3, 1e28f);
    states[4] = SavedView(4e8f, 5, 6, 0.9f);
    // A field of view of 0 keeps the camera's own.
    states[5] = SavedView(4, 5, 6, 0.0f);
    m_Folder.Write(CControlledCamera::kStateFileName, Bytes(states, CControlledCamera::kStateSlots));

    LogCapture log;
    CControlledCamera* pCamera = CControlledCamera::GetInstance(nullptr);
    // Started as without a saved view 1.
    EXPECT_FLOAT_EQ(pCamera->GetFarPlane(), 260000.0f);
    EXPECT_FLOAT_EQ(pCamera->GetFOV(), 1.0471976f);
    EXPECT_TRUE(log.Contains("Saved camera view 1 is damaged and was skipped"));
    const D3DXVECTOR3 eye = pCamera->GetEye();
    ASSERT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z));
    // Restoring each damaged slot leaves the eye where it was and logs that slot's own number.
    for (int slot : {2, 3, 4})
    {
        pCamera->RestoreState(slot);
        ExpectVectorNear(pCamera->GetEye(), eye);
        EXPECT_TRUE(log.Contains("Saved camera view " + std::to_string(slot) + " is damaged")) << slot;
    }
    EXPECT_FLOAT_EQ(pCamera->GetFOV(), 1.0471976f);
    // Slot 5 is not damaged: its eye is taken while its zero field of view is not.
    pCamera->RestoreState(5);
    ExpectVectorNear(pCamera->GetEye(), D3DXVECTOR3(4, 5, 6));
    EXPECT_FLOAT_EQ(pCamera->GetFOV(), 1.0471976f);
}

TEST_F(ControlledCameraInstance, ASavedFieldOfViewIsTakenOnlyWhereItGivesAFiniteProjection)
{
    const struct
    {
        float fov;
        bool bTaken;
        float expected; // the field of view afterwards
    } cases[] = {
        {3.14159f, true, 3.14159f},         {D3DX_PI, false, 1.0471976f},
        {4.0f, false, 1.0471976f},          {1e-4f, true, 1e-4f},
        {9e-5f, false, 1.0471976f},         {1e-40f, false, 1.0471976f},
        {std::nanf(""), false, 1.0471976f}, {0.0f, true, 1.0471976f},
        {-2.0f, true, 1.0471976f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fov);
        // The last case's camera saves its views as it goes.
        CControlledCamera::SetInstance(nullptr);
        TCameraState states[CControlledCamera::kStateSlots];
        std::memset(states, 0, sizeof(states));
        states[2] = SavedView(4, 5, 6, c.fov);
        m_Folder.Write(CControlledCamera::kStateFileName, Bytes(states, CControlledCamera::kStateSlots));
        CControlledCamera* pCamera = CControlledCamera::GetInstance(nullptr);
        const D3DXVECTOR3 start = pCamera->GetEye();
        // Captured only after start-up, so the check sees only what RestoreState logs.
        LogCapture log;
        pCamera->RestoreState(2);
        EXPECT_EQ(log.Contains("Saved camera view 2 is damaged and was skipped"), !c.bTaken);
        ExpectVectorNear(pCamera->GetEye(), c.bTaken ? D3DXVECTOR3(4, 5, 6) : start);
        EXPECT_FLOAT_EQ(pCamera->GetFOV(), c.expected);
        // Whatever was taken, the projection rebuilt from the current field of view must hold only
        // finite entries.
        pCamera->UpdateProjection();
        const D3DXMATRIX& projection = pCamera->GetProjectionMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(std::isfinite(projection.m[i / 4][i % 4])) << i;
    }
}

TEST_F(ControlledCameraInstance, ItStartsFromTheCurrentCamerasView)
{
    Camera current("Camera01");
    current.SetNearPlane(5.0f);
    current.SetFarPlane(20000.0f);
    D3DXMATRIX rotation, local;
    D3DXMatrixRotationX(&rotation, 0.3f);
    D3DXMatrixTranslation(&local, 100, 200, 300);
    // The current camera is tilted 0.3 rad about x and then translated to (100, 200, 300), with
    // near 5 and far 20000.
    current.SetLocalMatrix(rotation * local);
    Object root("SceneRoot");
    root.AttachChild(&current);
    // Computes the world matrix that the controlled camera reads its starting view from.
    root.UpdateHierarchy();

    CControlledCamera* pCamera = CControlledCamera::GetInstance(&current);
    // The eye (100, 300, 200) is the translation with y and z exchanged; the 0.3 rad tilt shows up
    // below as a pitch of pi/2 - 0.3.
    ExpectVectorNear(pCamera->GetEye(), D3DXVECTOR3(100, 300, 200));
    EXPECT_NEAR(pCamera->GetNearPlane(), 5.0f, 1e-3f);
    EXPECT_NEAR(pCamera->GetFarPlane(), 20000.0f, 20.0f);
    EXPECT_NEAR(pCamera->GetMoveSpeed(), 100.0f, 0.2f);
    EXPECT_EQ(pCamera->GetProjectionMatrix(), current.GetProjectionMatrix());
    float pitch = 0, yaw = 0;
    pCamera->GetRotationAngles(&pitch, &yaw);
    EXPECT_NEAR(pitch, kHalfPi - 0.3f, 1e-5f);
    EXPECT_NEAR(yaw, 0.0f, 1e-5f);
    root.DetachChild(&current);
}

TEST_F(ControlledCameraInstance, AShortFileFillsOnlyItsWholeRecords)
{
    struct Case
    {
        const char* name;
        size_t nBytes;
        int nFilled;
    };
    // Records are 128 bytes. 256 bytes fill slots 0 and 1, 192 fill only slot 0 with the trailing
    // half record ignored, and anything under 128 fills none.
    const Case cases[] = {
        {"two records", 256, 2},
        {"a record and a half", 192, 1},
        {"less than a record", 100, 0},
        {"empty", 0, 0},
    };
    TCameraState states[CControlledCamera::kStateSlots];
    for (int slot = 0; slot < CControlledCamera::kStateSlots; ++slot)
        states[slot] = SavedView(static_cast<float>(slot), 0, 0, 1.0f);
    const std::string whole = Bytes(states, CControlledCamera::kStateSlots);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Folder.Write("states.bin", whole.substr(0, c.nBytes));
        // A standalone camera given the file name explicitly, so the singleton's own state file is
        // not involved.
        CControlledCamera camera(false);
        camera.LoadStates("states.bin");
        for (int slot = 0; slot < CControlledCamera::kStateSlots; ++slot)
            EXPECT_EQ(camera.GetState(slot).valid, slot < c.nFilled ? 1 : 0) << "slot " << slot;
    }
}

TEST_F(ControlledCameraInstance, ExitWritesTenRecordsKeepingForeignFields)
{
    // Slot 4 holds a sphere-walking camera's centre and roll.
    TCameraState states[CControlledCamera::kStateSlots];
    std::memset(states, 0, sizeof(states));
    // Only fields this camera does not set are filled in slot 4, so the saved record must carry
    // them over from the file.
    states[4].centre[1] = 77.0f;
    states[4].roll = 0.25f;
    states[4].reserved[0] = 0xAB;
    m_Folder.Write(CControlledCamera::kStateFileName, Bytes(states, CControlledCamera::kStateSlots));

    CControlledCamera* pCamera = CControlledCamera::GetInstance(nullptr);
    CFakeCameraInput input;
    pCamera->SetInput(&input);
    pCamera->SetPosition(1, 2, 3);
    input.Press(VK_CONTROL);
    input.Press('4');
    pCamera->HandleInput();
    // Clearing the instance runs the exit save into the working folder.
    CControlledCamera::SetInstance(nullptr);

    const std::string file = m_Folder.Read(CControlledCamera::kStateFileName);
    // Ten records of 128 bytes.
    ASSERT_EQ(file.size(), 1280u);
    // Offsets within a record, as read here: eye at 0, 4 and 8; centre[1] at 16; the orientation's
    // 16 floats from 36; reserved from 100; valid at 108; then far 112, near 116, field of view
    // 120 and roll 124.
    const size_t record = 4 * 128;
    EXPECT_FLOAT_EQ(At<float>(file, record + 0), 1.0f);
    EXPECT_FLOAT_EQ(At<float>(file, record + 4), 2.0f);
    EXPECT_FLOAT_EQ(At<float>(file, record + 8), 3.0f);
    EXPECT_FLOAT_EQ(At<float>(file, record + 16), 77.0f) << "centre kept";
    // The saved orientation is expected to have its first and sixteenth floats both at 1.
    EXPECT_FLOAT_EQ(At<float>(file, record + 36), 1.0f) << "orientation row by row";
    EXPECT_FLOAT_EQ(At<float>(file, record + 36 + 4 * 15), 1.0f);
    EXPECT_EQ(static_cast<unsigned char>(file[record + 100]), 0xAB);
    EXPECT_EQ(file[record + 108], 1) << "valid";
    EXPECT_FLOAT_EQ(At<float>(file, record + 112), 260000.0f) << "far";
    EXPECT_FLOAT_EQ(At<float>(file, record + 116), 100.0f) << "near";
    EXPECT_FLOAT_EQ(At<float>(file, record + 120), 1.0471976f) << "FOV";
    EXPECT_FLOAT_EQ(At<float>(file, record + 124), 0.25f) << "roll kept";
    EXPECT_EQ(file[3 * 128 + 108], 0) << "other slots stay empty";
}

TEST_F(ControlledCameraInstance, TheInputTimerStopsWithItsCamera)
{
    CControlledCamera* pCamera = CControlledCamera::GetInstance(nullptr);
    CFakeCameraInput input;
    pCamera->SetInput(&input);
    // Pumps this thread's messages until the fake has been polled twice or 5 seconds pass, since
    // the camera's ticks arrive as timer messages.
    const DWORD start = GetTickCount();
    MSG msg;
    while (input.m_nPolls < 2 && GetTickCount() - start < 5000)
    {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        else
            Sleep(5);
    }
    EXPECT_GE(input.m_nPolls, 2) << "ticks arrive from the message loop";

    CControlledCamera::SetInstance(nullptr);
    // After teardown, waiting 60 ms and finding no WM_TIMER queued shows the timer no longer
    // fires.
    Sleep(60);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) << "the timer was killed";
}
