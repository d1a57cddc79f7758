/*
 * Tests how change handlers for one to five values are registered against tuning names, called,
 * removed and moved by rename rules. CCallLog turns every call into a text line. Each test
 * registers bindings, drains the log with Take, acts on the TuningControl and compares the drained
 * text with the calls it expects. Registering a handler calls it at once with the current tree
 * values. NotifyValueChanged tells the application handler first, then the handlers of that name
 * in order. AddRenameRule maps whole names through a regex and a format, and moves handlers that
 * were already registered to the translated name.
 */
#include "Tuning/TuningControl.h"

#include <boost/bind/bind.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace boost::placeholders;

namespace
{
// Records every call as one line of text.
struct CCallLog : TuningControl::CChangeHandler
{
    // Collects lines until Take empties it; tests call Take right after registering, to drop the
    // calls that registration itself makes.
    std::ostringstream calls;

    void OnValueChanged(const std::string& name, float value) override
    {
        calls << "changed " << name << "=" << value << "\n";
    }
    // The fixed tag shows in the log which of several one-value handlers ran.
    void One(const char* tag, float a) { calls << tag << " " << a << "\n"; }
    void Two(float a, float b) { calls << "two " << a << " " << b << "\n"; }
    void Three(float a, float b, float c) { calls << "three " << a << " " << b << " " << c << "\n"; }
    void Five(float a, float b, float c, float d, float e)
    {
        calls << "five " << a << " " << b << " " << c << " " << d << " " << e << "\n";
    }
    // Returns what was logged since the last Take and resets the stream, so each expectation sees
    // only the calls from the step just before it.
    std::string Take()
    {
        std::string text = calls.str();
        calls.str(std::string());
        return text;
    }
};

// Lists a branch's leaf names in the order GetLeaves gives them; the first test expects Density,
// End, Start for leaves created in another order.
std::vector<std::string> LeafNames(TuningControl::CBranch& branch)
{
    std::vector<std::string> names;
    for (auto& leaf : branch.GetLeaves())
        names.push_back(leaf.first);
    return names;
}

// Matches names with a Materials. part followed by Bump_ or bump_. Group 1 is the shortest text up
// to the next underscore, and group 2 is the text after the last dot, so
// Materials.bump_Sand_Wet_2.Maps.Scale gives Sand and Scale.
const char* const kBumpPattern = ".*Materials\\.[Bb]ump_(.+?)_.+\\.(.+)";
const char* const kBumpFormat = "BumpMaterials.\\1.\\2";
}

TEST(TuningHandlers, RegistrationCreatesLastNameFirstAndCallsAtOnce)
{
    TuningControl tuning;
    CCallLog log;
    tuning.AddChangeHandler("Fog.Density", boost::bind(&CCallLog::One, &log, "one", _1));
    tuning.AddChangeHandler2("Fog.Start", "Fog.End", boost::bind(&CCallLog::Two, &log, _1, _2));
    // One-value handler first, then the two-value one; each sees 0 because its names did not exist
    // yet.
    EXPECT_EQ(log.Take(), "one 0\ntwo 0 0\n");
    EXPECT_EQ(LeafNames(*tuning.GetRoot().FindChildBranch("Fog")),
              (std::vector<std::string>{"Density", "End", "Start"}));
    // A name created by registration is marked used.
    TuningControl::CLeaf* end = tuning.GetRoot().FindLeaf({"Fog", "End"});
    EXPECT_TRUE(end->GetValues()[0].IsUsed());

    *tuning.GetValuePtr("Fog.Start") = 2.0f;
    // A name given twice is read twice. A, B and D are new and read 0, and Fog.Start reads the 2
    // just stored, so the call logs 0 0 2 0 2.
    tuning.AddChangeHandler5("A", "B", "Fog.Start", "D", "Fog.Start",
                             boost::bind(&CCallLog::Five, &log, _1, _2, _3, _4, _5));
    EXPECT_EQ(log.Take(), "five 0 0 2 0 2\n");
}

TEST(TuningHandlers, NotifyTellsTheApplicationFirstThenHandlersInOrder)
{
    TuningControl tuning;
    CCallLog log;
    // The application handler gets every notify with the name and the value passed in.
    tuning.SetChangeHandler(&log);
    tuning.AddChangeHandler("X", boost::bind(&CCallLog::One, &log, "first", _1));
    tuning.AddChangeHandler("X", boost::bind(&CCallLog::One, &log, "second", _1));
    tuning.AddChangeHandler("Y", boost::bind(&CCallLog::One, &log, "other", _1));
    // X is named twice, so this binding is stored under X twice.
    tuning.AddChangeHandler3("Y", "X", "X", boost::bind(&CCallLog::Three, &log, _1, _2, _3));
    log.Take();

    *tuning.GetValuePtr("X") = 4.0f;
    // The one-value handlers get the value passed in; a binding that names
    // X twice runs twice and reads the tree.
    tuning.NotifyValueChanged(9.0f, "X");
    // The three-value binding reads 4 for X, not 9, so NotifyValueChanged passes its value to
    // handlers without writing it into the tree.
    EXPECT_EQ(log.Take(), "changed X=9\nfirst 9\nsecond 9\nthree 0 4 4\nthree 0 4 4\n");

    // CallChangeHandlers reads values from the tree and does not tell the application handler: Y's
    // own handler gets 0, then the three-value binding runs once, since it names Y once.
    tuning.CallChangeHandlers("Y");
    EXPECT_EQ(log.Take(), "other 0\nthree 0 4 4\n");
}

TEST(TuningHandlers, NotifyWithoutApplicationHandler)
{
    TuningControl tuning;
    CCallLog log;
    tuning.AddChangeHandler("X", boost::bind(&CCallLog::One, &log, "x", _1));
    log.Take();
    // Without SetChangeHandler, a notify goes straight to the handlers of the name.
    tuning.NotifyValueChanged(1.0f, "X");
    EXPECT_EQ(log.Take(), "x 1\n");
}

TEST(TuningHandlers, CallAllRunsEveryEntry)
{
    TuningControl tuning;
    CCallLog log;
    // The binding is stored under each of A, B and C, so calling every entry runs it three times.
    tuning.AddChangeHandler3("A", "B", "C", boost::bind(&CCallLog::Three, &log, _1, _2, _3));
    tuning.AddChangeHandler("B", boost::bind(&CCallLog::One, &log, "b", _1));
    *tuning.GetValuePtr("C") = 3.0f;
    log.Take();
    tuning.CallAllChangeHandlers();
    // The one-value handler runs before the three-value entries, although it was registered after
    // them.
    EXPECT_EQ(log.Take(), "b 0\nthree 0 0 3\nthree 0 0 3\nthree 0 0 3\n");
}

TEST(TuningHandlers, RemovingByPatternDropsEveryHandlerOfAMatchingName)
{
    TuningControl tuning;
    CCallLog log;
    tuning.AddChangeHandler("Light.Omni01.Color.r", boost::bind(&CCallLog::One, &log, "light", _1));
    tuning.AddChangeHandler("Spotlight.Color.r", boost::bind(&CCallLog::One, &log, "spot", _1));
    tuning.AddChangeHandler2("Light.A", "Fog.B", boost::bind(&CCallLog::Two, &log, _1, _2));
    tuning.AddChangeHandler3("Light.X", "Light.Y", "Light.Z", boost::bind(&CCallLog::Three, &log, _1, _2, _3));
    tuning.AddChangeHandler4("Light.1", "Light.2", "Light.3", "Light.4",
                             [&log](float, float, float, float) { log.calls << "four\n"; });
    tuning.AddChangeHandler5("Light.1", "Light.2", "Light.3", "Light.4", "Light.5",
                             boost::bind(&CCallLog::Five, &log, _1, _2, _3, _4, _5));
    log.Take();

    tuning.RemoveChangeHandlers("Light\\..*");
    tuning.CallAllChangeHandlers();
    // Only whole names match ("Spotlight..." holds "light" in its middle);
    // a handler of several values goes under all its names once one of
    // them matches (here also "Fog.B"), whatever its number of values.
    EXPECT_EQ(log.Take(), "spot 0\n");
    // Notifying any name that a removed binding used reaches nothing, including Fog.B, which does
    // not match the pattern.
    for (const char* name : {"Light.Omni01.Color.r", "Fog.B", "Light.1", "Light.5"})
    {
        tuning.NotifyValueChanged(1.0f, name);
        EXPECT_EQ(log.Take(), "") << name;
    }
}

// Registering an empty handler raises the standard error, and so does every
// later call of it.
TEST(TuningHandlers, EmptyHandlerThrows)
{
    TuningControl tuning;
    // Registration calls the handler at once, so an empty function throws during the Add call
    // itself.
    EXPECT_THROW(tuning.AddChangeHandler("X", TuningControl::THandler1()), std::bad_function_call);
    EXPECT_THROW(tuning.AddChangeHandler2("Y", "Z", TuningControl::THandler2()), std::bad_function_call);
    EXPECT_THROW(tuning.CallChangeHandlers("X"), std::bad_function_call);
    EXPECT_THROW(tuning.CallAllChangeHandlers(), std::bad_function_call);
}

TEST(TuningRename, TranslateName)
{
    TuningControl tuning;
    // With no rules, TranslateName gives the empty string, as it does for a name no rule matches.
    EXPECT_EQ(tuning.TranslateName("Scene.Materials.Bump_Rock_01.Strength"), "");
    tuning.AddRenameRule(kBumpPattern, kBumpFormat);
    // & inserts the whole match and \\1, \\2 insert the groups. \\9, which names no group, adds
    // nothing, \\x keeps the x, and a trailing backslash is dropped, so ab becomes [ab]bax.
    tuning.AddRenameRule("(a)(b)", "[&]\\2\\1\\9\\x\\");
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // A rule must match the whole name: Diffuse_ fails the first rule, and abc fails (a)(b).
    const Case cases[] = {
        {"Scene.Materials.Bump_Rock_01.Strength", "BumpMaterials.Rock.Strength"},
        {"Materials.bump_Sand_Wet_2.Maps.Scale", "BumpMaterials.Sand.Scale"},
        {"Scene.Materials.Diffuse_Rock_01.Strength", ""},
        {"ab", "[ab]bax"},
        {"abc", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tuning.TranslateName(c.name), c.expected) << c.name;
}

TEST(TuningRename, RuleMovesEarlierHandlers)
{
    TuningControl tuning;
    CCallLog log;
    const std::string oldName = "Scene.Materials.Bump_Rock_01.Strength";
    tuning.AddChangeHandler(oldName, boost::bind(&CCallLog::One, &log, "first", _1));
    tuning.AddChangeHandler(oldName, boost::bind(&CCallLog::One, &log, "second", _1));
    tuning.AddChangeHandler("Keep", boost::bind(&CCallLog::One, &log, "keep", _1));
    tuning.GetValuePtrWithDefault("BumpMaterials.Rock.Strength", 0.25f);
    log.Take();

    // Adding a rule moves the handlers already under matching names to the translated name, in
    // order, and calls them with that name's value, the 0.25 set above.
    tuning.AddRenameRule(kBumpPattern, kBumpFormat);
    EXPECT_EQ(log.Take(), "first 0.25\nsecond 0.25\n");
    // The old leaf is kept but marked unused.
    EXPECT_TRUE(tuning.GetLeafFinder().GetLeaf(oldName)->IsUnused());

    // The old name has no handlers left.
    tuning.NotifyValueChanged(1.0f, oldName);
    EXPECT_EQ(log.Take(), "");
    tuning.CallChangeHandlers("BumpMaterials.Rock.Strength");
    EXPECT_EQ(log.Take(), "first 0.25\nsecond 0.25\n");

    // Registered after the rule: stays under its own name.
    const std::string later = "Scene.Materials.Bump_Sand_01.Strength";
    tuning.AddChangeHandler(later, boost::bind(&CCallLog::One, &log, "later", _1));
    log.Take();
    tuning.CallChangeHandlers(later);
    EXPECT_EQ(log.Take(), "later 0\n");
}

TEST(TuningRename, NewNameIsCreatedWithZero)
{
    TuningControl tuning;
    CCallLog log;
    *tuning.GetValuePtr("Scene.Materials.Bump_Moss_1.Gloss") = 5.0f;
    tuning.AddChangeHandler("Scene.Materials.Bump_Moss_1.Gloss", boost::bind(&CCallLog::One, &log, "gloss", _1));
    log.Take();
    // The translated name is created at 0 rather than taking the 5 stored under the old name, and
    // the moved handler is called with that 0.
    tuning.AddRenameRule(kBumpPattern, kBumpFormat);
    EXPECT_TRUE(tuning.HasValue("BumpMaterials.Moss.Gloss"));
    EXPECT_EQ(log.Take(), "gloss 0\n");
}

TEST(TuningRename, RuleThatKeepsANameLeavesItsHandlers)
{
    TuningControl tuning;
    CCallLog log;
    tuning.AddChangeHandler("Same", boost::bind(&CCallLog::One, &log, "same", _1));
    log.Take();
    // & maps Same onto itself, so its handlers stay and its leaf is not marked unused.
    tuning.AddRenameRule("Same", "&");
    tuning.CallChangeHandlers("Same");
    EXPECT_EQ(log.Take(), "same 0\n");
    EXPECT_FALSE(tuning.GetLeafFinder().GetLeaf("Same")->IsUnused());
}
