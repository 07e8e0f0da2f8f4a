/*
 * Tests native class registration. RegisterExports builds the replicators in one fixed order, and
 * that order gives the class IDs. Each replicator is linked to its parent and its export table,
 * while the root cBaseClass record stays outside the list with ID -1. The file also covers
 * repeated registration, creation by ID and by name, IsClassOf along the parent chain, the root
 * export table, base handler dispatch, DumpClasses output, and rebuilding after the manager is
 * deleted. kRegistry holds the expected order.
 */
#include "RuntimeFixture.h"
#include "Core/StrHash.h"
#include "Script/Runtime/NativeThunk.h"

#include <cstring>
#include <typeinfo>

namespace {

struct tClassRow {
    const char* name;
    const char* parent;
};

// The index of each row is the expected class ID. A parent may come later in the list:
// cObjPlayer's parent, cObjShip, is at 8. So parent links must not depend on the order of the
// list.
const tClassRow kRegistry[] = {
    {"cObjPlayer", "cObjShip"},        {"cPlayerTurret", "cObjPlayer"}, {"cLocation", "cBaseClass"},
    {"cBaseEntity", "cBaseClass"},     {"cObjTarget", "cBaseClass"},    {"cObjTrigger", "cObjTarget"},
    {"cObjMobTrigger", "cObjTrigger"}, {"cObjSignaler", "cObjTarget"},  {"cObjShip", "cBaseEntity"},
    {"cObjPlanet", "cBaseEntity"},     {"cObjTmpFX", "cBaseClass"},     {"cAIFaction", "cBaseClass"},
    {"cTaskFace", "cAITask"},          {"cTaskApproach", "cAITask"},    {"cAITask", "cBaseClass"},
    {"cObjCamera", "cBaseEntity"},     {"cObjAField", "cBaseEntity"},   {"cObjRocket", "cBaseEntity"},
    {"cObjCapitalShip", "cObjShip"},   {"cObjTurret", "cBaseEntity"},
};
const int kClassCount = sizeof kRegistry / sizeof kRegistry[0];

}  // namespace

TEST_F(RuntimeTest, ClassIDsFollowTheOneRegistrationOrder)
{
    cLogCapture cap;
    RegisterExports();
    ASSERT_EQ(g_replicators->GetSize(), kClassCount);
    std::string debug = cap.DebugText();
    for (int id = 0; id < kClassCount; ++id) {
        SCOPED_TRACE(kRegistry[id].name);
        cClassReplicator* r = (*g_replicators)[id];
        EXPECT_STREQ(r->name, kRegistry[id].name);
        EXPECT_EQ(r->classID, id);
        ASSERT_NE(r->parent, nullptr);
        EXPECT_STREQ(r->parent->name, kRegistry[id].parent);
        EXPECT_NE(r->factory, nullptr);
        // The name hash gives back the same index as the list.
        EXPECT_EQ(g_replicatorHash->Find(r->name), id);
        // The table names the same parent as the record, and carries the instance size.
        ASSERT_NE(r->exportInf, nullptr);
        EXPECT_STREQ(r->exportInf->parentName, kRegistry[id].parent);
        EXPECT_EQ(r->exportInf->size, r->size);
        EXPECT_EQ(r->exportInf->flags & 2, 0);
        char line[96];
        // Each replicator is logged exactly once during registration.
        std::snprintf(line, sizeof line, "[SCRIPTER]: Replicator: %s idx: %i\n", r->name, id);
        EXPECT_EQ(Count(debug, line), 1);
    }
    // Every chain ends at the root record, which is not in the list.
    for (int id = 0; id < kClassCount; ++id) {
        const cClassReplicator* r = (*g_replicators)[id];
        while (r->parent)
            r = r->parent;
        // Every parent chain ends at the static root record.
        EXPECT_EQ(r, &cBaseClass::s_replicator);
    }
    EXPECT_EQ(cBaseClass::s_replicator.classID, -1);
    // The root has ID -1 and no hash entry, so lookups by name cannot create it.
    EXPECT_EQ(g_replicatorHash->Find("cBaseClass"), -1);
}

TEST_F(RuntimeTest, SecondRegistrationBuildsAndLogsNothing)
{
    RegisterExports();
    cExportInf* root = g_baseExportInf;
    std::vector<cExportInf*> tables;
    for (int id = 0; id < kClassCount; ++id)
        tables.push_back((*g_replicators)[id]->exportInf);
    cLogCapture cap;
    // A second call keeps the existing tables and logs no replicator lines.
    RegisterExports();
    EXPECT_EQ(cap.DebugText().find("Replicator:"), std::string::npos);
    EXPECT_EQ(g_baseExportInf, root);
    for (int id = 0; id < kClassCount; ++id)
        EXPECT_EQ((*g_replicators)[id]->exportInf, tables[id]);
    // Registering again adds no class.
    RegisterNativeClasses(RegisterGameClasses);
    EXPECT_EQ(g_replicators->GetSize(), kClassCount);
}

TEST_F(RuntimeTest, CreateClassByIdAndName)
{
    cLogCapture cap;
    // Before class registration there is no name hash.
    EXPECT_EQ(cClassManager::CreateClass("cObjShip"), nullptr);
    EXPECT_EQ(Count(cap.DebugText(), "[SCRIPTER]: Name or replicator hash NULL\n"), 1);
    RegisterExports();
    cap.ClearDebug();

    // ID -1 creates a bare root object.
    cBaseClass* root = cClassManager::CreateClass(-1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(typeid(*root), typeid(cBaseClass));
    EXPECT_EQ(root->m_classID, -1);
    EXPECT_EQ(root->m_objectID, -1);
    root->DestroyClass();

    cBaseClass* player = cClassManager::CreateClass(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(typeid(*player), typeid(cObjPlayer));
    EXPECT_EQ(player->m_classID, 0);
    player->DestroyClass();

    cBaseClass* ship = cClassManager::CreateClass("cObjShip");
    ASSERT_NE(ship, nullptr);
    EXPECT_STREQ(ship->GetClassName(), "cObjShip");
    EXPECT_EQ(ship->m_classID, 8);
    EXPECT_EQ(ship->m_objectID, -1);  // bare: not in the table
    EXPECT_EQ(Manager().LastIndex(), -1);
    ship->DestroyClass();
    EXPECT_EQ(cap.DebugText(), "");

    struct tBad {
        int id;
        const char* line;
    } bad[] = {{20, "[SCRIPTER]: Class ID out of range 20\n"}, {-2, "[SCRIPTER]: Class ID out of range -2\n"}};
    for (const tBad& b : bad) {
        cap.ClearDebug();
        EXPECT_EQ(cClassManager::CreateClass(b.id), nullptr);
        EXPECT_EQ(cap.DebugText(), b.line);
    }
    cap.ClearDebug();
    // The root has no hash entry, so asking for it by name fails.
    EXPECT_EQ(cClassManager::CreateClass("cBaseClass"), nullptr);
    EXPECT_EQ(cap.DebugText(), "[SCRIPTER]: ID not found: cBaseClass\n");
    cap.ClearDebug();
    EXPECT_EQ(cClassManager::CreateClass(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(cap.DebugText(), "[SCRIPTER]: Name or replicator hash NULL\n");
}

TEST_F(RuntimeTest, IsClassOfFollowsTheRecordChain)
{
    RegisterExports();
    struct tCase {
        const char* className;
        const char* asked;
        int expected;
    } cases[] = {
        {"cObjMobTrigger", "cObjMobTrigger", 1}, {"cObjMobTrigger", "cObjTrigger", 1},
        {"cObjMobTrigger", "cObjTarget", 1},     {"cObjMobTrigger", "cBaseClass", 1},
        {"cObjMobTrigger", "cBaseEntity", 0},    {"cObjMobTrigger", "cbaseclass", 0},
        {"cObjMobTrigger", "cObjTrig", 0},       {"cObjMobTrigger", nullptr, 0},
        {"cPlayerTurret", "cObjPlayer", 1},      {"cPlayerTurret", "cObjShip", 1},
        {"cPlayerTurret", "cBaseEntity", 1},     {"cObjCapitalShip", "cObjPlayer", 0},
        {"cTaskFace", "cAITask", 1},             {"cObjTmpFX", "cBaseClass", 1},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + (c.asked ? c.asked : "(null)"));
        cBaseClass* object = cClassManager::CreateClass(c.className);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->IsClassOf(c.asked), c.expected);
        object->DestroyClass();
    }
    // A plain cBaseClass knows only its own name.
    cBaseClass bare;
    EXPECT_EQ(bare.IsClassOf("cBaseClass"), 1);
    EXPECT_EQ(bare.IsClassOf("cObjTarget"), 0);
}

TEST_F(RuntimeTest, RootExportTable)
{
    EXPECT_EQ(g_baseExportInf, nullptr);
    RegisterExports();
    ASSERT_NE(g_baseExportInf, nullptr);
    // The last base function ID is 10, so the root table has functions 0 to 10.
    EXPECT_EQ(g_lastBaseFunctionID, 10);
    EXPECT_STREQ(g_baseExportInf->parentName, "none");
    ASSERT_EQ(g_baseExportInf->variables->Count(), 1);
    cExportKey* life = g_baseExportInf->variables->items[0];
    EXPECT_STREQ(life->name, "m_lifeTime");
    EXPECT_EQ(life->type, TYPE_FLOAT);
    cBaseClass probe;
    // The variable's index is the byte offset of m_lifeTime in the object.
    EXPECT_EQ(life->index, reinterpret_cast<char*>(&probe.m_lifeTime) - reinterpret_cast<char*>(&probe));

    struct tRow {
        const char* name;
        int latent;
        std::vector<int32_t> params;
    } rows[] = {
        {"Update", 1, {TYPE_FLOAT}}, {"Draw", 0, {}},          {"Begin", 0, {}},
        {"End", 0, {}},              {"Pause", 1, {TYPE_FLOAT}}, {"Init", 0, {}},
        {"Spawn", 0, {}},            {"Precache", 0, {}},      {"WaitForTarget", 1, {TYPE_INT}},
        {"Use", 0, {TYPE_INT, TYPE_INT}}, {"SetName", 0, {TYPE_STRING}},
    };
    ASSERT_EQ(g_baseExportInf->functions->Count(), 11);
    for (int id = 0; id < 11; ++id) {
        SCOPED_TRACE(rows[id].name);
        cExportKey* k = g_baseExportInf->functions->items[id];
        EXPECT_STREQ(k->name, rows[id].name);
        EXPECT_EQ(k->index, id);
        EXPECT_EQ(k->baseFunction, id);
        EXPECT_EQ(k->latent, rows[id].latent);
        EXPECT_EQ(k->type, TYPE_VOID);
        ASSERT_EQ(k->count, static_cast<int>(rows[id].params.size()));
        for (int p = 0; p < k->count; ++p)
            EXPECT_EQ(k->values[p], rows[id].params[p]);
        EXPECT_NE(k->address, nullptr);
    }
}

// The root table's handlers call the object's virtual operations, so overrides are reached.
TEST_F(RuntimeTest, BaseHandlersReachOverrides)
{
    RegisterExports();
    cProbe probe("p");
    float dt = 0.5f;
    tWord word;
    // Copies the float's bits into a word, the way the script passes float arguments.
    std::memcpy(&word, &dt, sizeof word);
    // The call returns 1 when a handler ran.
    EXPECT_EQ(CallBaseFunction(&probe, BASEFNC_UPDATE, &word), 1);
    EXPECT_EQ(CallBaseFunction(&probe, BASEFNC_SPAWN, nullptr), 1);
    EXPECT_EQ(cProbe::s_journal, std::vector<std::string>({"update p 0.500000", "spawn p"}));

    char* heapName = new char[8];
    std::strcpy(heapName, "named");
    tWord text = PtrToWord(heapName);
    EXPECT_EQ(CallBaseFunction(&probe, BASEFNC_SETNAME, &text), 1);
    EXPECT_STREQ(probe.GetName(), "named");
    // SetName keeps its own copy, so freeing the caller's buffer afterwards does no harm.
    EXPECT_NE(probe.GetName(), heapName);
    delete[] heapName;
    tWord pause = word;
    // Pause records the latent state and its duration, 0.5.
    CallBaseFunction(&probe, BASEFNC_PAUSE, &pause);
    EXPECT_EQ(probe.m_latentActive, 1);
    EXPECT_EQ(probe.m_latentDuration, 0.5f);
    // 11 is past the last base function, 10, and a null object is refused; both return 0.
    EXPECT_EQ(CallBaseFunction(&probe, 11, nullptr), 0);
    EXPECT_EQ(CallBaseFunction(nullptr, BASEFNC_DRAW, nullptr), 0);
}

TEST_F(RuntimeTest, DumpClassesReportsEveryTable)
{
    cLogCapture cap;
    EXPECT_EQ(Manager().DumpClasses(), 1);
    // Before registration, each of the twenty class names is still walked and logged as having no
    // replicator.
    EXPECT_EQ(Count(cap.DebugText(), "NULL replicator for class : "), kClassCount);
    EXPECT_NE(cap.DebugText().find("[SCRIPTER]: NULL replicator for class : cObjPlayer\n"), std::string::npos);
    RegisterExports();
    cap.ClearDebug();
    Manager().DumpClasses();
    EXPECT_EQ(Count(cap.DebugText(), "Found replicator OK for class : "), kClassCount);
    EXPECT_NE(cap.DebugText().find("[SCRIPTER]: Found replicator OK for class : cObjTurret\n"), std::string::npos);
}

// A registry deleted with its manager at shutdown is made again, game classes first.
TEST_F(RuntimeTest, RegistryComesBackWithTheSameIDsAfterShutdown)
{
    RegisterExports();
    // Deleting the manager resets the registry globals to null.
    delete g_classManager;
    EXPECT_EQ(g_replicators, nullptr);
    EXPECT_EQ(g_baseExportInf, nullptr);
    g_classManager = new cClassManager;
    RegisterExports();
    ASSERT_EQ(g_replicators->GetSize(), kClassCount);
    EXPECT_STREQ((*g_replicators)[0]->name, "cObjPlayer");
    // After rebuilding, the IDs are the same as before: cObjTurret is again 19.
    EXPECT_EQ(g_replicatorHash->Find("cObjTurret"), 19);
}
