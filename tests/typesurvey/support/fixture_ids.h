/*
** fixture_ids.h - the identifiers of the fixture type libraries
** (tests/typesurvey/fixtures/NAME.idl, compiled to bin/fixtures/NAME.tlb)
** and the registration each fixture's tests write for them.
**
** registerFixture writes the TypeLib key (with the fixture's win64 path)
** and every class and interface entry of its table.  Classes and
** interfaces that a fixture deliberately leaves unregistered are named
** here but are absent from the tables.  Hold a FixtureLock on the
** fixture's name around the registration (fixture_registry.h).
*/
#ifndef TESTS_TYPESURVEY_FIXTURE_IDS_H
#define TESTS_TYPESURVEY_FIXTURE_IDS_H

#include <vector>

#include "fixture_registry.h"

struct FixtureLibrary {
    const char *name;
    const char *libid;
    const char *versionKey;
    const char *description;
    std::vector<ClassEntry> classes;
    std::vector<InterfaceEntry> interfaces;
};

bool registerFixture(RegistryGuard &guard, const FixtureLibrary &fixture);

/* survey_shapes: library version 2.5, registered under the key 1.0. */
namespace shapes {
inline constexpr const char *libid = "{A63237E9-8EEF-4205-8518-F29B790106E4}";
inline constexpr const char *early = "{7B46A90A-97A8-4AF5-B9FF-8A2139777B97}";
inline constexpr const char *iEarly = "{C53092C9-1E9E-41F0-B348-B0E5E3D44FE0}";
inline constexpr const char *dEarlyEvents = "{EFAD70CD-E393-4840-8CA3-284926B14AC9}";
inline constexpr const char *iWidget = "{E882043A-FD3D-4DC1-A523-0BF2A3CDA15D}";
inline constexpr const char *dWidgetEvents = "{1B30B791-C8E1-4107-87E1-C8AD35AB9E51}";
inline constexpr const char *widget = "{6AE1D9A4-5F83-48C0-852E-245123BE050A}";
inline constexpr const char *iFirst = "{D7914301-6BB8-4D4E-B4FC-D17678E9E8CA}";
inline constexpr const char *iSecond = "{7E284A36-B6CF-489B-B64B-C6AC2232DCC6}";
inline constexpr const char *pair = "{62040E85-1730-4741-860F-AB0202076525}";
inline constexpr const char *unregistered = "{D8ADEDC0-5FA6-4EA6-87D1-271EFEB6E184}"; /* not registered */
inline constexpr const char *iStray = "{7C569E2A-D0C1-486F-B319-765C4C6FB04B}";
inline constexpr const char *iNoReg = "{40070595-9927-4CC9-B9B3-1DC59282D6C8}"; /* not registered */
inline constexpr const char *lonely = "{AD47C1A4-5DB4-4393-B32C-60ECC61B43C1}";
} // namespace shapes

/* survey_members: library version 1.0. */
namespace members {
inline constexpr const char *libid = "{82245B53-1097-4502-A3CF-F92ABF726A4F}";
inline constexpr const char *iMembers = "{B14BECB4-96C2-48AC-B6AC-04D00232BFFA}";
inline constexpr const char *dMembersEvents = "{0C788945-8529-45D4-AA40-44CE97FEDD9C}";
inline constexpr const char *iBare = "{9F4FE60A-7E28-446D-A1EE-242E1E43CC92}";
inline constexpr const char *dVarProps = "{4D1BBAF3-5FCF-49E5-AE31-B260858E4290}";
inline constexpr const char *membersClass = "{FA0FD4E0-6AA3-4716-B54D-01364C32441D}";
inline constexpr const char *bare = "{7AF7FBFC-FCEB-4196-BC36-37200A2E1C10}";
inline constexpr const char *varHolder = "{69792EA0-67C7-430C-AEC8-BF07DF9DF93D}";
} // namespace members

/* survey_empty: library version 4.2 without types. */
namespace empty {
inline constexpr const char *libid = "{57B14246-6B13-4A0E-B9AF-13696FB2AC3C}";
} // namespace empty

extern const FixtureLibrary shapesFixture;
extern const FixtureLibrary membersFixture;
extern const FixtureLibrary emptyFixture;

#endif
