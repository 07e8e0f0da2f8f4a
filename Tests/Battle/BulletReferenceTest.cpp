// The bullet manager against a brute-force reference in a battle: every update, every live bullet
// is swept against every body it may hit, and the hits the manager makes must be those. (Its own
// suite, outside memcheck: the reference sweeps a hundred million pairs.)
#include "Engine/Scripter.h"
#include "Script/Runtime/ClassManager.h"
#include "Support/ShipBattle.h"
#include "Support/WorldHarness.h"
#include "World/Bullets.h"
#include "World/EventHooks.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/PhysMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const int kFireSound = 1, kHitSound = 2;

// The swept test of one bullet against one body: the segment of the next two frames clipped to
// the target's box, then the target's ray test. False when it misses.
bool Sweep(const cBaseBullet& b, cPhysBase* body, float horizon, tVector3& point)
{
    float s = horizon * b.speed;
    tVector3 p0 = b.position, p1 = Vec3Add(p0, Vec3Scale(b.direction, s));
    if (const float* box = body->owner->GetCustomAABB(body->indexInOwner)) {
        tVector3 p = p0, q = p1;
        for (int face = 0; face < 6; ++face) {
            int axis = face % 3;
            float sign = face < 3 ? 1.0f : -1.0f;
            float da = sign * (box[face] - (&p.x)[axis]), db = sign * (box[face] - (&q.x)[axis]);
            if ((da > 0) == (db > 0) && (da < 0) == (db < 0)) {
                if (da > 0)
                    return false;
                continue;
            }
            tVector3 onFace = Vec3Add(p, Vec3Scale(Vec3Sub(q, p), da / (da - db)));
            (da > 0 ? p : q) = onFace;
        }
    }
    tVector3 normal;
    return body->owner->RayHit(p0, p1, s, 5, &point, &normal) != 0;
}

// The manager with the reference beside it. A bullet may hit the bodies listed when it was fired
// (heard through its fire sound), less its owner's and those of owners that left since.
class cCheckedBullets : public cBulletManager {
public:
    void Update(float dt) override
    {
        // Bullets come at the end of the list, in the order they were fired.
        ASSERT_EQ(size_t(bullets.last + 1), known + pending.size());
        for (int i = int(known); i <= bullets.last; ++i) {
            cBaseEntity* owner = bullets.items[i]->Owner();
            std::vector<cPhysBase*>& may = reach[bullets.items[i]];
            may.clear();
            for (cPhysBase* body : pending[size_t(i) - known])
                if (body->owner && body->owner != owner)
                    may.push_back(body);
        }
        pending.clear();
        // Each bullet's nearest hit.
        std::multimap<std::string, cBaseEntity*> expected;
        for (int i = 0; i <= bullets.last; ++i) {
            cBaseBullet* b = bullets.items[i];
            if (b->Dead())
                continue;
            float best = 0;
            tVector3 nearest;
            cBaseEntity* target = nullptr;
            for (cPhysBase* body : reach[b]) {
                tVector3 point;
                if (!Sweep(*b, body, 2.0f * dt, point))
                    continue;
                float d = Vec3LengthSq(Vec3Sub(point, b->position));
                if (!target || d < best) {
                    best = d;
                    nearest = point;
                    target = body->owner;
                }
            }
            if (target)
                expected.insert({Key(nearest), target});
        }
        made.clear();
        left.clear();
        cBulletManager::Update(dt);
        std::multiset<std::string> got(made.begin(), made.end());
        for (const std::string& h : got)
            EXPECT_TRUE(expected.count(h)) << "a hit the reference does not make at " << h << " t=" << g_gameTime;
        for (const auto& [h, target] : expected)
            EXPECT_TRUE(got.count(h) || left.count(target))
                << "a hit the manager does not make at " << h << " t=" << g_gameTime;
        hits += int(got.size());
        // What is left of the list after the update; the reach of the bullets gone is forgotten.
        known = size_t(bullets.last + 1);
        std::unordered_map<cBaseBullet*, std::vector<cPhysBase*>> alive;
        for (int i = 0; i <= bullets.last; ++i)
            alive[bullets.items[i]].swap(reach[bullets.items[i]]);
        reach.swap(alive);
    }
    void RemovePairs(cBaseEntity* entity) override
    {
        if (entity) {
            auto gone = [&](std::vector<cPhysBase*>& list) {
                list.erase(std::remove_if(list.begin(), list.end(), [&](cPhysBase* b) { return b->owner == entity; }),
                           list.end());
            };
            for (auto& may : reach)
                gone(may.second);
            for (auto& list : pending)
                gone(list);
            left.insert(entity);
        }
        cBulletManager::RemovePairs(entity);
    }
    static std::string Key(const tVector3& p)
    {
        char text[80];
        std::snprintf(text, sizeof text, "%a %a %a", double(p.x), double(p.y), double(p.z));
        return text;
    }

    // The bodies listed at each shot fired since the last update.
    std::vector<std::vector<cPhysBase*>> pending;
    size_t known = 0;
    std::unordered_map<cBaseBullet*, std::vector<cPhysBase*>> reach;
    std::vector<std::string> made;
    // Entities that left the physics in this update: an earlier hit took them, so later hits on
    // them are not made.
    std::set<cBaseEntity*> left;
    int hits = 0;
};

cCheckedBullets* s_checked = nullptr;

TEST(BulletReference, TheBulletManagerHitsWhatEveryBulletAgainstEveryBodyHits)
{
    RegisterNativeClasses(nullptr);
    g_classManager = new cClassManager;
    ASSERT_EQ(g_classManager->RegisterClassExports(), 1);
    tWorldEventHooks saved = g_eventHooks;
    g_eventHooks = {};
    g_eventHooks.createSound = [](const char* name, int, int) {
        return std::strcmp(name, "gunfire") == 0 ? kFireSound : kHitSound;
    };
    g_eventHooks.playSoundAt = [](int sound, const tVector3& at) {
        if (sound == kFireSound) {
            const cPtrArray<cPhysBase>& list = g_physManager->bodies;
            s_checked->pending.emplace_back(list.items, list.items + list.last + 1);
        } else {
            s_checked->made.push_back(cCheckedBullets::Key(at));
        }
    };
    s_checked = new cCheckedBullets;
    g_bulletManager = s_checked;  // the location takes it as its manager
    auto world = std::make_unique<cWorldHarness>(true);
    ASSERT_EQ(g_bulletManager, s_checked);
    cShipBattle battle(*world, 100);
    for (int frame = 0; frame < 30 * 50 && !::testing::Test::HasFailure(); ++frame)
        battle.Frame(0.02f);
    EXPECT_GT(s_checked->hits, 250) << "a battle, not a parade";
    EXPECT_LT(battle.Survivors(), 100);
    world.reset();
    s_checked = nullptr;
    g_eventHooks = saved;
    delete g_classManager;
    g_classManager = nullptr;
}

}  // namespace
