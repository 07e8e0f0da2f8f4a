// AI tests: two hostile factions in the located world, ships of a given size placed in them.
#pragma once
#include "ShipFixture.h"
#include "Ships/AIGroup.h"

class AIWorldTest : public ShipWorldTest {
protected:
    void SetUp() override
    {
        ShipWorldTest::SetUp();
        savedHooks = g_worldHooks;
        ConnectGroupsToWorld();
        Sides();
    }
    void TearDown() override
    {
        g_worldHooks = savedHooks;
        ShipWorldTest::TearDown();
    }
    // A fresh location with factions 0 and 1 at war.
    void Sides()
    {
        WithLocation();
        g_location->SetNrFactions(2);
        for (cAIFaction*& f : factions) {
            f = dynamic_cast<cAIFaction*>(Native(cWorldHarness::Create("cAIFaction", 1)));
            ASSERT_NE(f, nullptr);
        }
        g_location->SetFactionStatus(0, 1, FAC_ST_ENEMY);
    }
    // A fighter of the faction at the point, with a sphere model of radius 5 unless told 0.
    cObjShip* Fighter(int faction, const tVector3& pos, float radius = 5.0f)
    {
        cObjShip* s = NewShip();
        s->SetPos(pos);
        if (radius > 0.0f) {
            delete s->m_model;
            s->m_model = new cSphereModel(radius);
            s->m_radius = radius;
        }
        s->SetFaction(faction, 1);
        return s;
    }
    // Every pair evaluated now, as the location does once their delay is over.
    void EvaluatePairs()
    {
        g_gameTime += 10.0f;
        g_location->UpdateAI(0.0f);
    }
    // Pairs of the location that name the entity.
    static int PairsNaming(cBaseEntity* e)
    {
        int n = 0;
        for (int i = 0; g_location->aiPairs && i <= g_location->aiPairs->last; ++i)
            if (tAIPair* p = g_location->aiPairs->items[i])
                n += p->a == e || p->b == e;
        return n;
    }
    cAIFaction* factions[2] = {};
    tWorldHooks savedHooks{};
};
