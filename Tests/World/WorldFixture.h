// World tests: every native class registered (the game's and a test rock that reports its
// collisions), scripts built from source, and the headless world harness.
#pragma once
#include "ScriptRunFixture.h"
#include "Support/WorldHarness.h"
#include "World/Location.h"
#include "World/PhysMan.h"
#include "World/WorldHooks.h"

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
    }
    static inline std::vector<std::pair<int, int>> s_hits;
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

// Script natives of the world tests: a body and a sphere model for an entity.
void s_MakeBody(int id, float mass, float radius, float x, float vx);

class WorldTest : public ScriptRunTest {
protected:
    void SetUp() override
    {
        // The first registration of the process decides the class list: ours adds the rock.
        RegisterNativeClasses(&RegisterWorldTestClasses);
        cTestRock::s_hits.clear();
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
