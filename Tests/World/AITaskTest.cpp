// AI tasks: the face task's gentle turn, stop and reactivation, the approach task's reach, and
// the entity refusing what is not a task.
#include "ShipFixture.h"
#include "Ships/AITask.h"
#include "Support/LogCapture.h"

#include <cmath>

namespace {

class AITaskTest : public ShipWorldTest {
protected:
    // Creates the named class through the harness and downcasts it, so a class that is not a T
    // gives null and the ASSERT_NE checks catch it.
    template <class T>
    T* NewTask(const char* cls)
    {
        return dynamic_cast<T*>(Native(cWorldHarness::Create(cls, 1)));
    }
};

TEST_F(AITaskTest, FaceTurnsGentlyStopsAlignedAndReactivates)
{
    cBaseEntity* e = world->Spawn("cTestShip");
    ASSERT_NE(e, nullptr);
    auto* face = NewTask<cTaskFace>("cTaskFace");
    ASSERT_NE(face, nullptr);
    // The task is not yet added to any entity, so it has no parent and this update leaves it
    // inactive.
    face->Update(0.02f);
    EXPECT_FALSE(face->IsActive()) << "no parent";
    ASSERT_GE(e->AddTask(face->m_objectID), 0);
    e->m_pitchSpeed = 150.0f;
    e->m_targetPoint = {100, 0, 0};  // 90 degrees to the right
    face->Update(0.02f);
    EXPECT_TRUE(face->IsActive());
    EXPECT_FLOAT_EQ(e->m_phys->Orient().m[2][0], 0.0f) << "the activating update turns nothing";
    face->Update(0.02f);
    const tMatrix3& o = e->m_phys->Orient();
    float turned = std::atan2(o.m[2][0], o.m[2][2]);
    // The turn is measured as the yaw of the nose row. It is factor × pitch speed × dt, in degrees
    // converted to radians: 0.13 × 150 × 0.02 = 0.39 degrees, about 0.0068 rad.
    EXPECT_NEAR(turned, 0.13f * 150.0f * 0.02f * 0.017453292f, 1e-5f);
    EXPECT_FLOAT_EQ(face->m_turnFactor, 0.13f);
    for (int i = 0; i < 12; ++i)
        face->Update(0.02f);
    EXPECT_FLOAT_EQ(face->m_turnFactor, 0.9f);

    // Puts the target 50 units straight along the ship's own Z axis, so the nose is already
    // aligned.
    e->m_targetPoint = Vec3Add(e->m_pos, Vec3Scale(e->m_axisZ, 50.0f));
    face->Update(0.02f);
    EXPECT_FALSE(face->IsActive()) << "aligned";
    EXPECT_FLOAT_EQ(face->m_turnFactor, 0.1f);
    face->Update(0.02f);
    EXPECT_TRUE(face->IsActive()) << "on again";

    e->RemoveTask(0);
    EXPECT_FALSE(face->IsActive());
    EXPECT_EQ(face->m_parent, nullptr);
}

TEST_F(AITaskTest, ApproachReachAndPush)
{
    struct tCase {
        float dist;
        bool activates;
    } cases[] = {{9.99f, false}, {10.0f, true}, {200.0f, true}};
    for (const tCase& c : cases) {
        cBaseEntity* e = world->Spawn("cTestShip");
        auto* task = NewTask<cTaskApproach>("cTaskApproach");
        ASSERT_GE(e->AddTask(task->m_objectID), 0);
        e->m_targetPoint = {c.dist, 0, 0};
        task->Update(0.02f);
        EXPECT_EQ(task->IsActive(), c.activates) << c.dist;
        // Setting last to -1 empties the body's force list, so the next update's push is the only
        // force checked.
        Body(e)->forces.last = -1;
        task->Update(0.02f);
        if (c.dist > 10.0f)
            ExpectVec(Force(e), 0, 0, 1, "pushed along its own nose");
    }
}

TEST_F(AITaskTest, OnlyTasksAreAccepted)
{
    cBaseEntity* e = world->Spawn("cTestShip");
    cLogCapture log;
    // An entity's own ID names no cAITask, so AddTask returns -1 and writes the quoted message to
    // the log file.
    EXPECT_EQ(e->AddTask(e->m_objectID), -1);
    EXPECT_NE(log.FileText().find("All tasks must be inherited from cAITask !"), std::string::npos);
    auto* plain = NewTask<cAITask>("cAITask");
    ASSERT_NE(plain, nullptr);
    plain->Update(0.02f);
    EXPECT_EQ(plain->GetObjIdx(), plain->m_objectID);
}

}  // namespace
