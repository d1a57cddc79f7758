/*
 * Tests the sphere-walking camera through a fake input that each HandleInput call reads: pressed
 * keys and buttons, the cursor position, and requests to show or hide the cursor. TWalker wires a
 * non-persisting walker to that input. The movement tests run HandleInput for a fixed number of
 * ticks, then check the eye's distance from the centre and the forward axis. The state tests write
 * and read the state file in a working folder: view slot 1 is saved beside the free camera's
 * fields and is taken back only when valid.
 */
#include "SceneGraph/RoundControlledCamera.h"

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
// Each component is compared on its own, so a failure names the axis. Callers pass a tighter
// tolerance for unit axes and 1e-2 where a transformed position carries float rounding at a
// distance of 20000.
void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The walker is built with false, and the state tests show such a camera does not start from the
// state file, so every case begins from the fresh pose at (0, 0, 20000).
struct TWalker
{
    // SetInput takes the input's address, so the input must outlive the camera. Declaring input
    // before camera makes it be built first and destroyed last.
    TWalker() { camera.SetInput(&input); }
    CFakeCameraInput input;
    CRoundControlledCamera camera{false};
};

// The angle between the forward axis and the direction to the centre.
float Tilt(const CRoundControlledCamera& camera)
{
    // Both vectors are normalised before the dot product, so acosf gives the angle alone. It is 0
    // when forward points at the centre and pi/2 when forward is tangent, as for a fresh camera
    // with forward +y and centre along -z.
    D3DXVECTOR3 down = camera.GetCentre() - camera.GetEye(), forward = camera.GetForwardAxis();
    D3DXVec3Normalize(&down, &down);
    D3DXVec3Normalize(&forward, &forward);
    return acosf(D3DXVec3Dot(&down, &forward));
}
}

// The view matrix's second column is +z (up, away from the centre) and its third is +y (the look
// direction), so the fresh camera looks along the surface with the centre straight below.
TEST(RoundControlledCamera, AFreshCameraLooksAlongTheSurface)
{
    TWalker t;
    t.camera.UpdateView();
    ExpectVectorNear(t.camera.GetEye(), D3DXVECTOR3(0, 0, 20000));
    const D3DXMATRIX& view = t.camera.GetViewMatrix();
    ExpectVectorNear(D3DXVECTOR3(view._12, view._22, view._32), D3DXVECTOR3(0, 0, 1), 1e-6f);
    ExpectVectorNear(D3DXVECTOR3(view._13, view._23, view._33), D3DXVECTOR3(0, 1, 0), 1e-6f);
    // The eye sits at the view's origin.
    D3DXVECTOR3 eye = t.camera.GetEye(), inView;
    // The 1e-2 tolerance allows for rounding when a point 20000 units out is carried through the
    // view matrix.
    D3DXVec3TransformCoord(&inView, &eye, &view);
    ExpectVectorNear(inView, D3DXVECTOR3(0, 0, 0), 1e-2f);
}

// One hundred ticks of the right arrow turn the eye by 1 rad about the forward axis, so each tick
// turns 0.01 rad. The eye stays on the 20000 sphere and in the x-z plane, and the forward axis
// stays +y.
TEST(RoundControlledCamera, WalkingSidewaysTurnsTheEyeAboutTheForwardAxis)
{
    TWalker t;
    t.input.Press(VK_RIGHT);
    for (int tick = 0; tick < 100; ++tick)
        t.camera.HandleInput();
    const D3DXVECTOR3 start(0, 0, 20000), eye = t.camera.GetEye();
    EXPECT_NEAR(D3DXVec3Length(&eye), 20000.0f, 1.0f);
    // The angle from the start is acos of the dot product over the product of the lengths; the
    // start's length is 20000 exactly.
    EXPECT_NEAR(acosf(D3DXVec3Dot(&start, &eye) / (20000.0f * D3DXVec3Length(&eye))), 1.0f, 1e-3f);
    EXPECT_NEAR(eye.y, 0.0f, 1.0f) << "the turn is about the forward axis";
    ExpectVectorNear(t.camera.GetForwardAxis(), D3DXVECTOR3(0, 1, 0));
}

// Fifty ticks of the up arrow carry the eye towards +y over the sphere. A y above 9000 at radius
// 20000 means a turn of more than about 0.47 rad, and a zero dot of eye and forward shows that
// forward stays tangent.
TEST(RoundControlledCamera, WalkingForwardKeepsTheDistanceAndTheViewAlongTheSurface)
{
    TWalker t;
    t.input.Press(VK_UP);
    for (int tick = 0; tick < 50; ++tick)
        t.camera.HandleInput();
    const D3DXVECTOR3 eye = t.camera.GetEye(), forward = t.camera.GetForwardAxis();
    EXPECT_NEAR(D3DXVec3Length(&eye), 20000.0f, 1.0f);
    EXPECT_GT(eye.y, 9000.0f) << "moved the way it looks";
    EXPECT_NEAR(D3DXVec3Dot(&eye, &forward), 0.0f, 1.0f);
}

// Each case presses the left button with the cursor at (200, 200), from where motion is counted,
// then moves the cursor down and checks the tilt. With 190 counts the tilt would be 0.55 - 0.057 =
// 0.493 rad, below the lower limit of about 0.5236, so with the limit on the whole move is undone
// and the tilt stays 0.55. With 50 counts the tilt is 0.535, inside the limits, so the move is
// kept.
TEST(RoundControlledCamera, TheTiltLimitUndoesAMoveTooCloseToStraightDown)
{
    struct Case
    {
        const char* name;
        bool bLimit;
        int nCursorY;
        float fTilt;
    };
    // Limits whose mean is 0.55 rad from straight down; a cursor move of n
    // counts down tilts towards the centre by n x 0.0003 rad.
    const Case cases[] = {
        {"within 30 degrees of straight down: undone", true, 390, 0.55f},
        {"within the limits", true, 250, 0.55f - 50 * 0.0003f},
        {"without the limit", false, 390, 0.55f - 190 * 0.0003f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TWalker t;
        // Only the fourth argument, the tilt limit, differs between cases. The later key test
        // shows that the second and third arguments switch the roll and altitude keys.
        t.camera.SetOptions(true, true, true, c.bLimit);
        t.camera.SetTiltLimits(0.5235988f, 0.5764012f);
        // After SetTiltLimits the tilt is the mean of the limits, 0.55 rad, which is checked
        // before any input arrives.
        ASSERT_NEAR(Tilt(t.camera), 0.55f, 1e-4f);

        t.input.Press(VK_LBUTTON);
        t.input.m_Cursor = {200, 200};
        t.camera.HandleInput();
        t.input.m_Cursor = {200, c.nCursorY};
        t.camera.HandleInput();
        EXPECT_NEAR(Tilt(t.camera), c.fTilt, 1e-4f);
    }
}

// Without the left button, cursor motion neither steers nor asks to show or hide the cursor.
// Pressing the button hides the cursor. A jump from 300 to 450 passes the band's edge, so the
// cursor is put back at 200, and the 150 counts turn the heading by 150 x 0.002 = 0.3 rad.
// Releasing the button shows the cursor again at (300, 300), where the press began.
TEST(RoundControlledCamera, SteeringHidesAndRecentresTheCursorAndGivesItBack)
{
    TWalker t;
    t.input.m_Cursor = {300, 300};
    t.camera.HandleInput();
    EXPECT_TRUE(t.input.m_Shows.empty()) << "without the button the mouse does not steer";
    ExpectVectorNear(t.camera.GetForwardAxis(), D3DXVECTOR3(0, 1, 0));

    t.input.Press(VK_LBUTTON);
    t.camera.HandleInput();
    ASSERT_EQ(t.input.m_Shows, std::vector<bool>{false});
    // Past the band's edge the cursor is pulled back without counting as motion.
    t.input.m_Cursor = {450, 300};
    t.camera.HandleInput();
    EXPECT_EQ(t.input.m_Cursor.x, 200);
    const D3DXVECTOR3 afterJump = t.camera.GetForwardAxis();
    // atan2 of x over y is the heading measured from +y. Only its size is checked, so the
    // direction of the turn is left open.
    const float turned = atan2f(afterJump.x, afterJump.y);
    EXPECT_NEAR(std::fabs(turned), 150 * 0.002f, 1e-4f);

    t.input.Release(VK_LBUTTON);
    t.camera.HandleInput();
    EXPECT_EQ(t.input.m_Shows, (std::vector<bool>{false, true}));
    EXPECT_EQ(t.input.m_Cursor.x, 300);
    EXPECT_EQ(t.input.m_Cursor.y, 300);
}

// Each case presses its keys for one HandleInput. End and Insert move the eye 100 units along z,
// and Delete and Page Down roll by 0.01 rad. When both keys of a pair are down, End and Delete
// win. With an option off, its keys leave the height at 20000 and the roll at 0.
TEST(RoundControlledCamera, AltitudeAndRollKeysFollowTheirOptions)
{
    struct Case
    {
        const char* name;
        bool bRollKeys, bAltitudeKeys;
        std::vector<int> keys;
        float fHeight, fRoll;
    };
    const Case cases[] = {
        {"End rises", true, true, {VK_END}, 20100, 0},
        {"Insert sinks", true, true, {VK_INSERT}, 19900, 0},
        {"up wins", true, true, {VK_END, VK_INSERT}, 20100, 0},
        {"altitude keys off", true, false, {VK_END}, 20000, 0},
        {"Delete rolls left", true, true, {VK_DELETE}, 20000, -0.01f},
        {"Delete wins over Page Down", true, true, {VK_DELETE, VK_NEXT}, 20000, -0.01f},
        {"Page Down rolls right", true, true, {VK_NEXT}, 20000, 0.01f},
        {"roll keys off", false, true, {VK_NEXT}, 20000, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TWalker t;
        // The first argument stays true and the tilt limit stays off, so only the two key options
        // vary.
        t.camera.SetOptions(true, c.bRollKeys, c.bAltitudeKeys, false);
        for (int key : c.keys)
            t.input.Press(key);
        t.camera.HandleInput();
        EXPECT_NEAR(t.camera.GetEye().z, c.fHeight, 1e-2f);
        EXPECT_NEAR(t.camera.GetRoll(), c.fRoll, 1e-7f);
    }
}

// SetPose keeps the heading towards +y but puts forward at the mean of the default limits, m of
// about 1.309 rad, so forward is (0, sin m, -cos m). SetRadius then moves the eye to 500 along its
// own direction.
TEST(RoundControlledCamera, MeanTiltKeepsTheHeadingOfAPose)
{
    TWalker t;
    t.camera.SetPose(D3DXVECTOR3(0, 0, 20000), D3DXVECTOR3(0, 1, 0));
    // Halfway between 30 and 120 degrees from straight down.
    const float mean = (0.5235988f + 2.0943952f) / 2;
    ExpectVectorNear(t.camera.GetForwardAxis(), D3DXVECTOR3(0, sinf(mean), -cosf(mean)), 1e-5f);

    t.camera.SetRadius(500.0f);
    ExpectVectorNear(t.camera.GetEye(), D3DXVECTOR3(0, 0, 500));
}

TEST(RoundControlledCamera, ControlKeysDependOnTheMode)
{
    CRoundControlledCamera camera(false);
    // The keys are checked on a non-persisting walker. The movement keys exercised above (arrows,
    // Insert, Delete, End, Page Down) share the third list.
    ExpectControlKeys(camera, {VK_LBUTTON, VK_CONTROL, VK_CAPITAL, '0', '9', 255}, {'A', 'D', 'F', 'R', 'S', 'W'},
                      {VK_NEXT, VK_END, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_INSERT, VK_DELETE},
                      {VK_RBUTTON, VK_MBUTTON, VK_SHIFT, VK_ESCAPE, VK_PRIOR, 'Q'});
}

// Fixture for the state tests. m_Folder holds the folder where the state file is written and read,
// and TearDown clears the shared camera instance so that an instance made in one test does not
// reach the next.
class RoundControlledCameraStates : public ::testing::Test
{
protected:
    void TearDown() override { CControlledCamera::SetInstance(nullptr); }

    // A saved view the sphere walker takes.
    static TCameraState GoodView()
    {
        // memset zeroes every field and all padding, so a field that no case sets is 0 rather than
        // garbage. valid = 1, an eye 9000 up z, a unit forward axis, near 2 below far 70000 and a
        // 1 rad opening together pass the check.
        TCameraState good;
        std::memset(&good, 0, sizeof(good));
        good.valid = 1;
        good.eye[2] = 9000.0f;
        good.forward[0] = 1.0f;
        good.nearPlane = 2.0f;
        good.farPlane = 70000.0f;
        good.fov = 1.0f;
        return good;
    }

    // The state file with the view in slot 1 and nothing else.
    void WriteViewOne(const TCameraState& view)
    {
        // kStateSlots zeroed states with only slot 1 filled. The array is written as raw bytes, so
        // the file layout is the array's memory layout.
        TCameraState states[CControlledCamera::kStateSlots];
        std::memset(states, 0, sizeof(states));
        states[1] = view;
        m_Folder.Write(CControlledCamera::kStateFileName,
                       std::string(reinterpret_cast<const char*>(states), sizeof(states)));
    }

    // All 16 entries are checked, reading row i / 4 and column i % 4. A refused view or an
    // edge-case view must not leave NaN or infinity in the projection.
    static void ExpectFiniteProjection(const CRoundControlledCamera& walker, const char* what)
    {
        const D3DXMATRIX& projection = walker.GetProjectionMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(std::isfinite(projection.m[i / 4][i % 4])) << what;
    }

    CWorkingFolder m_Folder;
};

// A persisting free camera saves slot 1 with a 0.5 rad Y turn. A persisting walker then saves its
// own pose, with a -0.01 roll from one Delete tick, into the same slot. The file keeps the free
// camera's orientation beside the walker's eye and roll, so the walker writes only its own fields.
// A new persisting walker starts from that view, while a non-persisting one ignores it.
TEST_F(RoundControlledCameraStates, ItSavesItsOwnFieldsBesideTheFreeCamerasAndStartsFromViewOne)
{
    // The free camera saves slot 1 first.
    {
        CFakeCameraInput input;
        CControlledCamera freeCamera(true);
        freeCamera.SetInput(&input);
        D3DXMATRIX turned;
        D3DXMatrixRotationY(&turned, 0.5f);
        freeCamera.SetOrientation(turned);
        // Control together with '1' saves the current view into slot 1 on this HandleInput.
        input.Press(VK_CONTROL);
        input.Press('1');
        freeCamera.HandleInput();
    }
    {
        CFakeCameraInput input;
        CRoundControlledCamera walker(true);
        walker.SetInput(&input);
        walker.SetPose(D3DXVECTOR3(0, 0, 9000), D3DXVECTOR3(1, 0, 0));
        input.Press(VK_DELETE);
        walker.HandleInput();
        // ReleaseAll lifts Delete so the saving tick does not roll again; the saved roll stays one
        // tick's -0.01.
        input.ReleaseAll();
        input.Press(VK_CONTROL);
        input.Press('1');
        walker.HandleInput();
    }
    const std::string file = m_Folder.Read(CControlledCamera::kStateFileName);
    // The 1280 bytes are the whole slot array. Slot 1 starts 128 bytes in, one TCameraState after
    // slot 0.
    ASSERT_EQ(file.size(), 1280u);
    TCameraState saved;
    std::memcpy(&saved, file.data() + 128, sizeof(saved));
    EXPECT_EQ(saved.valid, 1);
    EXPECT_FLOAT_EQ(saved.eye[2], 9000.0f);
    EXPECT_FLOAT_EQ(saved.roll, -0.01f);
    // cosf(0.5) is the first orientation entry of the free camera's 0.5 rad Y rotation, still
    // present after the walker's save.
    EXPECT_FLOAT_EQ(saved.orientation[0], cosf(0.5f)) << "the free camera's orientation is kept";

    CRoundControlledCamera restarted(false);
    CRoundControlledCamera persisting(true);
    ExpectVectorNear(persisting.GetEye(), D3DXVECTOR3(0, 0, 9000));
    EXPECT_FLOAT_EQ(persisting.GetRoll(), -0.01f);
    ExpectVectorNear(persisting.GetForwardAxis(), D3DXVECTOR3(saved.forward), 1e-6f);
    // Only persisting cameras read the file.
    ExpectVectorNear(restarted.GetEye(), D3DXVECTOR3(0, 0, 20000));
}

// Each case spoils one field of the good view in slot 1. The walker must refuse the whole view,
// keep the fresh eye at 20000, log that view 1 is damaged, and still have a finite projection.
// Together the cases require finite values, 0 < near < far without huge planes, a non-zero forward
// axis, and an opening of at least 1e-4 and below pi.
TEST_F(RoundControlledCameraStates, ADamagedSavedViewOneLeavesTheFreshCamera)
{
    const struct
    {
        const char* damage;
        void (*apply)(TCameraState&);
    } cases[] = {
        {"NaN eye", [](TCameraState& s) { s.eye[0] = std::nanf(""); }},
        {"far planes", [](TCameraState& s) { s.nearPlane = 1e28f, s.farPlane = 1.1e28f; }},
        {"near behind the eye", [](TCameraState& s) { s.nearPlane = -1.0f; }},
        {"far before near", [](TCameraState& s) { s.farPlane = 1.0f; }},
        {"no forward axis", [](TCameraState& s) { s.forward[0] = 0.0f; }},
        {"a half turn open", [](TCameraState& s) { s.fov = 3.2f; }},
        {"exactly a half turn open", [](TCameraState& s) { s.fov = D3DX_PI; }},
        {"no opening", [](TCameraState& s) { s.fov = 0.0f; }},
        {"a denormal opening", [](TCameraState& s) { s.fov = 1e-40f; }},
        {"an opening below the narrowest", [](TCameraState& s) { s.fov = 9e-5f; }},
        {"far on near", [](TCameraState& s) { s.farPlane = s.nearPlane; }},
        {"infinite roll", [](TCameraState& s) { s.roll = HUGE_VALF; }},
    };
    for (const auto& c : cases)
    {
        TCameraState view = GoodView();
        c.apply(view);
        WriteViewOne(view);
        // The capture is made before the walker because the damage message is logged while the
        // walker is being built.
        LogCapture log;
        CRoundControlledCamera walker(true);
        ExpectVectorNear(walker.GetEye(), D3DXVECTOR3(0, 0, 20000));
        EXPECT_TRUE(log.Contains("Saved camera view 1 is damaged")) << c.damage;
        ExpectFiniteProjection(walker, c.damage);
    }
}

// These are the counterparts of the damage cases just inside the check: the narrowest opening
// 1e-4, an opening just under pi, and far 0.0001 beyond near. Each view is taken: the eye comes
// from the file, nothing is logged as damaged, the opening is kept as saved, and the projection
// built from it is finite.
TEST_F(RoundControlledCameraStates, ViewsAtTheEdgesOfTheCheckAreTaken)
{
    const struct
    {
        const char* edge;
        float farPlane, fov;
    } cases[] = {
        {"the narrowest opening", 70000.0f, 1e-4f},
        {"just below a half turn", 70000.0f, 3.14159f},
        {"far just beyond near", 2.0001f, 1.0f},
    };
    for (const auto& c : cases)
    {
        TCameraState view = GoodView();
        view.farPlane = c.farPlane;
        view.fov = c.fov;
        WriteViewOne(view);
        LogCapture log;
        CRoundControlledCamera walker(true);
        ExpectVectorNear(walker.GetEye(), D3DXVECTOR3(0, 0, 9000));
        EXPECT_FALSE(log.Contains("damaged")) << c.edge;
        EXPECT_FLOAT_EQ(walker.GetFOV(), c.fov) << c.edge;
        // The projection is rebuilt from the restored opening and planes before it is checked.
        walker.UpdateProjection();
        ExpectFiniteProjection(walker, c.edge);
    }
}

// With the shared slot empty, the walker's GetInstance makes a walker, and both the base getter
// and the walker getter return it. Once the slot is cleared, the base getter makes a plain free
// camera, and the walker getter then returns that same object rather than a walker.
TEST_F(RoundControlledCameraStates, ItTakesTheSingletonSlotOnlyWhenFree)
{
    CControlledCamera* pWalker = CRoundControlledCamera::GetInstance(false);
    ASSERT_NE(dynamic_cast<CRoundControlledCamera*>(pWalker), nullptr);
    EXPECT_EQ(CControlledCamera::GetInstance(nullptr), pWalker);
    EXPECT_EQ(CRoundControlledCamera::GetInstance(true), pWalker);

    CControlledCamera::SetInstance(nullptr);
    CControlledCamera* pFree = CControlledCamera::GetInstance(nullptr);
    EXPECT_EQ(CRoundControlledCamera::GetInstance(false), pFree);
    EXPECT_EQ(dynamic_cast<CRoundControlledCamera*>(pFree), nullptr);
}
