/*
 * Holds the registration tables of the three fixture libraries and writes one of them to the
 * registry. A test passes a table and its RegistryGuard to registerFixture, which writes the type
 * library first, then the classes, then the interfaces. The undo records collect in the guard, so
 * the registration lasts as long as the guard does. The tables contain vectors and are built at
 * program start, so static initialisers in other files must not read them.
 */
#include "fixture_ids.h"

#include <string>

bool registerFixture(RegistryGuard &guard, const FixtureLibrary &fixture)
{
    const std::string path = fixtureTypeLibPath(fixture.name);
    bool ok = registerTypeLib(guard, fixture.libid, fixture.versionKey, fixture.description, path.c_str());
    for (const ClassEntry &entry : fixture.classes) {
        // After the first failure ok stays false and the remaining entries are skipped. Entries
        // already written stay until the guard restores.
        ok = ok && registerClass(guard, entry);
    }
    for (const InterfaceEntry &entry : fixture.interfaces) {
        ok = ok && registerInterface(guard, entry);
    }
    return ok;
}

// The "1.0" in each row repeats versionKey: it becomes the Version value that leads from a class
// or interface to the TypeLib key, so the two must change together.
const FixtureLibrary shapesFixture = {
    "survey_shapes",
    shapes::libid,
    "1.0",
    "Survey shapes fixture",
    {
        {shapes::early, "Early class", "C:\\fixtures\\survey_shapes.dll", "SurveyShapes.Early.1",
         "SurveyShapes.Early", shapes::libid, "1.0"},
        {shapes::widget, "Widget class", "C:\\fixtures\\survey_shapes.dll", "SurveyShapes.Widget.1",
         "SurveyShapes.Widget", shapes::libid, "1.0"},
        {shapes::pair, "Pair class", "C:\\fixtures\\survey_shapes.dll", "SurveyShapes.Pair.1",
         "SurveyShapes.Pair", shapes::libid, "1.0"},
        {shapes::lonely, "Lonely class", "C:\\fixtures\\survey_shapes.dll", "SurveyShapes.Lonely.1",
         "SurveyShapes.Lonely", shapes::libid, "1.0"},
    },
    {
        {shapes::iEarly, "IEarly", shapes::libid, "1.0"},
        {shapes::dEarlyEvents, "DEarlyEvents", shapes::libid, "1.0"},
        {shapes::iWidget, "IWidget", shapes::libid, "1.0"},
        {shapes::dWidgetEvents, "DWidgetEvents", shapes::libid, "1.0"},
        {shapes::iFirst, "IFirst", shapes::libid, "1.0"},
        {shapes::iSecond, "ISecond", shapes::libid, "1.0"},
        {shapes::iStray, "IStray", shapes::libid, "1.0"},
    },
};

const FixtureLibrary membersFixture = {
    "survey_members",
    members::libid,
    "1.0",
    "Survey members fixture",
    {
        {members::membersClass, "Members class", "C:\\fixtures\\survey_members.dll",
         "SurveyMembers.Members.1", "SurveyMembers.Members", members::libid, "1.0"},
        {members::bare, "Bare class", "C:\\fixtures\\survey_members.dll", "SurveyMembers.Bare.1",
         "SurveyMembers.Bare", members::libid, "1.0"},
        {members::varHolder, "VarHolder class", "C:\\fixtures\\survey_members.dll",
         "SurveyMembers.VarHolder.1", "SurveyMembers.VarHolder", members::libid, "1.0"},
    },
    {
        {members::iMembers, "IMembers", members::libid, "1.0"},
        {members::dMembersEvents, "DMembersEvents", members::libid, "1.0"},
        {members::iBare, "IBare", members::libid, "1.0"},
        {members::dVarProps, "DVarProps", members::libid, "1.0"},
    },
};

// With both lists empty the loops do nothing, so the result is that of registerTypeLib alone,
// which writes under version key 4.2.
const FixtureLibrary emptyFixture = {"survey_empty", empty::libid, "4.2", "Survey empty fixture", {}, {}};
