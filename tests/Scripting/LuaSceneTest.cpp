/*
 * Checks the script methods of lua_Scene on the fixture's MainScene. Most checks sit in kCases,
 * and each row becomes its own parameterised test: a chunk, its expected Eval text, and a log line
 * that must appear when the row gives one. Two further fixtures look at the host side. One checks
 * which scene objects have a script handle, read through the binding behind the MainScene global.
 * The other checks what CloneUnitObject builds in the scene graph.
 */
#include "Scripting/LuaScene.h"

#include "Graphics/Mesh.h"
#include "SceneGraph/GeomObject.h"
#include "Scripting/LuaHelpers.h"

#include "ScriptedScene.h"

namespace
{
class LuaSceneTest : public ScriptedScene, public ::testing::WithParamInterface<ScriptCase>
{
};

// Rows with a bad pattern expect 0 and a log naming the pattern error. An argument of the wrong
// type or count makes the method return no values, which select('#', ...) counts as 0.
const ScriptCase kCases[] = {
    {"return rawequal(MainScene:GetObject('Rock'), MainScene:GetObject('Rock'))", "true", ""},
    {"local r = MainScene:GetObject('Rock') return rawequal(r, Rock)", "true", ""},
    {"return MainScene:GetObject('Nothing')", "nil",
     "Error in function Scene:GetObject() no object with name \"Nothing\""},
    {"return MainScene:GetObject({})", "nil", "Error in function Scene:GetObject bad parameters"},
    {"return MainScene:GetGeomObject('Nothing')", "nil",
     "Error in function Scene:GetGeomObject() no object with name \"Nothing\""},
    {"return MainScene:GetGeomObject()", "nil", "Error in function Scene:GetObject bad parameters"},
    // The object/geometry-object warning, and a second handle under the name.
    {"local o = MainScene:GetObject('Rock') local g = MainScene:GetGeomObject('Rock') "
     "return tostring(rawequal(o, g))..' '..tostring(rawequal(Rock, g))",
     "false true", "Warning. There is object and GeomObject in scene with name \"Rock\""},
    {"return rawequal(MainScene:GetGeomObject('Rock'), MainScene:GetGeomObject('Rock'))", "true", ""},
    // A name of a light gives the next geometry object in name order, the
    // same handle each time.
    {"local g = MainScene:GetGeomObject('Lamp') "
     "return g:GetName()..' '..tostring(rawequal(g, MainScene:GetGeomObject('Lamp')))",
     "Pebble true", ""},
    {"return MainScene:HasObject('Spine')", "true", ""},
    {"return MainScene:HasObject('Spin')", "false", ""},
    {"return MainScene:HasObject(false)", "false", "Error in function Scene:GetObject bad parameters"},
    // Whole names only, in name order.
    {"local t = {} local n = MainScene:FillTableWithObjectNames(t, 'Diver.+') return n..':'..table.concat(t, ',')",
     "2:DiverBody,DiverBody_Bip01", ""},
    {"local t = {} return MainScene:FillTableWithObjectNames(t, 'Div')", "0", ""},
    {"local t = {} local n = MainScene:FillTableWithObjectNames(t, '[LM].*') return n..':'..table.concat(t, ',')",
     "2:Lamp,Marker", ""},
    {"local t = {} local n = MainScene:FillTableWithGeomObjectNames(t, '[LMPR].*') return n..':'..table.concat(t, ',')",
     "2:Pebble,Rock", ""},
    {"local t = {} return MainScene:FillTableWithObjectNames(t, '(Rock')", "0",
     "Error at function CUnit::FillTableWithObjects invalid pattern \"(Rock\": unmatched '('."},
    {"local t = {} return MainScene:FillTableWithGeomObjectNames(t, string.rep('(', 5000)..'R'..string.rep(')', 5000))",
     "0", "groups nested too deep"},
    {"local t = {} return MainScene:FillTableWithObjectNames(t, '((a{1000}){1000}){1000}')", "0", "pattern too large"},
    {"local t = {} return MainScene:FillTableWithObjectNames(t, '(R)\\\\1')", "0", "unsupported escape"},
    {"return select('#', MainScene:FillTableWithObjectNames({}, {}))", "0",
     "Error at function CUnit::FillTableWithObjects bad parameter 1, expected string."},
    {"return select('#', MainScene:FillTableWithGeomObjectNames('R.*'))", "0",
     "Error at function Scene::FillTableWithGeomObjectNames invalid parameter count."},
    {"return select('#', MainScene:FillTableWithObjectNames({}, {}, 'R.*'))", "0",
     "Error at function CUnit::FillTableWithObjects invalid parameter count."},
    {"return select('#', MainScene:CloneUnitObject('DiverBody', {}))", "0",
     "Error at function Scene::CloneUnitObject bad parameter 2, expected string."},
    {"return select('#', MainScene:CloneUnitObject(nil, '_2', false))", "0",
     "Error at function Scene::CloneUnitObject bad parameter 1, expected string."},
    {"return select('#', MainScene:CloneUnitObject('Nobody', '_2'))", "0",
     "Error at function Scene::CloneUnitObject. Failed to find unit object Nobody in scene."},
    {"return select('#', MainScene:CloneUnitObject('Rock', '_2'))", "0",
     "Error at function Scene::CloneUnitObject. Unit object Rock has no root."},
};

TEST_P(LuaSceneTest, MethodsAnswerAndLogAsTheirTablesSay)
{
    const ScriptCase& c = GetParam();
    LogCapture log;
    EXPECT_EQ(Eval(c.chunk), c.result);
    // An empty log line skips the log check, so such rows do not demand a quiet log.
    if (*c.logLine)
    {
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
    }
}

// ValuesIn makes one test instance per row, each with a fresh fixture.
INSTANTIATE_TEST_SUITE_P(Families, LuaSceneTest, ::testing::ValuesIn(kCases));

class LuaSceneCloneTest : public ScriptedScene
{
};

class LuaSceneHandlesTest : public ScriptedScene
{
};
}

TEST_F(LuaSceneHandlesTest, HandlesAreFoundByNodeNameAndByNode)
{
    // These two lookups create the handles checked below: one for Rock, and one for Pebble,
    // reached through the light's name Lamp.
    ASSERT_TRUE(Run("MainScene:GetObject('Rock') MainScene:GetGeomObject('Lamp')"));
    LuaGetGlobal(L, "MainScene");
    const LuaBinding* pBinding = LuaClass<lua_Scene>::ToBinding(L, -1);
    // The global is popped before the ASSERT, so a failed check does not return with the stack
    // left unbalanced.
    lua_pop(L, 1);
    ASSERT_NE(pBinding, nullptr);
    const lua_Scene* pLuaScene = pBinding->Get<lua_Scene>();
    // The handle asked for as 'Lamp' is bound to the geometry object Pebble.
    const struct
    {
        const char* name;
        bool bHasHandle;
    } cases[] = {{"Rock", true}, {"Pebble", true}, {"Lamp", false}, {"Spine", false}};
    for (const auto& c : cases)
    {
        // Lookup by name and lookup by scene node must agree; Lamp and Spine are nodes in the
        // scene but have no handle.
        EXPECT_EQ(pLuaScene->HasLuaObject(std::string(c.name)), c.bHasHandle) << c.name;
        EXPECT_EQ(pLuaScene->HasLuaObject(Node(c.name)), c.bHasHandle) << c.name;
    }
    // A null object pointer simply has no handle.
    EXPECT_FALSE(pLuaScene->HasLuaObject(static_cast<const Object*>(nullptr)));
}

TEST_F(LuaSceneCloneTest, CloneUnitObjectKeepsBoneSuffixesLastAndRebindsTheSkin)
{
    // The returned name is the geometry object's name with the suffix appended.
    EXPECT_EQ(Eval("return MainScene:CloneUnitObject('DiverBody', '_2')"), "DiverBody_2");
    // The suffix goes after the unit part of each name: Diver becomes Diver_2, DiverBody_Bip01
    // becomes DiverBody_2_Bip01 with its bone part still last, and Spine becomes Spine_2. Each
    // clone hangs under the clone of its old parent, and Diver_2 hangs under SceneRoot.
    for (const auto& [name, parent] :
         std::vector<std::pair<std::string, std::string>>{{"Diver_2", "SceneRoot"},
                                                          {"DiverBody_2", "Diver_2"},
                                                          {"DiverBody_2_Bip01", "Diver_2"},
                                                          {"Spine_2", "DiverBody_2_Bip01"}})
    {
        Object* pClone = Node(name);
        ASSERT_NE(pClone, nullptr) << name;
        ASSERT_NE(pClone->GetParent(), nullptr) << name;
        EXPECT_EQ(pClone->GetParent()->GetName(), parent) << name;
        // The stored parent name must match the parent pointer, so cloning sets both.
        EXPECT_EQ(pClone->GetParentName(), parent) << name;
    }
    const GeomObject* pBody = static_cast<GeomObject*>(Node("DiverBody_2"));
    ASSERT_EQ(pBody->GetMeshCount(), 1u);
    // The clone's skin names the cloned bone, while the original mesh still names Spine, so
    // renaming on the clone leaves the original alone.
    EXPECT_EQ(pBody->GetMesh(0)->GetBone(0).name, "Spine_2");
    EXPECT_EQ(static_cast<GeomObject*>(Node("DiverBody"))->GetMesh(0)->GetBone(0).name, "Spine");
    // Cloning adds no child to the original root, and the clone's root gets the same two children.
    EXPECT_EQ(Node("Diver")->GetChildren().size(), 2u);
    EXPECT_EQ(Node("Diver_2")->GetChildren().size(), 2u);
    // Runs a scene update with the clones in place; the test expects it to complete.
    m_pScene->Update();
}
