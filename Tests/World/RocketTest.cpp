// Rockets: pursuit at a limited, smoothed turn, life span, the first tenth of a second without
// contacts, impact damage and credit, and rockets that no launcher set up.
#include "ShipArms.h"
#include "Mesh/TmpFX.h"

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

}  // namespace
