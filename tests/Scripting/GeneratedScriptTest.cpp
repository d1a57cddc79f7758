/*
 * Runs twenty random scripts of a hundred binding calls each from a fixed seed, driving a frame of
 * proxy, units, camera and scene after each, and expects each script to run and leave the Lua
 * stack empty.
 */
#include "Tuning/TuningControl.h"

#include "GeneratedScript.h"
#include "ScriptedUnits.h"

#include <random>

namespace
{
class GeneratedScriptTest : public ScriptedUnits
{
};
}

TEST_F(GeneratedScriptTest, RandomCallsThroughTheBindingsNeverHurtTheProgram)
{
    const std::vector<std::string> methods = ScriptMethodNames();
    std::mt19937 random(20261213);
    TuningControl tuning;
    m_pProxy->SetTuningControl(&tuning);
    for (int round = 0; round < 20; ++round)
    {
        const std::string script = GenerateScript(random, methods, 100);
        ASSERT_TRUE(Run(script)) << script;
        m_pProxy->Render();
        m_pUnits->Update(L);
        m_pProxy->OnCameraChanged(L);
        m_pScene->Update();
        EXPECT_EQ(lua_gettop(L), 0) << script;
    }
    m_pProxy->DeleteScene();
    // With the scene deleted, the script's result goes unchecked: it only has to run without
    // hurting the program.
    Run(GenerateScript(random, methods, 200));
}
