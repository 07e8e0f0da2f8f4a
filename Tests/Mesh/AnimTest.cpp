// Skeletons playing animations: the timeline, looping, the key search, slerp, models that play
// independently, and the dummies' auto-stop.
#include <cmath>

#include "MeshFixture.h"
#include "Mesh/Model.h"

namespace {

// A skeleton of one dummy with one track and one animation.
struct tRig {
    cMeshSkeleton skeleton;
    cMeshDummy* dummy = new cMeshDummy;
    cDummyAnim* track = new cDummyAnim;
    // Builds one dummy with track slot 0 holding the given keys, and one animation named "move"
    // with the given length and flags. Position keys are {time, x, y, z}.
    tRig(float length, uint32_t flags, std::vector<tPosKey> pos, std::vector<tRotKey> rot = {})
    {
        skeleton.AddBone(dummy);
        dummy->UpdateAnimCount(1);
        (*dummy->tracks)[0] = track;
        track->SetKeys(pos.data(), (int)pos.size(), rot.data(), (int)rot.size());
        skeleton.CreateAnims(1);
        cMeshAnim* a = new cMeshAnim;
        a->SetName("move");
        a->length = length;
        a->flags = flags;
        skeleton.AddAnim(a);
    }
};

}  // namespace

TEST(MeshAnim, NonLoopingTimelineStopsAfterItsEndAndKeepsTheLastPose)
{
    // Keys take x from 0 at time 0 to 4 at time 2, so each half-second step adds 1. The fifth step
    // passes the end: curAnim becomes −1, progress the −99999 marker, and the last pose stays.
    tRig rig(2, 0, {{0, 0, 0, 0}, {2, 4, 0, 0}});
    ASSERT_EQ(rig.skeleton.SetAnim("move"), 1);
    const float expected[] = {1, 2, 3, 4};
    for (float x : expected) {
        rig.skeleton.Update(0.5f, 0.5f);
        EXPECT_FLOAT_EQ(rig.dummy->pos.x, x);
    }
    EXPECT_EQ(rig.skeleton.curAnim, 0);
    rig.skeleton.Update(0.5f, 0.5f);
    EXPECT_EQ(rig.skeleton.curAnim, -1);
    EXPECT_FLOAT_EQ(rig.skeleton.progress, -99999.0f);
    EXPECT_FLOAT_EQ(rig.dummy->pos.x, 4);
    EXPECT_EQ(rig.skeleton.SetAnim("nothing"), 0);
}

TEST(MeshAnim, LoopingWrapsTheEvaluationButNotTheClock)
{
    tRig rig(2, 1, {{0, 0, 0, 0}, {2, 4, 0, 0}});
    rig.skeleton.SetAnim(0);
    // With flag 1 the clock keeps all 5 seconds and progress is 5 / 2 = 2.5 lengths. The pose uses
    // the fraction 0.5 of length 2, time 1, so x = 2.
    rig.skeleton.Update(5, 5);
    EXPECT_FLOAT_EQ(rig.skeleton.clock, 5);
    EXPECT_FLOAT_EQ(rig.skeleton.progress, 2.5f);
    EXPECT_FLOAT_EQ(rig.dummy->pos.x, 2);
    // SetAnim of the playing animation does not restart it.
    EXPECT_EQ(rig.skeleton.SetAnim(0), 1);
    EXPECT_FLOAT_EQ(rig.skeleton.clock, 5);
}

TEST(MeshAnim, ZeroLengthAnimationShowsItsFirstPoseWithoutNaN)
{
    tRig rig(0, 0, {{0, 3, 0, 0}});
    rig.skeleton.SetAnim(0);
    rig.skeleton.Update(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(rig.dummy->pos.x, 3);
    // A zero length must not turn the progress into NaN; the lone key's x = 3 is shown and the
    // animation ends.
    EXPECT_FALSE(std::isnan(rig.skeleton.progress));
    EXPECT_EQ(rig.skeleton.curAnim, -1);
}

TEST(MeshAnim, KeySearchGivesTheSameAnswerFromAnyCursor)
{
    // Time 3 lies halfway between keys at 2 (x 5) and 4 (x 9), giving 7. Cursors before, inside
    // and past the key list must all find the same pair.
    tRig rig(10, 0, {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 5, 0, 0}, {4, 9, 0, 0}});
    rig.skeleton.SetAnim(0);
    const float times[] = {3, 0.5f, 4, 1.5f, 0};
    const float xs[] = {7, 0.5f, 9, 3, 0};
    for (int i = 0; i < 5; ++i)
        for (int cursor : {-1, 0, 2, 3, 99}) {
            rig.dummy->posCursor = cursor;
            rig.dummy->Evaluate(times[i]);
            EXPECT_FLOAT_EQ(rig.dummy->pos.x, xs[i]) << times[i] << " from " << cursor;
        }
}

TEST(MeshAnim, RotationKeysSlerpAlongTheShortArc)
{
    const float h = std::sqrt(0.5f);
    struct tCase {
        const char* name;
        tRotKey b;
        float t;
        tVector3 axisX;
    };
    const tCase cases[] = {
        // Half way from identity to 90 degrees about z: X turns 45 degrees.
        {"slerp", {1, 0, 0, h, h}, 0.5f, {h, h, 0}},
        // The same end written with the opposite sign: still the short arc.
        {"negated", {1, 0, 0, -h, -h}, 0.5f, {h, h, 0}},
        // Nearly equal keys: linear weights.
        {"close", {1, 0, 0, 0.00001f, 1}, 0.5f, {1, 0.00001f, 0}},
        {"at a key", {1, 0, 0, h, h}, 1.0f, {0, 1, 0}},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rotation keys are {time, x, y, z, w}; the first is the identity.
        tRig rig(1, 0, {}, {{0, 0, 0, 0, 1}, c.b});
        rig.skeleton.SetAnim(0);
        rig.dummy->Evaluate(c.t);
        EXPECT_NEAR(rig.dummy->axisX.x, c.axisX.x, 1e-4);
        EXPECT_NEAR(rig.dummy->axisX.y, c.axisX.y, 1e-4);
        EXPECT_NEAR(rig.dummy->axisX.z, c.axisX.z, 1e-4);
    }
}

TEST_F(MeshFixture, TwoModelsOfOneMeshAnimateIndependently)
{
    auto mesh = Load(FullMesh());
    cModel a, b;
    a.mesh = b.mesh = mesh.get();
    a.CloneBones();
    b.CloneBones();
    ASSERT_NE(a.skeleton, nullptr);
    ASSERT_EQ(a.skeleton->SetAnim("open"), 1);
    tMatrix4 world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    a.owner = b.owner = &world;
    a.Update(1);
    b.Update(1);
    g_frameCounter++;
    a.Draw(-1);
    b.Draw(-1);
    int hatch = a.skeleton->GetDummy("Hatch");
    // Only a plays "open", so its Hatch reaches x 2 after one second while b's stays at 0.
    EXPECT_FLOAT_EQ(a.skeleton->bones->Get(hatch)->pos.x, 2);
    EXPECT_FLOAT_EQ(b.skeleton->bones->Get(hatch)->pos.x, 0);
    // A second draw in the same frame does not advance the clock again.
    a.Update(1);
    a.Draw(-1);
    EXPECT_FLOAT_EQ(a.skeleton->clock, 1);
    // The mesh's own dummies and tracks outlive the models.
    cModel* c = new cModel;
    c->mesh = mesh.get();
    c->CloneBones();
    delete c;
    // Deleting a model with cloned bones leaves the mesh's own track and its two keys in place.
    EXPECT_EQ(mesh->skeleton->bones->Get(hatch)->tracks->Get(0)->posCount, 2);
}

// A model nobody draws or rides holds its time back; what it held before an animation starts
// is not spent on that animation when the model is next drawn.
TEST_F(MeshFixture, AnAnimationStartsFromItsBeginningAfterTheModelWasLeftAlone)
{
    auto mesh = Load(FullMesh());
    cModel m;
    m.mesh = mesh.get();
    m.CloneBones();
    ASSERT_NE(m.skeleton, nullptr);
    tMatrix4 world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    m.owner = &world;
    for (int i = 0; i < 5; ++i) {
        g_frameCounter++;
        m.Update(1);
    }
    ASSERT_EQ(m.skeleton->SetAnim("open"), 1);
    g_frameCounter++;
    // Five unwatched seconds passed before SetAnim, yet the clock shows only this 0.5, which puts
    // Hatch halfway to 2.
    m.Update(0.5f);
    m.Draw(-1);
    EXPECT_EQ(m.skeleton->curAnim, 0) << "still playing";
    EXPECT_FLOAT_EQ(m.skeleton->clock, 0.5f);
    EXPECT_FLOAT_EQ(m.skeleton->bones->Get(m.skeleton->GetDummy("Hatch"))->pos.x, 1);
    // Time held back while it plays still catches up in one step.
    for (int i = 0; i < 2; ++i) {
        g_frameCounter++;
        m.Update(0.25f);
    }
    g_frameCounter++;
    m.Draw(-1);
    // Two 0.25 updates without a draw still arrive at the next draw, bringing the clock from 0.5
    // to 1.
    EXPECT_FLOAT_EQ(m.skeleton->clock, 1.0f);
}

TEST(MeshAnim, AutoStopClearsTheMaskAfterItsTime)
{
    cModel model;
    model.skeleton = new cMeshSkeleton;
    model.skeleton->model = &model;
    cMeshDummy* d = new cMeshDummy;
    d->SetProps("AutoStop", "2");
    d->SetProps("AddFXFlag", "4");
    model.skeleton->AddBone(d);
    struct tStep {
        float time;
        uint32_t flagsBefore, flagsAfter;
        float deadline;
    };
    // AutoStop 2 arms a deadline 2 after the time the flag 4 is first seen set, so 10 gives 12. At
    // 12 the flag stays, and only past it (12.5) are the flag and the deadline cleared.
    const tStep steps[] = {{9, 0, 0, -1}, {10, 4, 4, 12}, {11, 4, 4, 12}, {12, 4, 4, 12}, {12.5f, 4, 0, -1}};
    for (const tStep& s : steps) {
        g_gameTime = s.time;
        // Only bit 4 is replaced for each step; other fxFlags bits are kept.
        model.fxFlags = (model.fxFlags & ~4u) | s.flagsBefore;
        model.skeleton->Update(0.1f, 0.1f);
        EXPECT_EQ(model.fxFlags, s.flagsAfter) << s.time;
        EXPECT_FLOAT_EQ(d->deadline, s.deadline) << s.time;
    }
    g_gameTime = 0;
}

TEST_F(MeshFixture, AnimationFilesAddTracksByDummyName)
{
    auto mesh = Load(FullMesh());
    cMeshBytes b;
    b.Raw("ZDAE", 4).I32(1).F32(3).I32(0);
    // A track chunk for the dummy Gun with one position key. "Nobody" matches no dummy and adds
    // nothing.
    b.Begin(1, 'A').Padded("Gun").I32(1).I32(0).F32(0).F32(7).F32(7).F32(7).End();
    b.Begin(1, 'A').Padded("Nobody").I32(1).I32(0).F32(0).F32(1).F32(1).F32(1).End();
    // A name whose count runs past its chunk is not read.
    b.Begin(1, 'A').I32(200).Text("Hatch").End();
    std::unique_ptr<cFile> f(b.Stream());
    ASSERT_EQ(mesh->AddAnimation("spin", f.get(), 1, 2.0f), 1);
    cMeshSkeleton* s = mesh->skeleton;
    ASSERT_EQ(s->AnimCount(), 2);
    EXPECT_STREQ(s->anims->Get(1)->name, "spin");
    EXPECT_FLOAT_EQ(s->anims->Get(1)->length, 3);
    EXPECT_EQ(s->bones->Get(0)->tracks->Get(1)->posCount, 1);
    // Bone 1 keeps its single track because the over-long name chunk was rejected.
    EXPECT_EQ(s->bones->Get(1)->tracks->Count(), 1);
    std::unique_ptr<cFile> bad(cMeshBytes().Raw("ZDXX", 4).I32(1).Stream());
    EXPECT_EQ(mesh->AddAnimation("x", bad.get(), 0, 1), 0);
}

TEST(MeshAnim, AnimationNamesArePaddedToFour)
{
    cMeshAnim a;
    a.SetName("walk");
    std::string dir = MakeTempDir("animname");
    FILE* f = fopen((dir + "/a").c_str(), "wb");
    int size = 0;
    ASSERT_EQ(a.Save(f, &size), 1);
    fclose(f);
    // Size 4 + 4 + 12 bytes, beginning with the name length 4 as a little-endian integer followed
    // by the four letters.
    EXPECT_EQ(size, 4 + 4 + 12);
    EXPECT_EQ(ReadWholeFile(dir + "/a").substr(0, 8), std::string("\4\0\0\0walk", 8));
}
