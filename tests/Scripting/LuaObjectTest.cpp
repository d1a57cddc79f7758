/*
 * Tests the Lua bindings of scene objects and geometry objects against the nodes they drive. A
 * parameterized suite runs each chunk of kCases through the ScriptedScene fixture and compares its
 * result and a log line; the fixture tests then run script and read the moved, relinked, cloned or
 * hidden nodes back through Node(). A last plain test feeds hand-built world matrices to the
 * static lua_Object::ComputeEulerAngles, which needs no scene or Lua state.
 */
#include "Scripting/LuaObject.h"

#include "SceneGraph/GeomObject.h"

#include "ScriptedScene.h"

namespace
{
// Each instance gets one ScriptCase from kCases as its parameter on top of a fresh scripted scene.
class LuaObjectTest : public ScriptedScene, public ::testing::WithParamInterface<ScriptCase>
{
};

// Per method family: results and their types, and the messages of bad
// arguments, which name the first bad one taken from the end.
const ScriptCase kCases[] = {
    {"return MainScene:GetObject('Marker'):GetName()", "Marker", ""},
    {"return MainScene:GetGeomObject('Spine'):GetParentName()", "DiverBody_Bip01", ""},
    {"local p = MainScene:GetObject('Rock'):GetPosition() return p[1]..','..p[2]..','..p[3]", "1,2,3", ""},
    {"return getmetatable(MainScene:GetObject('Rock'):GetPosition())", "nil", ""},
    {"Vector = {} return getmetatable(MainScene:GetObject('Rock'):GetPosition()) == Vector", "true", ""},
    {"Vector = {} return getmetatable(MainScene:GetGeomObject('Rock'):GetEulerAngles()) == Vector", "true", ""},
    {"return type(MainScene:GetObject('Lamp'):GetDistanceToCamera())", "number",
     "Error at function lua_Object::GetDistanceToCamera, the scene has no camera."},
    {"MainScene:GetObject('Rock'):SetPosition(1, 2)", "nil",
     "Object Error: bad parameters at function Object::SetPosition"},
    {"MainScene:GetObject('Rock'):SetPosition(1, 2, 'x')", "nil", "\tObject name: \"Rock\""},
    {"return MainScene:GetObject('Rock'):IsAnimationStarted({})", "false",
     "Object Error: bad parameter(1) at function lua_Object::IsAnimationStarted. expected string"},
    {"MainScene:GetObject('Rock'):SetAnimationSpeed({}, 'fast')", "nil",
     "Error: bad parameter(2) at function lua_Object::SetAnimationSpeeed. expected number"},
    {"MainScene:GetObject('Rock'):SetAnimationSpeed({}, 2)", "nil",
     "Error: bad parameter(1) at function lua_Object::SetAnimationSpeeed. expected string"},
    {"MainScene:GetObject('Rock'):SetStartAnimationFromParent(1, 1)", "nil",
     "Error at function lua_Object::SetStartAnimationFromParent bad parameter 2 expected boolean."},
    {"MainScene:GetObject('Rock'):SetStartAnimationFromParent(1, true)", "nil",
     "Error at function lua_Object::SetStartAnimationFromParent bad parameter 1 expected boolean."},
    {"MainScene:GetObject('Rock'):OutputDebugInfo(1)", "nil",
     "Object Error: bad parameters at function lua_Object::OutputDebugInfo"},
    {"MainScene:GetObject('Rock'):SetBoundingBoxSize('big')", "nil",
     "Object Error: bad parameters at function lua_Object::SetBoundingBoxSize"},
    {"MainScene:GetObject('Rock'):RotateX('a')", "nil",
     "Object Error: bad parameter (1) at function lua_Object::RotateX expected number"},
    {"MainScene:GetObject('Rock'):RotateParentZ()", "nil",
     "Object Error: bad parameter (1) at function lua_Object::RotateParentZ expected number"},
    {"MainScene:GetObject('Rock'):SetScale(true)", "nil",
     "Object Error: bad parameter (1) at function lua_Object::SetScale expected number"},
    {"MainScene:GetObject('Rock'):Clone(nil)", "nil", "Object Error: bad parameters at function lua_Object::Clone"},
    {"MainScene:GetObject('Rock'):AddAnimation('Swim', 1)", "nil",
     "Units Error: bad parameters at function AnimationController::AddAnimation"},
    {"MainScene:GetObject('Rock'):StartAnimation('Swim', -1, false)", "nil",
     "Units Error: bad parameters at function AnimationController::Start"},
    {"MainScene:GetObject('Rock'):StopAnimation('Swim')", "nil",
     "Units Error: bad parameters at function AnimationController::Stop"},
    {"return MainScene:GetGeomObject('Rock'):IsVisible()", "true", ""},
    {"MainScene:GetGeomObject('Rock'):SetVisible('no')", "nil",
     "Object Error: bad parameters at function lua_GeomObject::SetVisible"},
    {"MainScene:GetGeomObject('Rock'):Clone('_2')", "nil",
     "Object Error: bad parameters at function lua_GeomObject::Clone"},
    {"MainScene:GetGeomObject('Rock'):AddMeshAnimation('Wave', 0)", "nil",
     "lua_GeomObject Error: bad parameters at function lua_GeomObject::AddMeshAnimation"},
    {"MainScene:GetGeomObject('Rock'):AddSkeletalAnimation('Bend', 'Spine', 0)", "nil",
     "\tlua_GeomObject name: \"Rock\""},
    {"MainScene:GetGeomObject('Rock'):SetMaterial('Dark', 3)", "nil",
     "Error at function lua_GeomObject::SetMaterial, mesh number must be in range [0, 1]."},
    {"MainScene:GetGeomObject('Rock'):SetMaterial('Dark', -1)", "nil",
     "Error at function lua_GeomObject::SetMaterial, mesh number must be in range [0, 1]."},
    {"MainScene:GetGeomObject('Rock'):SetMaterial('Dark', 1e30)", "nil",
     "Error at function lua_GeomObject::SetMaterial, mesh number must be in range [0, 1]."},
    {"MainScene:GetGeomObject('Rock'):SetMaterial('Nope', 0)", "nil",
     "Error at function lua_GeomObject::SetMaterial, no material with name Nope."},
    {"MainScene:GetGeomObject('Rock'):SetMaterial('Dark', 'x')", "nil",
     "lua_GeomObject Error: bad parameter 2 at function lua_GeomObject::SetMaterial expected number."},
    {"MainScene:GetGeomObject('Rock'):SetMaterial({}, 1)", "nil",
     "lua_GeomObject Error: bad parameter 1 at function lua_GeomObject::SetMaterial expected string."},
    {"local r = MainScene:GetGeomObject('Rock') r:SetMaterial('Dark', 1.7) return r:GetMaterialName(0)..'/'.."
     "r:GetMaterialName(1)",
     "Lit/Dark", ""},
    // Truncated toward zero: -0.5 is mesh 0.
    {"local r = MainScene:GetGeomObject('Rock') r:SetMaterial('Dark', -0.5) return r:GetMaterialName(-0.5)", "Dark",
     ""},
    {"return MainScene:GetGeomObject('Rock'):GetMaterialName(2) == ''", "true",
     "Error at function lua_GeomObject::GetMaterialName, mesh number must be in range [0, 1]."},
    {"return select('#', MainScene:GetGeomObject('Rock'):GetMaterialName('x'))", "0",
     "lua_GeomObject Error: bad parameter 1 at function lua_GeomObject::GetMaterialName expected number."},
    // A method called on another class's object is a script error.
    {"return MainScene.GetObject(MainScene:GetObject('Rock'), 'Rock')", "error: ", ""},
    {"MainScene:GetObject('Rock'):Link({})", "error: ", ""},
    {"MainScene:GetObject('Rock'):Link(MainScene:GetGeomObject('Diver'))", "error: ", ""},
    {"MainScene:GetObject('Rock'):SetMatrixFromObject(1)", "error: ", ""},
};

TEST_P(LuaObjectTest, MethodsAnswerAndLogAsTheirTablesSay)
{
    const ScriptCase& c = GetParam();
    LogCapture log;
    // A chunk that returns nothing evaluates to "nil", so setter cases expect "nil" and are judged
    // by their log line; SetPosition(1, 2), for example, gives "nil" and must log the
    // bad-parameters line.
    const std::string result = Eval(c.chunk);
    // Script errors are told by their prefix; the message is Lua's own.
    const bool bError = std::string(c.result) == "error: ";
    // Error cases compare only the first seven characters, so "error: " followed by any message
    // from Lua passes.
    EXPECT_EQ(bError ? result.substr(0, 7) : result, c.result);
    if (*c.logLine)
    {
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
    }
}

// One test instance is made for each entry of kCases.
INSTANTIATE_TEST_SUITE_P(Families, LuaObjectTest, ::testing::ValuesIn(kCases));

// The 1e-4 tolerance absorbs float rounding from rotations, where cos(90°) is not exactly 0 in
// single precision.
void ExpectPosition(const D3DXVECTOR3& p, float x, float y, float z)
{
    EXPECT_NEAR(p.x, x, 1e-4f);
    EXPECT_NEAR(p.y, y, 1e-4f);
    EXPECT_NEAR(p.z, z, 1e-4f);
}

class LuaObjectTransformTest : public ScriptedScene
{
};
}

TEST_F(LuaObjectTransformTest, SetPositionDropsTheRotation)
{
    // Rotation and scale come before SetPosition, and the exact matrix comparison below shows
    // SetPosition rebuilds the local matrix from the translation alone, discarding both.
    ASSERT_TRUE(Run("local r = MainScene:GetObject('Rock') r:RotateX(30) r:SetScale(2) r:SetPosition(4, 5, 6)"));
    D3DXMATRIX expected;
    D3DXMatrixTranslation(&expected, 4, 5, 6);
    EXPECT_EQ(Node("Rock")->GetLocalMatrix(), expected);
    ExpectPosition(Node("Rock")->GetWorldPosition(), 4, 5, 6);
}

TEST_F(LuaObjectTransformTest, RotateParentZTurnsAboutTheParentsAxis)
{
    // RotateZ turns Diver in place, leaving its local position at (10, 0, 0); RotateParentZ(-90)
    // then moves it about the parent's z axis, to (10·cos(-90°), 10·sin(-90°), 0) = (0, -10, 0),
    // and turns the orientation back, so _11 = cos(90° - 90°) = 1.
    ASSERT_TRUE(Run("local d = MainScene:GetObject('Diver') d:RotateZ(90)"));
    ExpectPosition(Node("Diver")->GetLocalPosition(), 10, 0, 0);
    ASSERT_TRUE(Run("MainScene:GetObject('Diver'):RotateParentZ(-90)"));
    ExpectPosition(Node("Diver")->GetLocalPosition(), 0, -10, 0);
    EXPECT_NEAR(Node("Diver")->GetLocalMatrix()._11, 1.0f, 1e-5f);
}

TEST_F(LuaObjectTransformTest, LinkKeepsTheWorldTransformAndUnlinkLeavesTheRealParent)
{
    // a:Link(b) puts b under a, so Pebble leaves Rock for Diver. The numbers fit Diver at (10, 0,
    // 0) unrotated: Pebble's world (1, 2, 4) minus (10, 0, 0) gives the local (-9, 2, 4).
    ASSERT_TRUE(Run("MainScene:GetObject('Diver'):Link(MainScene:GetObject('Pebble'))"));
    Object* pPebble = Node("Pebble");
    EXPECT_EQ(pPebble->GetParent(), Node("Diver"));
    EXPECT_TRUE(Node("Rock")->GetChildren().empty());
    ExpectPosition(pPebble->GetLocalPosition(), -9, 2, 4);
    // World positions are read after Scene::Update, once the new parent's transform has been
    // applied.
    m_pScene->Update();
    ExpectPosition(pPebble->GetWorldPosition(), 1, 2, 4);

    // Unlink called on a node that is not the parent still takes the child
    // out of its real parent's list.
    ASSERT_TRUE(Run("MainScene:GetObject('Rock'):Unlink(MainScene:GetObject('Pebble'))"));
    // Unlink leaves Pebble under the scene root with the same world position (1, 2, 4), and
    // neither Rock nor Diver still lists it.
    EXPECT_EQ(pPebble->GetParent(), m_pScene->GetRoot());
    for (const char* name : {"Rock", "Diver"})
    {
        const std::vector<Object*>& children = Node(name)->GetChildren();
        EXPECT_EQ(std::count(children.begin(), children.end(), pPebble), 0) << name;
    }
    m_pScene->Update();
    ExpectPosition(pPebble->GetWorldPosition(), 1, 2, 4);
}

TEST_F(LuaObjectTransformTest, LinksThatWouldMakeALoopAreRefused)
{
    LogCapture log;
    // Linking Diver to itself, and Spine:Link(Diver), which would put Diver under its own
    // descendant (Diver, DiverBody, DiverBody_Bip01, Spine), are both refused and leave both
    // parents as they were.
    ASSERT_TRUE(Run("local d = MainScene:GetObject('Diver') d:Link(d)"));
    ASSERT_TRUE(Run("MainScene:GetObject('Spine'):Link(MainScene:GetObject('Diver'))"));
    EXPECT_TRUE(log.Contains("lua_Object::Link \"Diver\" cannot be put under itself")) << log.Text();
    EXPECT_EQ(Node("Diver")->GetParent(), m_pScene->GetRoot());
    EXPECT_EQ(Node("Spine")->GetParent(), Node("DiverBody_Bip01"));
    // Update runs over the hierarchy afterwards and must still finish.
    m_pScene->Update();
}

TEST_F(LuaObjectTransformTest, ClonesTakeTheirNamesAndParents)
{
    LogCapture log;
    // Clone appends its argument to the node name; without a parent name the clone shares the
    // source's parent.
    ASSERT_TRUE(Run("MainScene:GetObject('Marker'):Clone('_c')"));
    ASSERT_NE(Node("Marker_c"), nullptr);
    EXPECT_EQ(Node("Marker_c")->GetParent(), Node("Marker")->GetParent());

    // Given a parent name, the geometry clone goes under that node and copies the subtree, so
    // Pebble_k hangs under Rock_k.
    ASSERT_TRUE(Run("MainScene:GetGeomObject('Rock'):Clone('_k', 'Diver')"));
    ASSERT_NE(Node("Rock_k"), nullptr);
    EXPECT_EQ(Node("Rock_k")->GetParent(), Node("Diver"));
    ASSERT_NE(Node("Pebble_k"), nullptr);
    EXPECT_EQ(Node("Pebble_k")->GetParent(), Node("Rock_k"));

    // Under its own subtree the recursive clone would never end.
    ASSERT_TRUE(Run("MainScene:GetGeomObject('Rock'):Clone('_x', 'Pebble')"));
    EXPECT_TRUE(log.Contains("Error at function lua_GeomObject::Clone, \"Pebble\" lies in the cloned hierarchy."));
    EXPECT_EQ(Node("Rock_x"), nullptr);
}

TEST_F(LuaObjectTransformTest, SetVisibleReachesTheGeometryBelow)
{
    // Hiding Rock hides Pebble below it too, and IsVisible reads the new state back through Lua.
    ASSERT_TRUE(Run("MainScene:GetGeomObject('Rock'):SetVisible(false)"));
    EXPECT_FALSE(Node("Rock")->IsVisible());
    EXPECT_FALSE(Node("Pebble")->IsVisible());
    EXPECT_EQ(Eval("return MainScene:GetGeomObject('Rock'):IsVisible()"), "false");
}

TEST_F(LuaObjectTransformTest, PrintHierarchyToLogWalksDepthFirst)
{
    LogCapture log;
    ASSERT_TRUE(Run("MainScene:GetObject('Diver'):PrintHierarchyToLog()"));
    // Each level below the start adds one '-' before the quoted name, after a "Hierarchy." header;
    // comparing the whole line list means nothing else is logged.
    const std::vector<std::string> expected = {"Hierarchy.", "\"Diver\"", "-\"DiverBody\"", "-\"DiverBody_Bip01\"",
                                               "--\"Spine\""};
    EXPECT_EQ(log.Lines(), expected);
}

TEST_F(LuaObjectTransformTest, MatricesAreCopiedFromOtherObjects)
{
    // The Abs form copies Spine's world transform, at (10, 1, 0), into Pebble's local matrix, and
    // the plain form copies Spine's local transform, at (0, 1, 0); Pebble's own parent enters
    // neither result.
    ASSERT_TRUE(Run("local p = MainScene:GetObject('Pebble') p:SetMatrixFromObjectAbs(MainScene:GetObject('Spine'))"));
    ExpectPosition(Node("Pebble")->GetLocalPosition(), 10, 1, 0);
    ASSERT_TRUE(Run("local p = MainScene:GetObject('Pebble') p:SetMatrixFromObject(MainScene:GetObject('Spine'))"));
    ExpectPosition(Node("Pebble")->GetLocalPosition(), 0, 1, 0);
}

// The first angle is asin(W13), the second the roll in the world matrix's
// second row, its sign turned except where W13 is exactly 1.
TEST(LuaObject, EulerAnglesComeFromTheWorldMatrix)
{
    // Builds an identity matrix with a chosen W13 and a second row turned by 0.5 radians, so only
    // the first angle and the special case vary between cases.
    auto rolled = [](float w13) {
        D3DXMATRIX world;
        D3DXMatrixIdentity(&world);
        world._13 = w13;
        world._21 = -sinf(0.5f);
        world._22 = cosf(0.5f);
        return world;
    };
    D3DXMATRIX turnedZ, turnedY;
    D3DXMatrixRotationZ(&turnedZ, 0.5f);
    D3DXMatrixRotationY(&turnedY, 0.3f);
    // About z by 0.5 the second angle comes out as 0.5; about y by 0.3, D3DX puts -sin(0.3) in
    // W13, so the first angle is asin(-sin 0.3) = -0.3. W13 = 0.9999 and 1.0 differ only in the
    // sign of the second angle, so the special case is an exact comparison with 1, not a
    // tolerance.
    const struct
    {
        const char* name;
        D3DXMATRIX world;
        float x, y;
    } cases[] = {
        {"turned about z", turnedZ, 0.0f, 0.5f},
        {"turned about y", turnedY, -0.3f, 0.0f},
        {"W13 just below 1", rolled(0.9999f), asinf(0.9999f), 0.5f},
        {"W13 exactly 1", rolled(1.0f), D3DX_PI / 2, -0.5f},
    };
    for (const auto& c : cases)
    {
        const D3DXVECTOR3 angles = lua_Object::ComputeEulerAngles(c.world);
        EXPECT_NEAR(angles.x, c.x, 1e-5f) << c.name;
        EXPECT_NEAR(angles.y, c.y, 1e-5f) << c.name;
        // The third angle is exactly 0 in every case, hence EXPECT_EQ rather than a tolerance.
        EXPECT_EQ(angles.z, 0.0f) << c.name;
    }
}
