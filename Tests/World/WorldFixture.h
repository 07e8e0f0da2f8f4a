// World tests: every native class registered (the game's and a test rock that reports its
// collisions), scripts built from source, and the headless world harness.
#pragma once
#include "ScriptRunFixture.h"
#include "Core/FileManager.h"
#include "Mesh/MeshManager.h"
#include "Support/DataTree.h"
#include "Support/WorldHarness.h"
#include "World/Location.h"
#include "World/PhysMan.h"
#include "World/WorldHooks.h"
#include "World/ZoneMan.h"
#include "Ships/AI.h"
#include "Ships/Ships.h"

#include <memory>
#include <string>
#include <vector>

// An entity that notes its collisions and posts event bit 2 for the level script.
class cTestRock : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
    void OnCollision(cBaseEntity* other) override
    {
        s_hits.push_back({m_objectID, other ? other->m_objectID : -1});
        cLocation::PostEvent(2);
        if (s_onHit)
            s_onHit(this, other);
    }
    static inline std::vector<std::pair<int, int>> s_hits;
    // Called at each contact (a test's rule, e.g. one that removes a body); cleared by the fixture.
    static inline void (*s_onHit)(cTestRock* self, cBaseEntity* other) = nullptr;
};

// An entity that flies its path by itself at a fixed speed, every frame (even while its script
// waits), and fires rays through the zone table; its script methods fill and start the path.
class cTestFlyer : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
    void AddLifeTime(float dt) override;
    void AddPoint(float x, float y, float z) { AddPathPoint({x, y, z}); }
    // From the first point: the first leg starts at the next FlyOnPath.
    void StartPath();
    // The object ID of the entity the ray from here hits first (itself skipped), or -1.
    int FireRay(float dx, float dy, float dz, float length);
    void SetMaxSpeed(float s) override { m_maxSpeed = 2 * s; }
    float speed = 200.0f;
};

// An AI task that notes the entity it is bound to.
class cTestTask : public cAITask {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
    void SetParent(cBaseEntity* e) override
    {
        parent = e;
        ++calls;
    }
    cBaseEntity* parent = nullptr;
    int calls = 0;
};

// A ship that notes the statistics its kills and hits report.
class cTestShip : public cObjShip {
    DECLARE_REPLICATOR()
public:
    cExportInf* ScrExport() override;
    void Record(int kind) override { records.push_back(kind); }
    std::vector<int> records;
};

// A ship as the world sees one: a faction, an index in its list, and the pair IDs it got.
class cFakeShip : public cBaseEntity, public iWorldShip {
public:
    cFakeShip(int faction, int index, int capital) : faction(faction), index(index), capital(capital)
    {
        m_flags |= ENTF_SHIP | ENTF_RADAR;
    }
    int FactionNumber() override { return faction; }
    int FactionIndex() override { return index; }
    int IsCapital() override { return capital; }
    void AddPair(int id) override { pairs.push_back(id); }
    float UpdateAIPair(tAIPair*) override { return delay; }
    void SetFaction(int f, int) override { faction = f; }
    void GetSteering(float& hv, float& hl, float& vv, float& vl) override
    {
        hv = steer[0];
        hl = steer[1];
        vv = steer[2];
        vl = steer[3];
    }
    int faction, index, capital;
    float delay = 5.0f;
    float steer[4] = {0, 0, 1, 0};
    std::vector<int> pairs;
};

class cFakeFaction : public iWorldFaction {
public:
    void SetNumber(int n) override { number = n; }
    cPtrArray<cBaseEntity>* Fighters() override { return &fighters; }
    cPtrArray<cBaseEntity>* Capitals() override { return &capitals; }
    void AddFighter(cBaseEntity* s) override { fighters.Append(s); }
    void AddCapital(cBaseEntity* s) override { capitals.Append(s); }
    cBaseEntity* FindShip(const char* name) override
    {
        for (auto* list : {&fighters, &capitals})
            for (int i = 0; i <= list->last; ++i)
                if (list->items[i]->GetName() && std::string(list->items[i]->GetName()) == name)
                    return list->items[i];
        return nullptr;
    }
    int number = -1;
    cPtrArray<cBaseEntity> fighters{4, 4}, capitals{4, 4};
};

void RegisterWorldTestClasses();

// A closed cube mesh file ("ZDME"): its bound, collision triangles with outward normals, plain
// dummies at the given points (axes of the identity), and the extra texts (id, type 0).
struct tDummyPlace {
    std::string name;
    tVector3 pos;
};
std::string CubeMeshFile(float half, const std::vector<tDummyPlace>& dummies = {},
                         const std::vector<std::pair<int, std::string>>& extras = {});
// The same for a box of the given half-extents.
std::string BoxMeshFile(const tVector3& half, const std::vector<tDummyPlace>& dummies = {},
                        const std::vector<std::pair<int, std::string>>& extras = {});

// Mesh files in a temporary data folder, reached through a file manager and a mesh manager
// that it installs for its lifetime, putting back the ones before. Make it after the world
// harness: a renderer that ends while it is installed would delete its mesh manager.
class cMeshFolder {
public:
    explicit cMeshFolder(const std::vector<std::pair<std::string, std::string>>& files);
    ~cMeshFolder();
    cMeshFolder(const cMeshFolder&) = delete;
    cMeshFolder& operator=(const cMeshFolder&) = delete;

    cDataTree tree{"worldmeshes"};
    cFileManager files{".zip", ".get"};
    cMeshManager meshes;

private:
    cFileManager* savedFiles;
    cMeshManager* savedMeshes;
};

// Script natives of the world tests: a body and a sphere model for an entity.
void s_MakeBody(int id, float mass, float radius, float x, float vx);

class WorldTest : public ScriptRunTest {
protected:
    void SetUp() override
    {
        // The first registration of the process decides the class list: ours adds the rock.
        RegisterNativeClasses(&RegisterWorldTestClasses);
        cTestRock::s_hits.clear();
        cTestRock::s_onHit = nullptr;
        ASSERT_NE(ExportGlobalFnc<&s_MakeBody>("MakeBody"), nullptr);
        ASSERT_NE(ExportGlobalFnc<&cClassManager::ScrCreateClass>("ScrCreateClass"), nullptr);
        ScriptRunTest::SetUp();
        world = std::make_unique<cWorldHarness>(false);
    }
    void TearDown() override
    {
        world.reset();
        ScriptRunTest::TearDown();
    }
    // Replaces the harness with one that has its location; the old one goes first, as it
    // removes every object when it ends.
    cLocation* WithLocation()
    {
        world.reset();
        world = std::make_unique<cWorldHarness>(true);
        return world->location;
    }
    // A harness with its location (made after the scripts are built when a test needs them).
    cLocation* MakeLocation()
    {
        int id = cWorldHarness::Create("cLocation", 1);
        return dynamic_cast<cLocation*>(Native(id));
    }
    std::unique_ptr<cWorldHarness> world;
};

// World tests with the harness's location made at the start.
class LocatedWorldTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        WithLocation();
    }
    cObjRecord* RecordOf(cBaseEntity* e) { return Manager().GetObject(e->m_objectID); }
};

inline void ExpectVec(const tVector3& v, float x, float y, float z, const std::string& what)
{
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}
