// Particle systems (emission, random draws, keyframes, drawing) and the temporary effect
// object that carries one in the world.
#include <cmath>
#include <memory>

#include "Core/Random.h"
#include "Engine/Scripter.h"
#include "FXFixture.h"
#include "Mesh/TmpFX.h"
#include "Render/RenderSettings.h"
#include "Script/Runtime/ClassManager.h"

namespace {

// Live particles after each update.
std::vector<int> LiveAfter(cParticleSystem& s, float dt, int updates)
{
    std::vector<int> live;
    for (int i = 0; i < updates; ++i) {
        s.Update(dt);
        live.push_back(s.LiveCount());
    }
    return live;
}

std::vector<int> Emitted(const std::vector<int>& live)
{
    std::vector<int> out;
    int before = 0;
    for (int n : live) {
        out.push_back(n - before);
        before = n;
    }
    return out;
}

struct tSeed {
    explicit tSeed(uint32_t s) { g_random.Seed(s); }
    ~tSeed() { g_random.Seed(cRandom::DEFAULT_SEED); }
};

}  // namespace

TEST(ParticleSystem, EmissionCounts)
{
    struct {
        const char* what;
        int rate;
        float dt;
        std::vector<int> emitted;
    } cases[] = {
        {"30 a second at 0.05", 30, 0.05f, {1, 2, 1, 2, 1, 2}},
        {"a long frame counts as 0.2", 30, 1.0f, {6, 6, 6}},
        {"rate 0 emits nothing", 0, 0.1f, {0, 0}},
        {"a negative rate emits nothing", -5, 0.1f, {0, 0}},
    };
    for (const auto& c : cases) {
        cParticleSystem s;
        s.params = Block(c.rate, 100);
        s.Start(g_vecZero, g_vecAxisZ);
        EXPECT_EQ(Emitted(LiveAfter(s, c.dt, (int)c.emitted.size())), c.emitted) << c.what;
    }

    // Burst: the whole rate at once, then nothing until every particle has died.
    cParticleSystem b;
    b.params = Block(50, 0.75f);
    b.params.state = PS_BURST;
    b.Start(g_vecZero, g_vecAxisZ);
    EXPECT_EQ(LiveAfter(b, 0.125f, 7), (std::vector<int>(7, 50)));
    EXPECT_EQ(b.Live(0)->age, 0.0f) << "the seventh update retired the first burst and emitted the next";

    // The pool holds 255 (64 for model systems); the carry goes on while it is full.
    for (int model = 0; model < 2; ++model) {
        std::unique_ptr<cParticleSystem> s(model ? new cPSystemModel : new cParticleSystem);
        s->params = Block(2000, 100);
        s->Start(g_vecZero, g_vecAxisZ);
        s->Update(0.2f);
        EXPECT_EQ(s->LiveCount(), model ? 64 : 255);
        s->params.rate = 4;
        s->Update(0.125f);
        EXPECT_FLOAT_EQ(s->carry, 0.5f);
        s->Update(0.125f);
        EXPECT_FLOAT_EQ(s->carry, 0.0f) << "the owed particle is spent though the pool is full";
        EXPECT_EQ(s->LiveCount(), model ? 64 : 255);
    }
}

TEST(ParticleSystem, EmissionDurationsAndTheEnd)
{
    // 2.0 at 0.3: emits in 7 updates (2.0 falls to -0.1), finishes when the last particle dies.
    // The countdown takes the whole frame time; the emission count takes at most 0.2 s of it.
    cParticleSystem s;
    s.params = Block(15, 0.5f);
    s.params.emitDuration = 2.0f;
    s.Start(g_vecZero, g_vecAxisZ);
    int emitting = 0;
    for (int i = 0; i < 7; ++i) {
        emitting += s.params.emitLeft >= 0;
        s.Update(0.3f);
    }
    EXPECT_EQ(emitting, 7);
    EXPECT_NEAR(s.params.emitLeft, -0.1f, 1e-5);
    EXPECT_TRUE(s.params.state & PS_EMIT_OVER);
    EXPECT_FALSE(s.params.state & PS_FINISHED);
    s.Update(0.3f);
    for (int i = 0; i < s.LiveCount(); ++i)
        EXPECT_GT(s.Live(i)->age, 0.0f) << "nothing more is emitted";
    int more = 0;
    while (!(s.params.state & PS_FINISHED) && more < 10) {
        s.Update(0.3f);
        ++more;
    }
    EXPECT_EQ(more, 2) << "finished in the update the last particle died";
    EXPECT_EQ(s.LiveCount(), 0);

    // A countdown that lands on 0 exactly, and a duration of 0, emit without end.
    for (float duration : {2.0f, 0.0f}) {
        cParticleSystem e;
        e.params = Block(10, 0.2f);
        e.params.emitDuration = duration;
        e.Start(g_vecZero, g_vecAxisZ);
        LiveAfter(e, 0.5f, 40);
        EXPECT_EQ(e.params.state & (PS_EMIT_OVER | PS_FINISHED), 0u) << duration;
        EXPECT_GT(e.LiveCount(), 0);
    }
}

TEST(ParticleSystem, RandomDrawsComeInTheirOrder)
{
    cParticleSystem s;
    tPSParams& p = s.params;
    p = Block(10, 2.0f);
    p.lifeRange = 1;
    p.startColour[0] = 10, p.startColour[1] = 20, p.startColour[2] = 30, p.startColour[3] = 40;
    p.colourRange[0] = 50, p.colourRange[1] = 60, p.colourRange[2] = 70, p.colourRange[3] = 80;
    p.endColour[0] = 0;
    p.sizeBase = 1, p.sizeRange = 2, p.sizeEnd = 5;
    p.spread = 40;
    p.speedBase = 3, p.speedRange = 4;
    s.Start({0, 0, 1}, {1, 0, 0});
    s.Move({0, 0, 3});  // emits along (0, 0, 1)..(0, 0, 3)

    tSeed seed(12345);
    cRandom mirror(12345);
    auto r = [&] { return (float)mirror.Next() * 3.0518509e-05f; };
    s.Update(0.1f);
    ASSERT_EQ(s.LiveCount(), 1);
    const cParticle* q = s.Live(0);
    float life = r() * 1 + 2.0f;
    EXPECT_FLOAT_EQ(q->life, life);
    EXPECT_FLOAT_EQ(q->segment, life);
    // Blue, green, red, alpha.
    for (int c = 3; c >= 0; --c) {
        float v = r() * p.colourRange[c] + p.startColour[c];
        EXPECT_FLOAT_EQ(q->colour[c], v) << c;
        EXPECT_FLOAT_EQ(q->colourRate[c], (p.endColour[c] - v) / life) << c;
    }
    float size = r() * 2 + 1;
    EXPECT_FLOAT_EQ(q->size, size);
    EXPECT_FLOAT_EQ(q->sizeRate, (5 - size) / life);
    float t = r();
    EXPECT_NEAR(q->position.z, 1 + 2 * t, 1e-5);
    EXPECT_EQ(q->prevPosition.z, q->position.z);
    float phi = r() * 6.2831855f, theta = r() * 40 * 0.017453292f;
    float speed = r() * 4 + 3;
    // Local z becomes the direction (1, 0, 0); local (x, y) become (0, 1, 0) and (-1, 0, 0)... as
    // the orientation table says: v . M.
    tVector3 v = {cosf(phi) * sinf(theta), sinf(phi) * sinf(theta), cosf(theta)};
    const auto& m = s.orient.m;
    tVector3 w = {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                  v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
    EXPECT_NEAR(q->velocity.x, speed * w.x, 1e-4);
    EXPECT_NEAR(q->velocity.y, speed * w.y, 1e-4);
    EXPECT_NEAR(q->velocity.z, speed * w.z, 1e-4);
    EXPECT_GT(q->velocity.x, 0) << "into the cone around (1, 0, 0)";
    EXPECT_EQ(g_random.Next(), mirror.Next()) << "no draw more, none less";
}

TEST(ParticleSystem, ColoursAreLimitedAndFollowTheirRates)
{
    tSeed seed(7);
    cParticleSystem s;
    s.params = Block(255, 1.0f);
    s.params.startColour[1] = 200;
    s.params.colourRange[1] = 100;
    s.params.endColour[2] = 0;
    s.Start(g_vecZero, g_vecAxisZ);
    s.Update(1.0f);
    int limited = 0;
    for (int i = 0; i < s.LiveCount(); ++i) {
        EXPECT_LE(s.Live(i)->colour[1], 255.0f);
        limited += s.Live(i)->colour[1] == 255.0f;
        EXPECT_FLOAT_EQ(s.Live(i)->colourRate[2], -255.0f) << "an end below the start falls";
    }
    EXPECT_GT(limited, 10);
    s.params.rate = 0;
    for (int i = 0; i < 4; ++i)
        s.Update(0.125f);
    EXPECT_NEAR(s.Live(0)->colour[2], 127.5f, 1e-3);
}

TEST(ParticleSystem, KeyframesStayWithinTheRecords)
{
    cParticleSystem s;
    s.keys.assign(4, tFXKey{0, 0, 1, 1});
    cParticle p;
    p.Init();
    p.life = 2.0f;
    p.segment = 0.5f;
    struct {
        float age;
        int key;
    } cases[] = {{0, 0}, {0.49f, 0}, {0.5f, 1}, {1.2f, 2}, {1.99f, 3}, {2.0f, 3}, {2.3f, 3}};
    for (const auto& c : cases) {
        p.age = c.age;
        EXPECT_EQ(s.KeyIndex(&p), c.key) << c.age;
    }
    p.life = p.segment = 0;
    p.age = 0;
    EXPECT_EQ(s.KeyIndex(&p), 0) << "a life of 0";
    s.keys.clear();
    EXPECT_EQ(s.KeyIndex(&p), -1);
}

TEST_F(FXFixture, ParticlesDrawAsQuads)
{
    cParticleSystem s;
    s.params = Block(1, 2.0f);
    s.params.state = PS_BURST;
    s.params.startColour[0] = 0x80, s.params.startColour[1] = 0x40;
    s.params.startColour[2] = 0x20, s.params.startColour[3] = 0x10;
    s.params.sizeBase = 0.5f;
    s.shader = 2;
    s.keys = {{0, 0, 0.5f, 0.5f}, {0.5f, 0.5f, 1, 1}};
    s.keyFlag = 0;
    s.Start({1, 2, 3}, g_vecAxisZ);
    s.Update(0.1f);
    s.Draw();
    EXPECT_EQ(rec->calls[0].op, "shader");
    EXPECT_EQ(rec->calls[0].id, 2);
    auto q = rec->Of("quad4");
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].colour, 0x80402010u);
    const tVector3 corners[4] = {{0.5f, 2.5f, 3}, {1.5f, 2.5f, 3}, {1.5f, 1.5f, 3}, {0.5f, 1.5f, 3}};
    const tPoint2 uv[4] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(q[0].p[i].x, corners[i].x, 1e-5);
        EXPECT_NEAR(q[0].p[i].y, corners[i].y, 1e-5);
        EXPECT_FLOAT_EQ(q[0].uv[i].x, uv[i].x);
        EXPECT_FLOAT_EQ(q[0].uv[i].y, uv[i].y);
    }
    auto idx = rec->Of("index");
    ASSERT_EQ(idx.size(), 1u);
    EXPECT_EQ(idx[0].q[0], 0);
    EXPECT_EQ(idx[0].q[3], 3);

    // Past the first half of its life the second keyframe shows.
    rec->calls.clear();
    s.Update(1.2f);  // counts as 0.2
    for (int i = 0; i < 6; ++i)
        s.Update(0.2f);
    s.Draw();
    EXPECT_FLOAT_EQ(rec->Of("quad4")[0].uv[0].x, 0.5f);
}

// A capital ship's explosion as its break-up starts it: a burst of 200 quads sized to a big ship,
// laid around the centre, and the camera looking at it from the given place.
struct tExplosionView {
    const char* where;
    tVector3 centre;
    float shipRadius;
};

// The share of the screen the recorded quads cover, from their corners (a 60 degree, 4:3 view
// along +z from the origin): the fill the rasteriser does for them.
float CoveredScreens(const std::vector<cFXRecorder::tCall>& quads)
{
    const float t = std::tan(3.14159265f / 6);
    float total = 0.0f;
    for (const cFXRecorder::tCall& q : quads) {
        float x0 = 1, x1 = -1, y0 = 1, y1 = -1;
        for (const tVector3& c : q.p) {
            if (c.z <= 0.0f)
                return 1e9f;  // a quad through the eye plane: the whole screen or worse
            x0 = std::min(x0, c.x / (c.z * t * 4 / 3)), x1 = std::max(x1, c.x / (c.z * t * 4 / 3));
            y0 = std::min(y0, c.y / (c.z * t)), y1 = std::max(y1, c.y / (c.z * t));
        }
        float w = std::min(x1, 1.0f) - std::max(x0, -1.0f), h = std::min(y1, 1.0f) - std::max(y0, -1.0f);
        if (w > 0 && h > 0)
            total += w * h / 4;
    }
    return total;
}

TEST_F(FXFixture, AnExplosionAroundTheCameraFillsAtMostHalfAScreen)
{
    camera.fov = 3.14159265f / 3, camera.aspect = 4.0f / 3, camera.zNear = 1.0f;
    const tExplosionView views[] = {
        {"from a seat on the ship, inside the explosion", {0, -11, 16}, 45},
        {"from 300 units off", {0, 0, 300}, 45},
        {"a fighter's, 60 units off", {0, 0, 60}, 5},
    };
    for (const tExplosionView& v : views) {
        tSeed seed(7);
        cParticleSystem s;
        s.params = Block(200, 0.8f);
        s.params.state = PS_BURST;
        s.params.spread = 180;
        s.params.speedBase = 8, s.params.speedRange = 14;
        s.params.sizeBase = 1.2f * 0.3f * v.shipRadius, s.params.sizeRange = 1.0f * 0.3f * v.shipRadius;
        s.params.sizeEnd = 4.0f * 0.3f * v.shipRadius;
        s.Start(v.centre, g_vecAxisZ);
        rec->calls.clear();
        s.Update(0.02f);
        s.Update(0.3f);
        s.Draw();
        auto quads = rec->Of("quad4");
        EXPECT_LE(CoveredScreens(quads), 0.55f) << v.where;
        // Still there to see: most of the burst is drawn, over a fair part of the screen.
        EXPECT_GT(quads.size(), 100u) << v.where;
        EXPECT_GT(CoveredScreens(quads), 0.1f) << v.where;
    }
}

TEST_F(FXFixture, QuadsSmallOnTheScreenDrawAtTheirOwnSize)
{
    camera.fov = 3.14159265f / 3, camera.aspect = 4.0f / 3, camera.zNear = 1.0f;
    cParticleSystem s;
    s.params = Block(3, 1.0f);
    s.params.state = PS_BURST;
    s.params.sizeBase = 2.0f;
    // One system 500 units ahead; the world matrix moves it there, and a second draw puts it
    // behind the camera, where nothing of it is drawn.
    s.Start(g_vecZero, g_vecAxisZ);
    s.Update(0.1f);
    tMatrix4 ahead = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 500, 1}}};
    rec->SetWorldMat(ahead);
    s.Draw();
    auto quads = rec->Of("quad4");
    ASSERT_EQ(quads.size(), 3u);
    for (const auto& q : quads)
        EXPECT_NEAR(q.p[1].x - q.p[0].x, 4.0f, 1e-4);
    rec->calls.clear();
    ahead.m[3][2] = -5.0f;
    rec->SetWorldMat(ahead);
    s.Draw();
    EXPECT_TRUE(rec->Of("quad4").empty());
}

// A layer of smoke across the view, the camera inside it: quads lying flat below the eye, three
// with their centres between the eye and the near plane (one behind the eye) and one ahead. Flat
// quads reach far in front of the near plane, so none is dropped or shrunk; camera-facing quads at
// the same places are held to the screen bound.
TEST_F(FXFixture, FlatQuadsAroundTheCameraDrawAtTheirOwnSize)
{
    camera.fov = 3.14159265f / 3, camera.aspect = 4.0f / 3, camera.zNear = 1.0f;
    const tVector3 at[] = {{0, -2, 0.9f}, {3, -2, 0.5f}, {-3, -2, -0.5f}, {0, -2, 6}};
    cPSystemAll flat;
    cParticleSystem facing;
    const struct {
        const char* what;
        cParticleSystem* system;
        size_t drawn;
    } rows[] = {{"across the direction", &flat, 4}, {"facing the camera", &facing, 1}};
    for (const auto& r : rows) {
        cParticleSystem& s = *r.system;
        s.params = Block(4, 1.0f);
        s.params.state = PS_BURST;
        s.params.sizeBase = s.params.sizeEnd = 4.0f;
        s.Start({0, -2, 0.9f}, g_vecAxisY);
        s.Update(0.1f);
        ASSERT_EQ(s.LiveCount(), 4);
        for (int i = 0; i < 4; ++i)
            s.Live(i)->position = at[i];
        rec->calls.clear();
        s.Draw();
        auto quads = rec->Of("quad4");
        ASSERT_EQ(quads.size(), r.drawn) << r.what;
        for (size_t i = 0; i < quads.size(); ++i) {
            float side = std::sqrt(Vec3LengthSq(Vec3Sub(quads[i].p[1], quads[i].p[0])));
            if (r.system == &flat)
                EXPECT_NEAR(side, 8.0f, 1e-4) << r.what << " " << i;
            else
                EXPECT_LT(side, 8.0f) << r.what << ": shrunk to half the screen's height";
        }
    }
}

TEST_F(FXFixture, QuadsAcrossTheDirection)
{
    cPSystemAll a;
    a.SetDir({0, 0, 1});
    EXPECT_FLOAT_EQ(a.quadAxis1.x, 1);
    EXPECT_FLOAT_EQ(a.quadAxis1.y, 0);
    EXPECT_FLOAT_EQ(a.quadAxis2.y, -1);
    EXPECT_FLOAT_EQ(a.orient.m[2][2], -1) << "the orientation of the base";
    a.SetDir({0, 1, 0});
    EXPECT_NEAR(fabsf(a.quadAxis1.x) + fabsf(a.quadAxis1.z), 1, 1e-6) << "perpendicular to y";
    EXPECT_NEAR(a.quadAxis1.y, 0, 1e-6);

    a.SetDir({0, 0, 1});
    a.params = Block(1, 1);
    a.params.state = PS_BURST;
    a.Start(g_vecZero, {0, 0, 1});
    a.Update(0.1f);
    a.Draw();
    auto q = rec->Of("quad4");
    ASSERT_EQ(q.size(), 1u);
    // R = size * axis 2 = (0, -1, 0), U = size * axis 1 = (1, 0, 0): corner 0 = P - R + U.
    EXPECT_NEAR(q[0].p[0].x, 1, 1e-5);
    EXPECT_NEAR(q[0].p[0].y, 1, 1e-5);
}

TEST_F(FXFixture, ModelSystemsWithoutAModelSimulateButDrawNothing)
{
    cPSystemModel m;
    m.params = Block(20, 0.3f);
    m.params.emitDuration = 0.5f;
    m.Start(g_vecZero, g_vecAxisZ);
    cLogCapture log;
    m.SetModel("Meshes\\none.zdm");
    EXPECT_NE(log.DebugText().find("[RENDER]: Unable to load mesh: Meshes\\none.zdm\n"), std::string::npos);
    for (int i = 0; i < 10 && !(m.params.state & PS_FINISHED); ++i) {
        m.Update(0.2f);
        m.Draw();
    }
    EXPECT_TRUE(m.params.state & PS_FINISHED);
    EXPECT_TRUE(rec->calls.empty());
}

// --- temporary effect objects --------------------------------------------------------------

class TmpFXTest : public FXFixture {
protected:
    void SetUp() override
    {
        FXFixture::SetUp();
        RegisterNativeClasses(nullptr);
        g_classManager = new cClassManager;
        ASSERT_EQ(g_classManager->RegisterClassExports(), 1);
        MountTemp("tmpfx");
        tPSParams once = Block(8, 0.25f);
        once.emitDuration = 0.3125f;
        WriteBytes(dir + "/hit.fxg", ZdfxBytes("hit", 1, once, 0, "Smoke"));
        WriteBytes(dir + "/endless.fxg", ZdfxBytes("endless", 1, Block(10, 0.25f), 0, "Smoke"));
        Remount();
    }
    void TearDown() override
    {
        delete g_classManager;
        g_classManager = nullptr;
        FXFixture::TearDown();
    }
    // A managed temporary effect, as a bullet hit makes one.
    cObjTmpFX* Make(const char* fx, int* id)
    {
        auto* o = dynamic_cast<cObjTmpFX*>(cClassManager::CreateClass("cObjTmpFX"));
        EXPECT_NE(o, nullptr);
        if (!o)
            return nullptr;
        cObjRecord* r = g_classManager->AddManaged(o);
        *id = r ? r->objectID : -1;
        o->position = {0, 0, 20};
        o->CreateFX(fx);
        return o;
    }
    // One frame of the class manager: update pass, then the removals.
    void Frame(float dt)
    {
        g_classManager->UpdateAll(dt);
        g_classManager->Update();
    }
};

TEST_F(TmpFXTest, RemovedAtTheEndOfTheFrameItsSystemFinishes)
{
    int before = g_tmpFXCount;
    int id;
    cObjTmpFX* o = Make("hit.fxg", &id);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(g_tmpFXCount, before + 1);
    auto* s = dynamic_cast<cParticleSystem*>(o->effect);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->params.emitLeft, 0.3125f) << "started";
    EXPECT_FLOAT_EQ(s->position.z, 20);
    EXPECT_FLOAT_EQ(s->prevPosition.z, 20);
    int frames = 0;
    while (g_classManager->GetObject(id) && frames < 100) {
        bool finished = s->params.state & PS_FINISHED;
        EXPECT_FALSE(finished) << "seen finished by a later frame";
        Frame(0.125f);
        ++frames;
    }
    EXPECT_EQ(g_classManager->GetObject(id), nullptr);
    EXPECT_EQ(frames, 5) << "emits in 3 updates, the last particle dies 2 updates later";
    EXPECT_EQ(g_tmpFXCount, before);

    // Drawn in world coordinates, with the axes on request.
    int id2;
    cObjTmpFX* d = Make("hit.fxg", &id2);
    Frame(0.125f);
    rec->calls.clear();
    d->Draw();
    EXPECT_EQ(rec->calls[0].op, "world");
    EXPECT_EQ(rec->Of("quad4").size(), 1u);

    // The axes on request: forward red, up green, right blue, 10 long, in the object's frame.
    int saved = rdrawaxis;
    rdrawaxis = 1;
    rec->calls.clear();
    d->Draw();
    rdrawaxis = saved;
    auto lines = rec->Of("line");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FLOAT_EQ(rec->worldMatrix.m[3][2], 20) << "at the object's position";
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    const tVector3 ends[3] = {{0, 0, 10}, {0, 10, 0}, {10, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].colour, colours[i]);
        EXPECT_FLOAT_EQ(lines[i].p[1].x, ends[i].x);
        EXPECT_FLOAT_EQ(lines[i].p[1].y, ends[i].y);
        EXPECT_FLOAT_EQ(lines[i].p[1].z, ends[i].z);
    }
}

TEST_F(TmpFXTest, ObjectsThatNeverFinishAreRemovedAllTheSame)
{
    int before = g_tmpFXCount;
    int none, endless;
    cLogCapture log;
    ASSERT_NE(Make("missing.fxg", &none), nullptr);
    cObjTmpFX* e = Make("endless.fxg", &endless);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(g_tmpFXCount, before + 2);
    Frame(0.1f);
    EXPECT_EQ(g_classManager->GetObject(none), nullptr) << "without an effect: at once";
    ASSERT_NE(g_classManager->GetObject(endless), nullptr);
    int frames = 1;
    while (g_classManager->GetObject(endless) && frames < 1000) {
        Frame(0.1f);
        ++frames;
    }
    EXPECT_NEAR(frames * 0.1f, TMPFX_MAX_LIFE, 0.15f);
    EXPECT_EQ(g_tmpFXCount, before);
}

TEST_F(TmpFXTest, CreateFXTwiceReplacesTheFirst)
{
    int id;
    cObjTmpFX* o = Make("hit.fxg", &id);
    ASSERT_NE(o, nullptr);
    o->effect->Update(0.1f);
    o->CreateFX("endless.fxg");
    auto* s = dynamic_cast<cParticleSystem*>(o->effect);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->params.emitDuration, 0.0f);
    EXPECT_FLOAT_EQ(s->position.z, 20);
    EXPECT_EQ(s->LiveCount(), 0);
    o->CreateFX(nullptr);
    EXPECT_EQ(o->effect, s) << "no name changes nothing";
}
