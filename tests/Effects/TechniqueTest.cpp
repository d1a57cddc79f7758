/*
 * Exercises Technique as the owner of a named set of effect variables and of passes that refer to
 * them. Variables come from AddVariable, or from GetVariable on an unknown name. Setters by name,
 * copying, Clear, effect renaming and tuning registration all act on that set. Log output is
 * captured to check the error and listing text.
 */
#include "Effects/Technique.h"
#include "TestSupport/LogCapture.h"
#include "Tuning/TuningControl.h"

#include <gtest/gtest.h>

namespace
{
// Four empty tuning names, so variables added with this array take no tuning values.
const std::string kNoTuning[4];

// Builds two passes that each set the texture factor from Factor; Color is declared twice to show
// which declaration is kept.
Technique MakeTechnique()
{
    Technique technique;
    technique.SetName("Simple");
    technique.SetEffectName("Water");
    technique.AddVariable("Color", 0, kNoTuning);
    technique.AddVariable("Color", 1, kNoTuning);
    technique.AddVariable("Factor", 1, kNoTuning);
    Pass pass;
    pass.AddRenderState(D3DRS_TEXTUREFACTOR, 0, technique.GetVariable("Factor"));
    technique.AddPass(pass);
    technique.AddPass(pass);
    return technique;
}
}

TEST(Technique, VariablesAreDeclaredOncePerNameAndUsedByPasses)
{
    Technique technique = MakeTechnique();
    EffectVariablePtr color = technique.GetVariable("Color");
    const std::string otherTuning[4] = {"x", "y", "z", "w"};
    // A repeated AddVariable keeps the first entry, so the pointer and its empty tuning names stay
    // unchanged.
    technique.AddVariable("Color", 2, otherTuning);
    EXPECT_EQ(color, technique.GetVariable("Color"));
    EXPECT_EQ("", technique.GetVariables().at("Color").tuningNames[0]);
    EXPECT_EQ("Water", color->GetEffectName());

    EXPECT_TRUE(technique.IsVariableUsed("Color"));
    EXPECT_TRUE(technique.IsVariableUsedInPass(2, "Color"));
    EXPECT_FALSE(technique.IsVariableUsedInPass(0, "Factor"));
    // A variable made by GetVariable alone is in no pass.
    technique.GetVariable("Loose");
    EXPECT_FALSE(technique.IsVariableUsed("Loose"));
}

// Copying gives the target a new serial id and its own variables under the same names, so writes
// to an assigned or copy-constructed technique do not reach the source.
TEST(Technique, ACopyOwnsItsNamedVariables)
{
    Technique source = MakeTechnique();
    source.SetVariableDWORD("Factor", 7);
    Technique copy;
    int idBefore = copy.GetSerialId();
    copy = source;
    EXPECT_NE(idBefore, copy.GetSerialId());
    EXPECT_NE(source.GetSerialId(), copy.GetSerialId());
    EXPECT_EQ("Simple", copy.GetName());
    EXPECT_EQ(2, copy.GetPassCount());

    copy.SetVariableDWORD("Factor", 9);
    copy.SetVariableVector("Color", D3DXVECTOR4(1, 2, 3, 4));
    EXPECT_EQ(7u, *source.GetVariable("Factor")->GetDWORD());
    EXPECT_EQ(TVUndefined, source.GetVariable("Color")->GetType());
    EXPECT_EQ(9u, *copy.GetVariable("Factor")->GetDWORD());
    EXPECT_EQ("Factor", copy.GetVariable("Factor")->GetName());

    Technique constructed(source);
    constructed.SetVariableDWORD("Factor", 11);
    EXPECT_EQ(7u, *source.GetVariable("Factor")->GetDWORD());

    // After self-assignment the copy still reads 9, so the variables survive being assigned to
    // themselves.
    copy = copy;
    EXPECT_EQ(9u, *copy.GetVariable("Factor")->GetDWORD());
}

// Setters on an unknown name log an error that names the variable and the effect, and they do not
// create the variable.
TEST(Technique, SettersByNameReportMissingVariables)
{
    Technique technique = MakeTechnique();
    LogCapture log;
    technique.SetVariableVector("Missing", D3DXVECTOR4(1, 1, 1, 1));
    technique.SetVariableMatrixArray("AlsoMissing", nullptr, 0);
    EXPECT_TRUE(log.Contains("Error: Can't find variable \"Missing\" in effect \"Water\"\n"));
    EXPECT_TRUE(log.Contains("Error: Can't find variable \"AlsoMissing\" in effect \"Water\"\n"));
    EXPECT_EQ(0u, technique.GetVariables().count("Missing"));
}

// Clear drops the name, passes and variables and takes a new serial id, but keeps the effect name
// and the pass callback.
TEST(Technique, ClearKeepsEffectNameAndCallback)
{
    Technique technique = MakeTechnique();
    int calls = 0;
    technique.SetPassCallback([&calls](Technique&) { ++calls; });
    int id = technique.GetSerialId();
    technique.Clear();
    EXPECT_EQ("", technique.GetName());
    EXPECT_EQ(0, technique.GetPassCount());
    EXPECT_TRUE(technique.GetVariables().empty());
    EXPECT_FALSE(technique.IsVariableUsed("Color"));
    EXPECT_NE(id, technique.GetSerialId());
    EXPECT_EQ("Water", technique.GetEffectName());
    // Out-of-range passes apply nothing, but the callback still runs.
    technique.ApplyPass(0);
    // The callback has now run once for each ApplyPass call, even though pass 0 no longer exists
    // and -1 is below range.
    technique.ApplyPass(-1);
    EXPECT_EQ(2, calls);
}

TEST(Technique, SetEffectNameRenamesEveryVariable)
{
    Technique technique = MakeTechnique();
    technique.SetEffectName("Sand");
    for (const auto& entry : technique.GetVariables())
        EXPECT_EQ("Sand", entry.second.variable->GetEffectName()) << entry.first;
}

TEST(Technique, TuningValuesDriveVectorComponentsOfUsedVariables)
{
    Technique technique;
    technique.SetEffectName("Water");
    // Tuning names map in order to x, y, z and w, and empty names leave that component alone, so
    // DepthColor takes x from Depth.R and z from Depth.B.
    const std::string tuning[4] = {"Depth.R", "", "Depth.B", ""};
    technique.AddVariable("DepthColor", 0, tuning);
    const std::string unusedTuning[4] = {"Depth.R", "Depth.R", "Depth.R", "Depth.R"};
    technique.AddVariable("Declared", 0, unusedTuning);
    technique.GetVariable("Declared")->SetDWORD(4); // another kind: left alone

    TuningControl control;
    *control.GetValuePtrWithDefault("Prefix.Depth.R", 0.25f) = 0.25f;
    // Registration looks the names up under the prefix, here Prefix.Depth.R = 0.25, and writes the
    // value into the vector at once.
    technique.RegisterOwnTuningParams(&control, "Prefix.");
    EXPECT_EQ(D3DXVECTOR4(0.25f, 0, 0, 0), *technique.GetVariable("DepthColor")->GetVector());

    *control.GetValuePtr("Prefix.Depth.B") = 0.75f;
    // The new z of 0.75 reaches DepthColor only after the change handlers run for that name.
    control.CallChangeHandlers("Prefix.Depth.B");
    EXPECT_EQ(D3DXVECTOR4(0.25f, 0, 0.75f, 0), *technique.GetVariable("DepthColor")->GetVector());
    // Declared holds a DWORD, so its four tuning names do not change its type or value.
    EXPECT_EQ(TVDWORD, technique.GetVariable("Declared")->GetType());
    EXPECT_EQ(4u, *technique.GetVariable("Declared")->GetDWORD());
}

TEST(Technique, PrintVariablesListsEveryVariable)
{
    Technique technique = MakeTechnique();
    technique.SetVariableDWORD("Factor", 3);
    LogCapture log;
    technique.PrintVariables();
    // Each variable prints as its name, then its type tag and value; an undefined variable prints
    // "?;".
    EXPECT_TRUE(log.Contains("Variables========================= \n"));
    EXPECT_TRUE(log.Contains(">>> Factor >>>TVDWORD:3\n"));
    EXPECT_TRUE(log.Contains(">>> Color >>>TVUndefined:?;\n"));
    EXPECT_TRUE(log.Contains("================================== \n"));
}
