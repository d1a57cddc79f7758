/*
 * Exercises the scene object's hierarchy walk. Parent chains build world matrices, attaching moves
 * a child between parents, and static flags hold a world matrix until it is invalidated. It also
 * covers modifiers that run on each walk and objects built from scene messages. Each test builds
 * objects on the stack and calls UpdateHierarchy on the root before reading world positions. The
 * ObjectDebugInfo fixture aims a camera along +x on a test device, so the walk's debug drawing of
 * axes, name text and key paths can be read back through the debug drawing helpers.
 */
#include "SceneGraph/Object.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/ObjectModifier.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DebugDrawing.h"
#include "TestSupport/LogCapture.h"

#include "SceneMessageBuilders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Each axis is checked within 1e-4, so positions from matrices built with D3DX_PI / 2 still match
// whole numbers despite float rounding in the rotation.
void ExpectPosition(const D3DXVECTOR3& actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x, x, 1e-4f);
    EXPECT_NEAR(actual.y, y, 1e-4f);
    EXPECT_NEAR(actual.z, z, 1e-4f);
}

// Records the objects it is applied to and can queue another modifier.
class RecordingModifier : public ObjectModifier
{
public:
    explicit RecordingModifier(std::string name) : m_Name(std::move(name)) {}
    // Counts every call. The first call that finds a pending modifier hands it to the object and
    // clears it through std::exchange, so that modifier is queued once however often Apply runs.
    void Apply(Object* pObject) override
    {
        ++m_nCalls;
        if (m_pToQueue)
            pObject->QueueModifier(std::exchange(m_pToQueue, nullptr));
    }
    std::string GetName() override { return m_Name; }

    std::string m_Name;
    int m_nCalls = 0;
    // Modifier to hand over on the next Apply; null means there is nothing to queue.
    ObjectModifier* m_pToQueue = nullptr;
};
}

TEST(Object, WorldMatricesFollowTheChainOfParents)
{
    Object root("SceneRoot"), arm("Arm"), hand("Hand");
    root.AttachChild(&arm);
    arm.AttachChild(&hand);
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
    // D3DX multiplies row vectors, so the turn applies before the translation. The arm sits at
    // (10, 0, 0), turned 90 degrees about z.
    arm.SetLocalMatrix(turn * Translation(10, 0, 0));
    hand.SetLocalPosition(D3DXVECTOR3(1, 0, 0));

    root.UpdateHierarchy();

    ExpectPosition(arm.GetWorldPosition(), 10, 0, 0);
    // The hand's x offset is turned to y by the arm.
    ExpectPosition(hand.GetWorldPosition(), 10, 1, 0);
    EXPECT_EQ(hand.GetParentName(), "Arm");
    EXPECT_EQ(hand.GetDistanceToWorldPosition(10, 1, 0), 0.0f);
    // (13, 5, 0) minus (10, 1, 0) is (3, 4, 0), whose length is 5.
    EXPECT_NEAR(hand.GetDistanceToWorldPosition(13, 5, 0), 5.0f, 1e-3f);
}

TEST(Object, AttachingMovesTheChildAndDetachingTheLastClearsChildren)
{
    Object first("First"), second("Second"), child("Child");
    first.AttachChild(&child);
    // Attaching to a second parent takes the child out of the first parent's list and resets its
    // parent pointer.
    second.AttachChild(&child);
    EXPECT_TRUE(first.GetChildren().empty());
    EXPECT_FALSE(first.HasChildren());
    EXPECT_EQ(child.GetParent(), &second);

    child.SetLocalPosition(D3DXVECTOR3(1, 2, 3));
    // This removes the last child, so HasChildren turns false along with the empty list.
    second.DetachChild(&child);
    EXPECT_FALSE(second.HasChildren());
    second.UpdateHierarchy();
    // Not visited any more: the world matrix stays identity.
    ExpectPosition(child.GetWorldPosition(), 0, 0, 0);
}

TEST(Object, StaticObjectsKeepTheirWorldUntilInvalidated)
{
    Object root("SceneRoot"), parent("Parent"), child("Child");
    root.AttachChild(&parent);
    parent.AttachChild(&child);
    root.UpdateHierarchy();
    // Set after the first walk, so the identity world matrix from that walk is what gets held.
    child.SetStatic(true);

    parent.SetLocalPosition(D3DXVECTOR3(5, 0, 0));
    root.UpdateHierarchy();
    // The parent moved to x 5, but the static child keeps its old world position.
    ExpectPosition(child.GetWorldPosition(), 0, 0, 0);

    // Invalidating the parent clears the static flag on its descendant, so the next walk picks up
    // the 5.
    parent.Invalidate();
    EXPECT_FALSE(child.IsStatic());
    root.UpdateHierarchy();
    ExpectPosition(child.GetWorldPosition(), 5, 0, 0);
}

TEST(Object, ANewLocalMatrixMovesAStaticObjectAndItsChildren)
{
    Object root("SceneRoot"), parent("Parent"), child("Child");
    root.AttachChild(&parent);
    parent.AttachChild(&child);
    root.UpdateHierarchy();
    parent.SetStatic(true);
    child.SetStatic(true);

    // A new local matrix clears the static flag on the object itself and on its child, so the walk
    // moves both.
    parent.SetLocalMatrix(Translation(5, 0, 0));
    EXPECT_FALSE(parent.IsStatic());
    EXPECT_FALSE(child.IsStatic());
    root.UpdateHierarchy();
    ExpectPosition(parent.GetWorldPosition(), 5, 0, 0);
    ExpectPosition(child.GetWorldPosition(), 5, 0, 0);
}

TEST(Object, ModifiersRunInOrderAndQueuedOnesJoinAtTheNextWalk)
{
    Object object("Object");
    RecordingModifier first("Noise"), second("Drift"), third("Noise"), queued("Queued");
    // first queues the extra modifier during its first Apply.
    first.m_pToQueue = &queued;
    object.AddModifier(&first);
    object.AddModifier(&second);
    object.AddModifier(&third);

    object.UpdateHierarchy();
    // The queued modifier is counted at once (3 added plus 1 queued gives 4) but is not run in the
    // walk that queued it.
    EXPECT_EQ(queued.m_nCalls, 0);
    EXPECT_EQ(object.GetModifierCount(), 4);
    object.UpdateHierarchy();
    EXPECT_EQ(queued.m_nCalls, 1);
    // The second walk runs first again, giving 2 calls, and the queued modifier once.
    EXPECT_EQ(first.m_nCalls, 2);

    // The second argument picks among modifiers of the same name in their order: Noise 0 is first,
    // Noise 1 is third, and Noise 2 does not exist.
    EXPECT_EQ(object.FindModifier("Noise", 0), &first);
    EXPECT_EQ(object.FindModifier("Noise", 1), &third);
    EXPECT_EQ(object.FindModifier("Noise", 2), nullptr);
    // Indexes below zero or at the count give null rather than failing.
    EXPECT_EQ(object.GetModifier(-1), nullptr);
    EXPECT_EQ(object.GetModifier(4), nullptr);
    object.RemoveModifier(&second);
    // Removing shifts later modifiers down, so third moves from index 2 to index 1.
    EXPECT_EQ(object.GetModifier(1), &third);
}

TEST(Object, ForEachDescendantVisitsChildrenBeforeGrandchildren)
{
    Object root("Root"), a("A"), b("B"), a1("A1"), b1("B1");
    root.AttachChild(&a);
    root.AttachChild(&b);
    a.AttachChild(&a1);
    b.AttachChild(&b1);
    std::vector<std::string> names;
    root.ForEachDescendant([&](Object* pObject) { names.push_back(pObject->GetName()); });
    // Breadth-first: both children come before any grandchild.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "A1", "B1"}));
    // An empty std::function is called rather than skipped, so it throws bad_function_call.
    EXPECT_THROW(root.ForEachDescendant(nullptr), std::bad_function_call);
}

TEST(Object, CopyJoinsTheSourcesParentWithoutChildrenAndSharesKeys)
{
    ScenePack::ObjectProperties message;
    message.set_name("Fish");
    // Three keys at times 0, 33 and 66, translated to x 0, 1 and 2.
    for (int key = 0; key < 3; ++key)
    {
        ScenePack::MatrixFrame* pFrame = message.add_matrixframe();
        pFrame->set_time(key * 33);
        SetMatrix(pFrame->mutable_matrix(), Translation(static_cast<float>(key), 0, 0));
    }
    Object root("Root"), child("Child");
    Object fish(message);
    RecordingModifier modifier("Noise");
    root.AttachChild(&fish);
    fish.AttachChild(&child);
    fish.AddModifier(&modifier);

    // The copy takes the new name and joins the end of fish's parent's child list. It gets no
    // children and no modifiers.
    Object copy(fish, "Fish02");
    EXPECT_EQ(copy.GetName(), "Fish02");
    EXPECT_EQ(copy.GetParent(), &root);
    EXPECT_EQ(root.GetChildren().back(), &copy);
    EXPECT_TRUE(copy.GetChildren().empty());
    EXPECT_FALSE(copy.HasChildren());
    EXPECT_EQ(copy.GetModifierCount(), 0);
    // Address equality: the copy refers to the very key matrix storage of its source.
    EXPECT_EQ(&copy.GetKeyMatrices(), &fish.GetKeyMatrices());

    // A free object can be copied too; the copy stays free.
    Object free("Free");
    Object freeCopy(free, "FreeCopy");
    EXPECT_EQ(freeCopy.GetParent(), nullptr);
}

TEST(Object, BuildsFromASceneMessage)
{
    struct Case
    {
        const char* name;
        bool billboard;
        bool upAligned;
    };
    // Only the bb3_ prefix gives a billboard, and an up-aligned one. bb_Ray01 is not a billboard,
    // yet IsAxialBillboard holds in every case.
    const Case cases[] = {{"bb3_Plant", true, true}, {"bb_Ray01", false, false}, {"Rock", false, false}};
    for (const Case& c : cases)
    {
        ScenePack::ObjectProperties message;
        message.set_name(c.name);
        message.set_parentname("Reef");
        message.set_animtimestart(100);
        message.set_animtimeend(2000);
        ScenePack::MatrixFrame* pFrame = message.add_matrixframe();
        pFrame->set_time(0);
        SetMatrix(pFrame->mutable_matrix(), Translation(1, 2, 3));
        message.set_metadata("{\"glow\": 2}");

        Object object(message);
        EXPECT_EQ(object.GetName(), c.name);
        EXPECT_EQ(object.GetParentName(), "Reef");
        EXPECT_EQ(object.IsBillboard(), c.billboard) << c.name;
        EXPECT_EQ(object.IsUpAlignedBillboard(), c.upAligned) << c.name;
        EXPECT_TRUE(object.IsAxialBillboard());
        EXPECT_EQ(object.GetAnimationStartTime(), 100);
        EXPECT_EQ(object.GetAnimationEndTime(), 2000u);
        // With a single key, the frame interval is 1/30 as a float.
        EXPECT_FLOAT_EQ(object.GetFrameInterval(), 0.033333335f);
        ExpectPosition(object.GetLocalPosition(), 1, 2, 3);
        EXPECT_EQ(object.GetMetadata()["glow"], 2);
    }
}

TEST(Object, MetadataThatIsNotJsonIsLoggedAndLeftEmpty)
{
    ScenePack::ObjectProperties message;
    message.set_name("Broken");
    message.set_metadata("{\"glow\": ");
    LogCapture log;
    std::unique_ptr<Object> pObject;
    // A JSON parse failure must not escape the constructor.
    ASSERT_NO_THROW(pObject = std::make_unique<Object>(message));
    EXPECT_TRUE(pObject->GetMetadata().is_null());
    // The log line names the object in quotes.
    EXPECT_TRUE(log.Contains("\"Broken\"")) << log.Text();
}

TEST(Object, BillboardWithoutCameraKeepsThePlainWorldMatrix)
{
    // The camera is static on Object and shared by all objects; clearing it leaves the billboard
    // nothing to face.
    Object::SetCamera(nullptr);
    Object root("Root"), board("bb_Board");
    root.AttachChild(&board);
    board.SetBillboard();
    board.SetLocalPosition(D3DXVECTOR3(4, 5, 6));
    root.UpdateHierarchy();
    const D3DXMATRIX expected = Translation(4, 5, 6);
    // With no camera, the world matrix is just the local translation.
    EXPECT_EQ(board.GetWorldMatrix(), expected);
}

namespace
{
// A camera at the origin looking along +x with z up, drawn on a 256 x 256
// device: straight ahead is the centre, world -y is the right of the view.
class ObjectDebugInfo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        const D3DXMATRIX lookAlongX(0, -1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 1);
        m_Camera.SetLocalMatrix(lookAlongX);
        m_Root.AttachChild(&m_Camera);
        m_Root.UpdateHierarchy();
        // Activated after the root walk, so the camera's world matrix is current when it takes
        // effect.
        m_Camera.Activate();
        // Drops anything drawn during setup, so tests read only their own debug output.
        GetDebugInfo()->Clear();
    }
    void TearDown() override
    {
        GetDebugInfo()->Clear();
        // Unlinks the camera from the root before both members are destroyed, and unhooks the
        // device set in SetUp.
        m_Root.DetachChild(&m_Camera);
        GetRenderDevice()->SetDevice(nullptr);
    }

    // The run of the name drawn last, with the object shown at the place.
    const CachedText::TRun& DrawnName(Object& object, const D3DXVECTOR3& place)
    {
        // Attach, walk, detach: the walk draws the name, and detaching leaves the object free for
        // the next call.
        object.SetLocalPosition(place);
        object.SetShowDebugInfo(true);
        m_Root.AttachChild(&object);
        m_Root.UpdateHierarchy();
        m_Root.DetachChild(&object);
        const std::vector<CachedText::TRun>& runs = GetDebugInfo()->GetImmediateText().GetRuns();
        // Exactly one run is expected on each call, so runs from earlier calls must not pile up.
        EXPECT_EQ(runs.size(), 1u);
        return runs.back();
    }

    D3DTestDevice m_Device;
    Object m_Root{"SceneRoot"};
    Camera m_Camera{"Camera01"};
};
}

TEST_F(ObjectDebugInfo, TheWalkDrawsTheAxesOfObjectsThatShowIt)
{
    Object shown("Shown"), hidden("Hidden");
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
    shown.SetLocalMatrix(turn * Translation(100, 0, 0));
    shown.SetShowDebugInfo(true);
    m_Root.AttachChild(&shown);
    m_Root.AttachChild(&hidden);
    m_Root.UpdateHierarchy();
    m_Root.DetachChild(&shown);
    m_Root.DetachChild(&hidden);

    // Three arrows of six triangles, red, green and blue, each reaching 10
    // along its turned axis and a head beyond.
    const std::vector<TDebugTriangle> triangles = DebugTriangles();
    // 18 triangles are 3 arrows of 6 each.
    ASSERT_EQ(triangles.size(), 18u);
    const D3DXVECTOR3 origin(100, 0, 0);
    const struct
    {
        D3DCOLOR colour;
        D3DXVECTOR3 axis;
    } arrows[] = {{0xFFFF0000, {0, 1, 0}}, {0xFF00FF00, {-1, 0, 0}}, {0xFF0000FF, {0, 0, 1}}};
    for (int a = 0; a < 3; ++a)
    {
        float reach = 0.0f;
        for (int t = 6 * a; t < 6 * a + 6; ++t)
        {
            EXPECT_EQ(triangles[t].colour, arrows[a].colour) << t;
            for (const D3DXVECTOR3& corner : triangles[t].corners)
            {
                const D3DXVECTOR3 offset = corner - origin;
                reach = std::max(reach, D3DXVec3Dot(&offset, &arrows[a].axis));
            }
        }
        // The farthest corner along each axis is the shaft's 10 plus the head, 11 in all.
        EXPECT_NEAR(reach, 11.0f, 1e-4f) << a;
    }
    // No key path for a single key, and the hidden object drew nothing.
    EXPECT_TRUE(DebugLines().empty());
    EXPECT_EQ(GetDebugInfo()->GetImmediateText().GetRuns().back().text, "Shown");
}

TEST_F(ObjectDebugInfo, TheNameStandsAtThePixelOrAtTheEdgeTowardsTheObject)
{
    Object object("Kelp");
    const int width = 256;
    // Measured, so the right-edge case expects the name's left edge at width - nameWidth.
    const int nameWidth = GetDebugInfo()->GetTextWidth("Kelp");
    // Ahead lands on the pixel centre 128.5 of the 256-wide device. Names off screen clamp to the
    // edge nearest the object and turn pink (1, 0.7, 0.7).
    const struct
    {
        const char* what;
        D3DXVECTOR3 place;
        float x;
        D3DXCOLOR colour;
    } cases[] = {
        {"ahead", {100, 0, 0}, 128.5f, D3DXCOLOR(1, 1, 1, 1)},
        {"far left", {100, 500, 0}, 0.5f, D3DXCOLOR(1, 0.7f, 0.7f, 1)},
        {"far right", {100, -500, 0}, width - nameWidth + 0.5f, D3DXCOLOR(1, 0.7f, 0.7f, 1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CachedText::TRun& run = DrawnName(object, c.place);
        EXPECT_EQ(run.text, "Kelp");
        // Compared as packed D3DCOLOR, so float rounding of 0.7 cannot make the check fail.
        EXPECT_EQ(D3DCOLOR(run.colour), D3DCOLOR(c.colour));
        EXPECT_NEAR(run.x, c.x, 1.0f);
        // Level with the camera: on the horizon, the middle of the view.
        EXPECT_NEAR(run.y, 128.5f, 1.0f);
    }
}

TEST_F(ObjectDebugInfo, KeysAreJoinedWhereTheParentPutsThem)
{
    Object parent("Parent");
    parent.SetLocalPosition(D3DXVECTOR3(0, 0, 5));
    // Three keys that appear 10 apart along x, at 0, 10 and 20.
    Object keyed(MatrixKeys("Keyed", 3));
    parent.AttachChild(&keyed);
    m_Root.AttachChild(&parent);
    m_Root.UpdateHierarchy();
    // Drops what the walk drew, so only the explicit DrawDebugInfo call is read.
    GetDebugInfo()->Clear();
    keyed.DrawDebugInfo();
    m_Root.DetachChild(&parent);

    const std::vector<TDebugLine> lines = DebugLines();
    ASSERT_EQ(lines.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        // Keys sit in parent space, so the parent's z of 5 lifts every segment. Two half-alpha
        // white segments join the three keys.
        EXPECT_EQ(lines[i].from, D3DXVECTOR3(10.0f * i, 0, 5));
        EXPECT_EQ(lines[i].to, D3DXVECTOR3(10.0f * (i + 1), 0, 5));
        EXPECT_EQ(lines[i].colour, D3DCOLOR_ARGB(128, 255, 255, 255));
    }
}
