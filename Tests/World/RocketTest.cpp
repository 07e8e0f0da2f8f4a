// Rockets: pursuit at a limited, smoothed turn, life span, the first tenth of a second without
// contacts, impact damage and credit, and rockets that no launcher set up.
#include "ShipArms.h"
#include "Mesh/MeshIO.h"
#include "Mesh/TmpFX.h"
#include "Ships/Rocket.h"
#include "Support/LogCapture.h"
#include "Support/MeshBytes.h"

#include <algorithm>
#include <cmath>

namespace {

const float kDeg = 0.017453292f;

class RocketTest : public ShipArmsTest {
protected:
    void SetUp() override
    {
        ShipArmsTest::SetUp();
        cWorldHarness::Import("cObjRocket");
        cWorldHarness::Import("cObjTmpFX");
    }
    cObjRocket* NewRocket()
    {
        auto* r = dynamic_cast<cObjRocket*>(Native(cWorldHarness::Create("cObjRocket", 1)));
        EXPECT_NE(r, nullptr);
        return r;
    }
    static float AngleDeg(const tVector3& a, const tVector3& b)
    {
        tVector3 u = a, v = b;
        Vec3Normalize(u);
        Vec3Normalize(v);
        return std::acos(std::max(-1.0f, std::min(1.0f, Vec3Dot(u, v)))) / kDeg;
    }
};

// From 90 degrees off, at dt 0.02 and 950 degrees a second: never more than 19 degrees times
// the smoothing factor per update, always closer, and on target in the end.
TEST_F(RocketTest, PursuitTurnsAtALimitedSmoothedRate)
{
    cObjRocket* r = NewRocket();
    cObjShip* target = NewShip();
    target->SetPos({1000, 0, 0});
    r->SetTarget(target);
    r->m_lifeSpan = 100.0f;
    float off = 90.0f;
    for (int i = 0; i < 40; ++i) {
        tVector3 before = Row(r, 2);
        r->Update(0.02f);
        tVector3 after = Row(r, 2);
        float turned = AngleDeg(before, after);
        EXPECT_LE(turned, 19.0f * r->m_turnTuning + 1e-3f) << i;
        float now = AngleDeg(after, {1, 0, 0});
        EXPECT_LE(now, off + 1e-4f) << i;
        off = now;
        EXPECT_GE(r->m_turnTuning, 0.1f);
        EXPECT_LE(r->m_turnTuning, 0.9f);
    }
    EXPECT_LT(off, 0.5f) << "converged";

    // Straight ahead: no turn and the factor stays.
    float factor = r->m_turnTuning;
    target->SetPos(Vec3Add(r->m_pos, Vec3Scale(Row(r, 2), 500.0f)));
    r->Update(0.02f);
    EXPECT_FLOAT_EQ(r->m_turnTuning, factor);

    // Straight behind: about right + up.
    cObjRocket* back = NewRocket();
    back->m_lifeSpan = 100.0f;
    back->SetTarget(target);
    target->SetPos({0, 0, -1000});
    back->Update(0.02f);
    tVector3 f = Row(back, 2);
    EXPECT_GT(f.x, 0.0f);
    EXPECT_NEAR(f.x, -f.y, 1e-5f);
}

TEST_F(RocketTest, LifeSpanContactsAndUnsetRockets)
{
    struct Case {
        const char* what;
        float age, span;
        bool dies, contacts;
    };
    const Case cases[] = {
        {"age equal to the span still flies", 2.0f, 2.0f, false, true},
        {"one update past the span dies", 2.01f, 2.0f, true, false},
        {"young: no contacts", 0.05f, 2.0f, false, false},
        {"exactly 0.1 s: no contacts yet", 0.1f, 2.0f, false, false},
        {"set up by nobody: dies at its first update", 0.02f, 0.0f, true, false},
    };
    for (const Case& c : cases) {
        cObjRocket* r = NewRocket();
        r->m_lifeSpan = c.span;
        r->m_lifeTime = c.age;
        int fxBefore = Count("cObjTmpFX");
        r->Update(0.02f);
        EXPECT_EQ(r->WillDie() != 0, c.dies) << c.what;
        EXPECT_EQ(!(r->m_phys->flags & PHYSF_NOCOLL), c.contacts) << c.what;
        EXPECT_EQ(Count("cObjTmpFX"), fxBefore) << c.what << ": no impact effect";
    }
    cObjRocket* fresh = NewRocket();
    EXPECT_FLOAT_EQ(fresh->m_damage, 0.0f);
    EXPECT_FLOAT_EQ(fresh->m_speed, 0.0f);
    EXPECT_FLOAT_EQ(fresh->m_lifeSpan, 0.0f);
    EXPECT_FLOAT_EQ(fresh->m_turnTuning, 0.0f);
    EXPECT_FLOAT_EQ(fresh->m_pitchSpeed, 950.0f);
    EXPECT_TRUE(fresh->m_phys->flags & PHYSF_NOCOLL);
}

TEST_F(RocketTest, ImpactDamagesCreditsAndExplodesOnce)
{
    struct Case {
        const char* what;
        bool validType, ownerDying;
        std::vector<int> records;
        int effects;
        bool attacker;
    };
    const Case cases[] = {
        {"a hit", true, false, {2}, 1, true},
        {"an unregistered bullet type", false, false, {}, 0, true},
        {"the owner died meanwhile", true, true, {}, 1, false},
    };
    for (const Case& c : cases) {
        auto* owner = dynamic_cast<cTestShip*>(world->Spawn("cTestShip"));
        cObjShip* target = NewShip();
        target->SetMaxHull(100.0f);
        cObjRocket* r = NewRocket();
        r->SetOwner(owner);
        r->m_damage = 30.0f;
        r->m_lifeSpan = 5.0f;
        r->m_bulletType = c.validType ? Type(5.0f, 100.0f, 1.0f) : 77;
        if (c.ownerDying) {
            owner->m_flags |= ENTF_DYING;
            r->Update(0.02f);
        }
        int fxBefore = Count("cObjTmpFX");
        r->OnCollision(target);
        r->OnCollision(target);
        EXPECT_FLOAT_EQ(target->m_hull, 70.0f) << c.what << ": damage once";
        EXPECT_EQ(owner->records, c.records) << c.what;
        EXPECT_EQ(Count("cObjTmpFX") - fxBefore, c.effects) << c.what;
        EXPECT_EQ(target->GetLastAttacker() != nullptr, c.attacker) << c.what;
        EXPECT_TRUE(r->WillDie()) << c.what;
        EXPECT_TRUE(r->m_phys->flags & PHYSF_NOCOLL) << c.what;
    }
    cObjRocket* r = NewRocket();
    r->OnCollision(nullptr);
    EXPECT_TRUE(r->WillDie()) << "hitting no entity";
}

// Real launches through the physics steps, between cube meshes: a ship of half size 5 with a
// pod inside its hull and a nose slot in front of it, and a rocket of half size 1.
std::string LauncherMesh()
{
    std::string bytes = CubeMeshFile(5.0f);
    cMeshBytes b;
    b.Begin(CHUNK_STATIC).I32(2);
    b.I32(0).DummyBase("Pod", 0, -3, 3);
    b.I32(0).DummyBase("Nose", 0, 0, 12);
    b.End();
    return bytes + std::string(b.bytes.begin(), b.bytes.end());
}

class RocketFlightTest : public RocketTest {
protected:
    cTestShip* Ship(const tVector3& pos, float mass)
    {
        auto* s = dynamic_cast<cTestShip*>(world->Spawn("cTestShip"));
        EXPECT_NE(s, nullptr);
        s->SetModel("ship.zdm");
        s->SetPos(pos);
        s->SetMass(mass);
        s->SetMaxHull(100.0f);
        s->m_phys->maxSpeed = 100.0f;
        return s;
    }
    // A launcher with four rockets of the type on the slot (the weapon slot of the same index).
    static cObjLauncher* Launcher(cObjShip* s, int type, const char* slot)
    {
        s->SetMaxMag(16.0f);
        s->AddWeapon(ITM_WEAPON_LAUNCHER, 1.0f, 0.0f, type, slot, -1);
        return dynamic_cast<cObjLauncher*>(s->weapons[std::string(slot) == "Pod" ? 0 : 1]);
    }
    static int RocketType(float speed, const char* model = "rocket.zdm")
    {
        return g_bulletManager->AddBulletType(1, "rocket", 6.0f, speed, 1.5f, 150.0f, 45.0f, 4.0f, 1500, 0, "",
                                              "cObjRocket", model, nullptr, nullptr, nullptr);
    }
};

// A rocket hits what it is sent at, near the camera or far from it, whatever the target weighs;
// it never hits the ship that launched it, also when that ship flies faster than the rocket
// may, from a pod inside the hull or a slot in front of it.
TEST_F(RocketFlightTest, ALaunchedRocketHitsItsTargetAndNeverItsLauncher)
{
    cMeshFolder folder({{"ship.zdm", LauncherMesh()}, {"rocket.zdm", CubeMeshFile(1.0f)}});
    struct Case {
        const char* what;
        const char* slot;
        float x, ownerSpeed, typeSpeed, targetMass;
        bool target;
    };
    const Case cases[] = {
        {"near the camera", "Nose", 0, 0, 360, 2, true},
        {"from the pod inside the hull", "Pod", 0, 0, 360, 2, true},
        {"far from the camera, a target of mass 1", "Nose", 3000, 0, 360, 1, true},
        {"far from the camera, a target of mass 2", "Nose", 3000, 0, 360, 2, true},
        {"the launcher faster than the rocket's cap", "Nose", 0, 70, 120, 2, false},
        {"the same from the pod", "Pod", 0, 70, 120, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cTestShip* owner = Ship({c.x, 0, 0}, 2.0f);
        cTestShip* target = Ship({c.x + (c.target ? 0.0f : 400.0f), 0, 150}, c.targetMass);
        if (c.target)
            owner->SetTarget(target);
        cObjLauncher* pod = Launcher(owner, RocketType(c.typeSpeed), c.slot);
        ASSERT_NE(pod, nullptr);
        owner->m_phys->Vel() = {0, 0, c.ownerSpeed};
        owner->m_phys->linDamping = 0.0f;
        world->Frame();  // the ships' world matrices, where the slots are
        pod->Use();
        ASSERT_EQ(pod->m_ammo, 3);
        for (int i = 0; i < 4 * 60; ++i) {
            owner->m_phys->Vel() = {0, 0, c.ownerSpeed};
            world->Frame();
        }
        EXPECT_FLOAT_EQ(owner->m_hull, 100.0f) << "the launcher is never hit";
        EXPECT_FLOAT_EQ(target->m_hull, c.target ? 55.0f : 100.0f);
        EXPECT_EQ(std::count(owner->records.begin(), owner->records.end(), 2), c.target ? 1 : 0);
        EXPECT_EQ(target->GetLastAttacker(), c.target ? owner : nullptr);
        for (int id = 0; id <= g_classManager->LastIndex(); ++id)
            if (g_classManager->GetObject(id) && g_classManager->IsBasedOn(id, "cObjRocket"))
                Manager().RemoveObject(id);
        Manager().RemoveObject(owner->m_objectID);
        Manager().RemoveObject(target->m_objectID);
    }
}

// A launched rocket moves with its launcher: the launcher's velocity is the rocket's own, not a
// push that its mass makes smaller.
TEST_F(RocketFlightTest, TheRocketStartsWithItsLaunchersVelocity)
{
    cMeshFolder folder({{"ship.zdm", LauncherMesh()}, {"rocket.zdm", CubeMeshFile(1.0f)}});
    cTestShip* owner = Ship({0, 0, 0}, 2.0f);
    cObjLauncher* pod = Launcher(owner, RocketType(360), "Nose");
    ASSERT_NE(pod, nullptr);
    owner->m_phys->Vel() = {30, 0, 50};
    pod->Use();
    cObjRocket* rocket = nullptr;
    for (int id = 0; id <= g_classManager->LastIndex(); ++id)
        if (g_classManager->GetObject(id) && g_classManager->IsBasedOn(id, "cObjRocket"))
            rocket = dynamic_cast<cObjRocket*>(Native(id));
    ASSERT_NE(rocket, nullptr);
    ExpectVec(rocket->m_phys->Vel(), 30, 0, 50 + 360 * 0.3f / 1.5f, "owner's velocity plus the push");
}

// A rocket type without a model launches rockets that cannot hit anything: said once.
TEST_F(RocketFlightTest, ARocketTypeWithoutAModelIsReportedOnce)
{
    cMeshFolder folder({{"ship.zdm", LauncherMesh()}});
    cLogCapture log;
    cTestShip* owner = Ship({0, 0, 0}, 2.0f);
    cObjLauncher* pod = Launcher(owner, RocketType(360, nullptr), "Nose");
    ASSERT_NE(pod, nullptr);
    for (int i = 0; i < 3; ++i) {
        pod->Use();
        world->Run(1.1f);
    }
    EXPECT_EQ(pod->m_ammo, 1);
    std::string text = log.FileText();
    size_t at = text.find("names no model");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("names no model", at + 1), std::string::npos) << "once";
}

}  // namespace
