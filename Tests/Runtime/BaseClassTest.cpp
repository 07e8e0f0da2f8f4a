#include "RuntimeFixture.h"
#include "Script/Runtime/State.h"

#include <cmath>
#include <limits>

class BaseClass : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        RegisterExports();
    }
    // A bare native object in the table.
    cBaseClass* New()
    {
        int id = Manager().CreateInstance(-1, 0, 0, 1);
        return id < 0 ? nullptr : Manager().GetObject(id)->native;
    }
    cObjRecord* Record(cBaseClass* o) { return Manager().GetObject(o->m_objectID); }
};

// Freeze and UnFreeze touch only the frozen bit; the other flags stay.
TEST_F(BaseClass, FreezeKeepsTheOtherFlags)
{
    const int cases[] = {0,
                         OBJF_MANAGED,
                         OBJF_MANAGED | OBJF_NOT_DRAWN,
                         OBJF_MANAGED | OBJF_INACTIVE | OBJF_NOT_UPDATED,
                         OBJF_MANAGED | OBJF_FROZEN,
                         OBJF_NOT_DRAWN | OBJF_FROZEN | OBJF_INACTIVE};
    cBaseClass* o = New();
    for (int flags : cases) {
        SCOPED_TRACE(flags);
        Record(o)->flags = flags;
        o->Freeze();
        EXPECT_EQ(Record(o)->flags, flags | OBJF_FROZEN);
        o->UnFreeze();
        EXPECT_EQ(Record(o)->flags, flags & ~OBJF_FROZEN);
    }
    // Outside the table nothing is touched.
    cBaseClass bare;
    bare.Freeze();
    bare.UnFreeze();
    EXPECT_EQ(Record(o)->flags, cases[5] & ~OBJF_FROZEN);
}

TEST_F(BaseClass, PauseEndsByTimeOnlyForADurationOfZeroOrMore)
{
    struct tCase {
        float duration;
        float ticked;
        int over;
    } cases[] = {
        {0.0f, 0.0f, 1},   {1.0f, 0.5f, 0},  {1.0f, 1.0f, 1}, {1.0f, 2.5f, 1},
        {-1.0f, 100.f, 0}, {std::numeric_limits<float>::quiet_NaN(), 100.f, 0},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.duration);
        cBaseClass o;
        o.AddLifeTime(3.0f);
        o.Pause(c.duration);
        EXPECT_EQ(o.m_latentKind, LATENT_PAUSE);
        EXPECT_EQ(o.m_latentStart, 3.0f);
        o.AddLifeTime(c.ticked);
        EXPECT_EQ(o.LatentCare(), c.over);
        EXPECT_EQ(o.m_latentActive, c.over ? 0 : 1);
    }
}

TEST_F(BaseClass, LatentKillAbandonsTheSuspendedScript)
{
    cBaseClass* o = New();
    cObjRecord* r = Record(o);
    r->state->ip = 7;
    r->SwitchToSec();
    o->Pause(-1.0f);
    o->LatentKill();
    EXPECT_EQ(o->m_latentActive, 0);
    EXPECT_EQ(r->state->resumeIp, SCRIPT_NO_IP);
    // With no wait pending nothing happens.
    r->state->ip = 3;
    o->LatentKill();
    EXPECT_EQ(r->state->ip, 3);
}

TEST_F(BaseClass, WaitForTargetEndsWithTheTargetsWait)
{
    cBaseClass* waiter = New();
    cBaseClass* target = New();
    target->Pause(-1.0f);
    waiter->WaitForTarget(target->m_objectID);
    EXPECT_EQ(waiter->GetTarget(), target);
    EXPECT_EQ(waiter->m_latentKind, LATENT_TARGET);
    EXPECT_EQ(waiter->LatentCare(), 0);
    target->LatentKill();
    EXPECT_EQ(waiter->LatentCare(), 1);
    EXPECT_EQ(waiter->m_latentActive, 0);

    // An ID outside the table keeps the held target.
    target->Pause(-1.0f);
    waiter->WaitForTarget(99);
    EXPECT_EQ(waiter->GetTarget(), target);
    EXPECT_EQ(waiter->LatentCare(), 0);
    // Without a target the wait ends at the next check.
    waiter->SetTarget(nullptr);
    waiter->WaitForTarget(-5);
    EXPECT_EQ(waiter->LatentCare(), 1);
}

// The held target is found again by ID and checked: once removed it reads as none,
// also when a newer object has taken its ID.
TEST_F(BaseClass, RemovedTargetReadsAsNone)
{
    struct tCase {
        const char* what;
        bool deferred;
        bool reuseId;
    } cases[] = {{"removed at once", false, false}, {"removed at frame end", true, false}, {"ID reused", false, true}};
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.what);
        Manager().RemoveAllObjects(0);
        cBaseClass* waiter = New();
        cBaseClass* target = New();
        int targetID = target->m_objectID;
        target->Pause(-1.0f);
        waiter->WaitForTarget(targetID);
        ASSERT_EQ(waiter->LatentCare(), 0);
        if (c.deferred) {
            Manager().DeferRemove(targetID);
            EXPECT_EQ(waiter->GetTarget(), target);  // still there until the frame ends
            Manager().Update();
        } else {
            Manager().RemoveObject(targetID);
        }
        if (c.reuseId) {
            cBaseClass* newer = New();
            ASSERT_EQ(newer->m_objectID, targetID);
            newer->Pause(-1.0f);  // would keep the waiter waiting if mistaken for the target
        }
        EXPECT_EQ(waiter->GetTarget(), nullptr);
        EXPECT_EQ(waiter->LatentCare(), 1);
    }
}

TEST_F(BaseClass, SetTargetOutsideTheTableIsNone)
{
    cBaseClass* waiter = New();
    cBaseClass bare;
    waiter->SetTarget(&bare);
    EXPECT_EQ(waiter->GetTarget(), nullptr);
    cBaseClass* other = New();
    waiter->SetTarget(other);
    EXPECT_EQ(waiter->GetTarget(), other);
    EXPECT_EQ(waiter->GetTargetID(), other->m_objectID);
}

TEST_F(BaseClass, NamesAreOwnedCopies)
{
    cBaseClass o;
    EXPECT_EQ(o.GetName(), nullptr);
    o.SetName("first");
    o.SetName(o.GetName());  // its own name: copied before the old text goes
    EXPECT_STREQ(o.GetName(), "first");
    o.SetName(nullptr);
    EXPECT_EQ(o.GetName(), nullptr);
    EXPECT_STREQ(o.GetClassName(), "cBaseClass");
    EXPECT_EQ(o.PostSignal(nullptr), 0);
    EXPECT_EQ(o.IsSignaling(), 0);
    tVector3 p = o.GetPos();
    EXPECT_EQ(p.x + p.y + p.z, 0.0f);
}
