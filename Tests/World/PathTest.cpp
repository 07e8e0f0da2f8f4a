// Paths and the wait for their end, targets, tasks, bodies and masses, the entity's script
// interface, and a script entity that flies a path and then fires a ray through the zones.
#include "WorldFixture.h"
#include "World/Phys.h"

#include <string>

namespace {

using PathTest = LocatedWorldTest;

// Three points make two legs: (0,0,0) to (0,0,10), then (0,0,10) to (10,0,10).
TEST(EntityPath, LegsAdvanceWhenTheTargetPointIsPassed)
{
    cBaseEntity e;
    e.AddPathPoint({0, 0, 0});
    e.AddPathPoint({0, 0, 10});
    e.AddPathPoint({10, 0, 10});
    e.m_ctrlFlags = CTRL_LEG_800 | CTRL_LEG_20000;

    e.FlyOnPath();  // index 0 and no leg asked for: nothing
    EXPECT_EQ(e.m_pathIndex, 0);
    // The brain flags ask for a leg now. The first leg then runs from point 0 to point 1, and
    // m_nextLeg is the unit direction of the following leg. Both flag words are replaced outright,
    // not merged.
    e.m_brainFlags = BRAIN_LEG_NOW | BRAIN_LEG_8;
    e.FlyOnPath();
    ASSERT_EQ(e.m_pathIndex, 1);
    ExpectVec(e.m_targetPoint, 0, 0, 10, "first leg's end");
    ExpectVec(e.m_legStart, 0, 0, 0, "first leg's start");
    ExpectVec(e.m_nextLeg, 1, 0, 0, "the leg after");
    EXPECT_EQ(e.m_brainFlags, uint32_t(BRAIN_NEXT_LEG));
    EXPECT_EQ(e.m_ctrlFlags, uint32_t(CTRL_LEG_1 | CTRL_LEG_2));

    // The leg runs along +Z. (0,0,3) still has a positive part along it, so the point is still
    // ahead. (5,0,0) has none along it and already counts as passed.
    e.m_toTarget = {0, 0, 3};  // still ahead along the leg
    e.FlyOnPath();
    EXPECT_EQ(e.m_pathIndex, 1);
    e.m_toTarget = {5, 0, 0};  // beside it: passed
    e.FlyOnPath();
    ASSERT_EQ(e.m_pathIndex, 2);
    ExpectVec(e.m_targetPoint, 10, 0, 10, "last point");
    // At the last point there is no following leg, so BRAIN_NEXT_LEG is cleared.
    EXPECT_EQ(e.m_brainFlags & BRAIN_NEXT_LEG, 0u);

    // Waiting for the end, then passing the last point: the path ends and empties.
    e.WaitForPath();
    // While the wait is open, LatentCare reports 0. Passing the last point ends the path, empties
    // it, resets the index and closes the latent wait.
    EXPECT_EQ(e.m_latentKind, LATENT_PATH);
    EXPECT_EQ(e.LatentCare(), 0);
    e.m_toTarget = {-1, 0, 0};
    e.FlyOnPath();
    EXPECT_EQ(e.IsPathEnded(), 1);
    EXPECT_EQ(e.PathCount(), 0);
    EXPECT_EQ(e.m_pathIndex, 0);
    EXPECT_EQ(e.LatentCare(), 1);
    EXPECT_EQ(e.m_latentActive, 0);
    e.FlyOnPath();  // ended: nothing
    EXPECT_EQ(e.m_pathIndex, 0);

    // A path that has already ended does not release a new wait; only the next abort does.
    e.WaitForPath();
    EXPECT_EQ(e.LatentCare(), 0);
    e.AbortPath();
    EXPECT_EQ(e.LatentCare(), 1);
}

// ENTF_TARGET_ENTITY must be up exactly when the current target is an entity. Every kind of target
// change has to clear or set it.
TEST_F(PathTest, TargetsAndTheirFlag)
{
    cLogCapture log;
    cBaseEntity* e = world->Spawn();
    cBaseEntity* other = world->Spawn();
    e->SetPos(1, 2, 3);

    // Each step: what is set, and whether flag 0x1 is up after it.
    e->SetTarget(other);
    EXPECT_NE(e->m_flags & ENTF_TARGET_ENTITY, 0u);
    e->SetTarget(g_location);  // not an entity: the flag must not outlive the entity target
    EXPECT_EQ(e->m_flags & ENTF_TARGET_ENTITY, 0u);
    EXPECT_EQ(e->GetTarget(), g_location);
    // SetTargetID returns 1 on success. It returns 0, and writes one of the two debug lines, when
    // the ID is unknown or the object is not a cBaseEntity.
    EXPECT_EQ(e->SetTargetID(other->m_objectID), 1);
    EXPECT_NE(e->m_flags & ENTF_TARGET_ENTITY, 0u);
    EXPECT_EQ(e->GetTargetEntity(), other);
    e->SetTarget(nullptr);
    EXPECT_EQ(e->m_flags & ENTF_TARGET_ENTITY, 0u);

    EXPECT_EQ(e->SetTargetID(9999), 0);
    // The location object exists but is not an entity, which exercises the second failure message.
    EXPECT_EQ(e->SetTargetID(world->locationID), 0);
    EXPECT_NE(log.DebugText().find("Scripted object (target): 9999 not found !\n"), std::string::npos);
    EXPECT_NE(log.DebugText().find("All targets must be inherited from cBaseEntity !\n"), std::string::npos);

    // An entity target drags the target point along; the zero point keeps the leg start.
    e->SetTargetID(other->m_objectID);
    other->SetPos(50, 0, 0);
    // UpdateInactive copies the target entity's current position into m_targetPoint. The leg start
    // is taken from this entity's position, (1,2,3).
    e->UpdateInactive(0);
    ExpectVec(e->m_targetPoint, 50, 0, 0, "follows the entity");
    ExpectVec(e->m_legStart, 1, 2, 3, "leg from here");
    e->SetPos(7, 7, 7);
    // Setting the zero point leaves m_legStart at (1,2,3), even though the entity has since moved
    // to (7,7,7).
    e->SetTargetPoint({0, 0, 0});
    ExpectVec(e->m_targetPoint, 0, 0, 0, "zero point");
    ExpectVec(e->m_legStart, 1, 2, 3, "leg start kept");
    e->SetNodTarget(4);
    EXPECT_EQ(e->m_nodTarget, 4);
}

// AddTask returns the slot index, or -1 with a debug line when the ID is unknown or names
// something other than a cAITask.
TEST_F(PathTest, TasksKeepTheirIndicesAndReuseHoles)
{
    cLogCapture log;
    cBaseEntity* e = world->Spawn();
    int ids[3];
    cTestTask* tasks[3];
    for (int i = 0; i < 3; ++i) {
        // Native maps a manager ID to its C++ object. The cast checks that the script class really
        // created a cTestTask.
        ids[i] = cWorldHarness::Create("cTestTask", 1);
        tasks[i] = dynamic_cast<cTestTask*>(Native(ids[i]));
        ASSERT_NE(tasks[i], nullptr);
    }
    EXPECT_EQ(e->AddTask(4711), -1);
    EXPECT_EQ(e->AddTask(e->m_objectID), -1);
    EXPECT_NE(log.DebugText().find("Scripted object (cAITask): 4711 not found !\n"), std::string::npos);
    EXPECT_NE(log.DebugText().find("All tasks must be inherited from cAITask !\n"), std::string::npos);

    EXPECT_EQ(e->AddTask(ids[0]), 0);
    EXPECT_EQ(e->AddTask(ids[1]), 1);
    EXPECT_EQ(tasks[1]->parent, e);
    // Removing slot 0 clears that task's parent. Repeating it, or passing a negative or too-large
    // index, must change nothing.
    e->RemoveTask(0);
    e->RemoveTask(0);   // a hole: nothing
    e->RemoveTask(-1);  // out of range: nothing
    e->RemoveTask(9);
    EXPECT_EQ(tasks[0]->parent, nullptr);
    EXPECT_EQ(tasks[0]->calls, 2);
    EXPECT_EQ(e->GetTask(1), tasks[1]) << "the others keep their index";
    // The new task takes the empty slot 0 instead of being appended, so task 1 keeps its index and
    // the count is 2.
    EXPECT_EQ(e->AddTask(ids[2]), 0) << "the hole is filled";
    EXPECT_EQ(e->TaskCount(), 2);

    // A task removed from the table is never called through a stale pointer.
    Manager().RemoveObject(ids[2]);
    EXPECT_EQ(e->GetTask(0), nullptr);
    Manager().RemoveObject(e->m_objectID);
    EXPECT_EQ(tasks[1]->parent, nullptr) << "the entity's end releases its tasks";
}

// SetMass without a body is ignored. After CreatePhysObj and AddPhysics, the manager's body list
// holds one entry (last == 0).
TEST_F(PathTest, BodiesMassesAndAMissingManager)
{
    cBaseEntity* e = world->Spawn();
    e->SetMass(10);  // no body: nothing
    e->CreatePhysObj(1, 1, 1, 1);
    e->AddPhysics();
    cPhysObj* first = e->m_phys;
    ASSERT_EQ(g_physManager->bodies.last, 0);
    // A second body replaces the first in the manager too (memcheck: the first is freed).
    e->CreatePhysObj(2, 1, 1, 1);
    ASSERT_NE(e->m_phys, nullptr);
    ASSERT_EQ(g_physManager->bodies.last, 0) << "the new body took the old one's place";
    EXPECT_EQ(g_physManager->bodies.items[0], e->m_phys);
    (void)first;
    e->AddPhysics();
    EXPECT_EQ(g_physManager->bodies.last, 0);
    e->ForcePhys();

    struct {
        float mass;
        bool immovable;
    } rows[] = {{4999998.0f, false}, {5000000.0f, true}, {1.0f, true}};  // a later small mass keeps it
    for (auto& r : rows) {
        e->SetMass(r.mass);
        EXPECT_EQ((e->m_phys->flags & PHYSF_IMMOVABLE) != 0, r.immovable) << r.mass;
    }

    // With no manager, AddPhysics and RemPhysics each log their message instead of touching it.
    // The pointer is restored before the checks, so the fixture still finds the manager
    // afterwards.
    cPhysMan* saved = g_physManager;
    g_physManager = nullptr;
    cLogCapture log;
    e->AddPhysics();
    e->RemPhysics();
    g_physManager = saved;
    EXPECT_NE(log.DebugText().find(
                  "Phys manager not initialized (please init the phys manager before adding entityes) !\n"),
              std::string::npos);
    EXPECT_NE(log.DebugText().find(
                  "Phys manager allready destroyed ? (please do not release the phys manager before RemPhysics) !\n"),
              std::string::npos);
}

// The exported functions of cBaseEntity must appear in exactly this order. Each entry's index must
// equal its position, with the given return type, parameter types and latent flag; WaitForPath is
// the only latent one.
TEST_F(PathTest, TheScriptInterfaceInItsOrder)
{
    const cClassReplicator* r = nullptr;
    for (int i = 0; i < g_replicators->GetSize(); ++i)
        if (std::string((*g_replicators)[i]->name) == "cBaseEntity")
            r = (*g_replicators)[i];
    ASSERT_TRUE(r && r->exportInf);
    const cExportInf* inf = r->exportInf;
    EXPECT_STREQ(inf->parentName, "cBaseClass");
    const int F = TYPE_FLOAT, I = TYPE_INT, V = TYPE_VOID, S = TYPE_STRING;
    struct {
        const char* name;
        int result;
        std::vector<int> params;
        int latent;
    } rows[] = {
        {"SetLinearDumping", V, {F}, 0},  {"SetAngularDumping", V, {F}, 0}, {"GetLinearDumping", F, {}, 0},
        {"GetAngularDumping", F, {}, 0},  {"SetPosition", V, {F, F, F}, 0}, {"SetOrientation", V, {F, F, F}, 0},
        {"SetModel", V, {S}, 0},          {"SetMass", V, {F}, 0},           {"AddTask", I, {I}, 0},
        {"SetNodTarget", V, {I}, 0},      {"SetTargetID", I, {I}, 0},       {"GetObjIdx", I, {}, 0},
        {"WillDie", I, {}, 0},            {"SetForceActive", V, {}, 0},     {"Pitch", V, {F}, 0},
        {"SetMaxSpeed", V, {F}, 0},       {"SetPitchSpd", V, {F}, 0},       {"Yaw", V, {F}, 0},
        {"Roll", V, {F}, 0},              {"SetMaxHull", V, {F}, 0},        {"AddRot", V, {F, F, F}, 0},
        {"CreatePhys", V, {F, F, F, F}, 0}, {"WaitForPath", V, {}, 1},      {"IsPathEnded", I, {}, 0},
        {"ScrAddBRFlag", V, {I}, 0},
    };
    ASSERT_EQ(inf->functions->last + 1, int(std::size(rows)));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const cExportKey* k = (*inf->functions)[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(k->name, rows[i].name);
        EXPECT_EQ(k->index, i);
        EXPECT_EQ(k->type, rows[i].result);
        EXPECT_EQ(k->latent, rows[i].latent);
        ASSERT_EQ(k->count, int(rows[i].params.size()));
        for (int p = 0; p < k->count; ++p)
            EXPECT_EQ(k->values[p], rows[i].params[p]);
    }
    // Searches the global export table by name and returns null when the name is absent.
    auto global = [](const char* name) -> const cExportKey* {
        for (int i = 0; i <= g_exportFunctions->last; ++i)
            if (std::string((*g_exportFunctions)[i]->name) == name)
                return (*g_exportFunctions)[i];
        return nullptr;
    };
    const cExportKey* inactivate = global("InactivateObject");
    const cExportKey* activate = global("ActivateObject");
    ASSERT_TRUE(inactivate && activate);
    // ActivateObject must sit directly after InactivateObject, which takes one int.
    EXPECT_EQ(activate->index, inactivate->index + 1);
    EXPECT_EQ(inactivate->count, 1);
    EXPECT_EQ(inactivate->values[0], I);
    int found = 0;
    // BRAIN_FLAGS_NOBANCK must occur exactly once with value 4096, and must be followed at once by
    // BRAIN_FLAGS_NOALLIGNAX with 8192.
    for (int i = 0; i <= g_exportVariables->last; ++i) {
        const cExportKey* k = (*g_exportVariables)[i];
        if (std::string(k->name) == "BRAIN_FLAGS_NOBANCK") {
            EXPECT_EQ(k->values[0], 4096);
            ASSERT_LT(i, g_exportVariables->last);
            EXPECT_STREQ((*g_exportVariables)[i + 1]->name, "BRAIN_FLAGS_NOALLIGNAX");
            EXPECT_EQ((*g_exportVariables)[i + 1]->values[0], 8192);
            ++found;
        }
    }
    EXPECT_EQ(found, 1);
}

// The phase variable makes Update's body run once. WaitForPath suspends it there, and the lines
// after it run only in the frame where the path has ended.
TEST_F(PathTest, ScriptFliesAPathWaitsAndHitsAMeshThroughTheZones)
{
    world.reset();
    ASSERT_TRUE(Build({{"level.prs", R"(
class Flyer based cTestFlyer {
  int phase;
  void Spawn() { phase = 0; }
  void Update(float t) {
    if (phase == 0) {
      phase = 1;
      SetLinearDumping(0.2);
      NoteFloat(GetLinearDumping());
      SetMaxSpeed(10.0);
      AddPoint(0.0, 0.0, 0.0);
      AddPoint(0.0, 0.0, 100.0);
      AddPoint(0.0, 50.0, 100.0);
      StartPath();
      WaitForPath();
      Note("path ended");
      NoteInt(IsPathEnded());
      NoteInt(FireRay(0.0, 0.0, 1.0, 100.0));
      phase = 2;
    }
  }
}
class Target based cBaseEntity {
  void Spawn() {
    SetModel("cube.zdm");
    SetPosition(0.0, 50.0, 150.0);
  }
}
)"}}));
    world = std::make_unique<cWorldHarness>(true);
    // The folder makes Meshes/cube.zdm available to the Target's SetModel while it is in scope.
    cMeshFolder folder({{"Meshes/cube.zdm", CubeMeshFile(5)}});
    int target = cWorldHarness::Create("Target", 1);
    int flyer = cWorldHarness::Create("Flyer", 1);
    ASSERT_GE(target, 0) << Listing();
    ASSERT_GE(flyer, 0);
    auto* f = dynamic_cast<cTestFlyer*>(Native(flyer));
    ASSERT_NE(f, nullptr);
    world->Frame();
    // The flyer has no body, so its SetLinearDumping is ignored and GetLinearDumping gives -1.
    ASSERT_EQ(NativeJournal(), "-1\n") << "no body: the getter's -1";
    // The script asked for 10 and 20 arrived, which is only possible if the cTestFlyer override
    // ran.
    EXPECT_FLOAT_EQ(f->m_maxSpeed, 20.0f) << "the method reaches the override through its slot";
    int frames = 1;
    // The loop is capped at 300 frames so that a path that never ends fails the test instead of
    // hanging it.
    while (NativeJournal().find("path ended") == std::string::npos && frames < 300) {
        world->Frame();
        ++frames;
    }
    // After the wait, the flyer stands at (0,50,100). A ray along +Z with length 100 reaches the
    // target's cube at z 150, and FireRay returns the target's ID.
    ASSERT_EQ(NativeJournal(), "-1\npath ended\n1\n" + std::to_string(target) + "\n");
    ExpectVec(f->m_pos, 0, 50, 100, "at the last point");
    // 150 units at 200 a second, one frame per leg to notice its end.
    EXPECT_GE(frames, 45);
    EXPECT_LE(frames, 50);

    // The target dies and leaves the zones: no later ray returns it.
    EntityByID(target)->Die(nullptr);
    world->Frame();
    EXPECT_EQ(f->FireRay(0, 0, 1, 100), -1);
    for (int i = 0; i < 5 && EntityByID(target); ++i)
        world->Frame();
    EXPECT_EQ(EntityByID(target), nullptr);
    EXPECT_EQ(f->FireRay(0, 0, 1, 100), -1);
}

}  // namespace
