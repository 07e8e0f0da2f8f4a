// The effect base (direction, blend), "ZDFX" prototypes and the effect manager, and the glow,
// ring, flash, exhaust and trail effects against a recording renderer.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "FXFixture.h"
#include "Mesh/FXKinds.h"
#include "Mesh/MeshDummy.h"

namespace {

// Checks the effect classes against what the engine expects of them: the direction and blend state
// of cBaseFX, reading and writing effect records through the file manager and the prototype cache,
// and the geometry each effect hands to the fixture's recording renderer (rec), whose calls are
// filtered by op name with Of. Tests that lean on shared state such as g_gameTime, camera or the
// mounted directory set it inside the test, and tTrailRun resets the game clock when it is built
// and again when it is destroyed. kIdentity is the neutral owner frame, and translation sits in
// its fourth row.
const tMatrix4 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Starts from identity and writes the offset into m[3][0..2], the row the effects read as the
// owner's position; Translation(0, 0, 10) is what puts the exhaust base at z 10 below.
tMatrix4 Translation(float x, float y, float z)
{
    tMatrix4 m = kIdentity;
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

// Each component may differ by up to 1e-5 so the effects' float arithmetic passes; what labels the
// failing check.
void ExpectVec(const tVector3& v, float x, float y, float z, const char* what = "")
{
    EXPECT_NEAR(v.x, x, 1e-5) << what;
    EXPECT_NEAR(v.y, y, 1e-5) << what;
    EXPECT_NEAR(v.z, z, 1e-5) << what;
}

// Takes ownership of the raw cFile from cMeshBytes::Stream, so the stream made in a single
// expression is closed when the temporary dies at the end of that statement.
std::unique_ptr<cFile> Stream(const cMeshBytes& b)
{
    return std::unique_ptr<cFile>(b.Stream());
}

}  // namespace

// The table shows that the stored direction is kept exactly as given, and that the derived rows
// ignore length: (5,0,0) gives the same rows as (1,0,0). The cases (0,0,-1) and (0,0,0) fall back
// to the rows of (0,0,1).
TEST(FXBase, SetDirBuildsTheOrientationTable)
{
    // rows lists the 3x3 orientation row by row, and index i maps to orient.m[i / 3][i % 3].
    struct {
        tVector3 d;
        float rows[9];
    } cases[] = {
        {{1, 0, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
        {{0, 1, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
        {{0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, -1}},
        {{0, 0, -1}, {1, 0, 0, 0, 1, 0, 0, 0, -1}},
        {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, -1}},
        {{5, 0, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        cBaseFX fx;
        fx.SetDir(c.d);
        ExpectVec(fx.direction, c.d.x, c.d.y, c.d.z, "stored unchanged");
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(fx.orient.m[i / 3][i % 3], c.rows[i], 1e-6) << c.d.x << "," << c.d.y << "," << c.d.z << " @" << i;
    }
}

// BlendOut while off, BlendIn while on and a blend time of 0 leave the flags alone. A running
// blend moves blendLevel by dt divided by the blend time.
TEST(FXBase, BlendStatesFollowTheirTable)
{
    cBaseFX fx;
    EXPECT_EQ(fx.flags, 0u);
    fx.BlendOut(1.0f);
    EXPECT_EQ(fx.flags, 0u) << "blending out while off";
    fx.flags = FX_ON;
    fx.BlendIn(1.0f);
    EXPECT_EQ(fx.flags, (uint32_t)FX_ON) << "blending in while on";
    fx.BlendOut(0.0f);
    EXPECT_EQ(fx.flags, (uint32_t)FX_ON) << "a time of 0";

    // From FX_ON a one-second fade-out starts. Two updates of 0.25 take the level from 1 to 0.5.
    fx.BlendOut(1.0f);
    EXPECT_EQ(fx.flags, (uint32_t)FX_BLEND_OUT);
    fx.Update(0.25f);
    fx.Update(0.25f);
    EXPECT_FLOAT_EQ(fx.blendLevel, 0.5f);
    // Reversing the blend keeps the level it reached and only flips the state.
    fx.BlendIn(1.0f);
    EXPECT_EQ(fx.flags, (uint32_t)FX_BLEND_IN);
    EXPECT_FLOAT_EQ(fx.blendLevel, 0.5f) << "a reversed blend goes on from the level it reached";
    fx.Update(0.25f);
    EXPECT_FLOAT_EQ(fx.blendLevel, 0.75f);
    // 0.75 + 0.5 / 1 passes 1, so the level clamps at 1 and the state returns to FX_ON.
    fx.Update(0.5f);
    EXPECT_EQ(fx.flags, (uint32_t)FX_ON);
    EXPECT_FLOAT_EQ(fx.blendLevel, 1.0f);

    // An update of 3 s against a 2 s blend finishes it at once: the flags clear to 0 and the level
    // clamps at 0.
    fx.BlendOut(2.0f);
    fx.Update(3.0f);
    EXPECT_EQ(fx.flags, 0u);
    EXPECT_FLOAT_EQ(fx.blendLevel, 0.0f);
}

// --- "ZDFX" files --------------------------------------------------------------------------

TEST_F(FXFixture, AParticleSystemSavesAndLoadsBack)
{
    // Writes a particle system into a temporary mount, then reads it back two ways: as a
    // prototype, which keeps the raw data block with its name, type and shader, and as a full
    // cParticleSystem.
    MountTemp("zdfx");
    cParticleSystem s;
    s.params = Block(40, 1.5f);
    s.params.accel = {0, -9.8f, 0};
    s.params.spread = 30;
    // The two finished bits are set here so the test can show that Save strips them.
    s.params.state = PS_BURST | PS_FINISHED | PS_EMIT_OVER;
    s.params.emitDuration = 2.5f;
    s.params.startColour[1] = 200;
    s.keys = {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}};
    s.keyFlag = 0;
    s.shader = shaders->GetShaderID("Smoke");
    s.type = 2;
    ASSERT_EQ(s.Save((dir + "\\boom.fxg").c_str()), 1);
    // Save clears the finished bits in the live params as well as in the file, so state reads
    // PS_BURST as soon as the call returns.
    EXPECT_EQ(s.params.state, (uint32_t)PS_BURST) << "the finished bits are not stored";
    Remount();

    cFXPrototype p;
    ASSERT_EQ(p.Load("boom.fxg"), 1);
    EXPECT_STREQ(p.name, "\\boom") << "the name from the last backslash to the first dot";
    EXPECT_EQ(p.type, 2);
    // 84 is the particle system's GetDownDim, checked in DownLoadRefusesShortRecords. The two
    // keyframes of four floats each add 2 x 16 = 32 bytes.
    EXPECT_EQ(p.dataSize, 84 + 32);
    EXPECT_EQ(p.shader, s.shader);
    tPSParams read;
    // The prototype keeps the parameter block undecoded, so ReadPSParams unpacks it to check the
    // fields.
    ReadPSParams(p.data, read);
    EXPECT_EQ(read.rate, 40);
    EXPECT_EQ(read.keyCount, 2);
    EXPECT_EQ(read.startColour[1], 200);

    cParticleSystem back;
    std::unique_ptr<cFile> f(g_fileManager->Open("boom.fxg"));
    ASSERT_EQ(back.Load(*f), 1);
    EXPECT_EQ(back.type, 2);
    EXPECT_EQ(back.shader, s.shader);
    EXPECT_EQ(back.params.state, (uint32_t)PS_BURST);
    EXPECT_FLOAT_EQ(back.params.accel.y, -9.8f);
    EXPECT_FLOAT_EQ(back.params.emitDuration, 2.5f);
    ASSERT_EQ(back.KeyCount(), 2);
    EXPECT_FLOAT_EQ(back.keys[1].ua, 0.5f);
    EXPECT_EQ(back.keyFlag, 0);
}

// Starts from one good record named "ab" and damages one field per case. Both cFXPrototype::Load
// and cParticleSystem::Load must return 0 for every damaged variant.
TEST_F(FXFixture, TheReaderRefusesBrokenRecords)
{
    const cMeshBytes good = ZdfxBytes("ab", 1, Block(5, 1), 1, "Smoke");
    // Offsets of the name "ab": n at 8, type at 15, m at 16, the block at 20, the shader block at 120.
    auto patch = [&](size_t at, int32_t v) {
        cMeshBytes b = good;
        memcpy(&b.bytes[at], &v, 4);
        return b;
    };
    // Among the limits tested: name lengths of 0, 161 or a negative value fail; a data length of
    // 83 or one past the file fails; a keyframe count at block offset 76 must fit in the data; and
    // the shader name must fit in the file and end where the file ends.
    struct {
        const char* what;
        cMeshBytes bytes;
    } cases[] = {
        {"magic", patch(0, 0x58464458)},
        {"name length 0", patch(8, 0)},
        {"name length 161", patch(8, 161)},
        {"name length negative", patch(8, -3)},
        {"data shorter than the block", patch(16, 83)},
        {"data beyond the file", patch(16, 100000)},
        {"keyframes beyond the data", patch(20 + 76, 2)},
        {"negative keyframes", patch(20 + 76, -1)},
        {"negative shader length", patch(120, -1)},
        {"shader length beyond the file", patch(120, 7)},
        {"shader name without its end", [&] {
             // Overwrites the last byte of the file, the one the case name treats as the end of
             // the shader name.
             cMeshBytes b = good;
             b.bytes.back() = 'x';
             return b;
         }()},
    };
    // One capture covers every case, so the check after the loops finds the message logged for a
    // name length of 161.
    cLogCapture log;
    for (const auto& c : cases) {
        cFXPrototype p;
        EXPECT_EQ(p.Load(*Stream(c.bytes)), 0) << c.what;
        cParticleSystem s;
        EXPECT_EQ(s.Load(*Stream(c.bytes)), 0) << c.what;
    }
    // Every cut of a good file ends early somewhere.
    for (size_t cut = 0; cut < good.bytes.size(); ++cut) {
        // b holds only the first cut bytes, from an empty stream up to one byte short of the whole
        // file. ASSERT stops at the first prefix that loads.
        cMeshBytes b;
        b.Raw(good.bytes.data(), cut);
        cFXPrototype p;
        ASSERT_EQ(p.Load(*Stream(b)), 0) << cut;
    }
    cFXPrototype p;
    // The untouched record still loads, which shows the failures above come from the patches
    // alone.
    EXPECT_EQ(p.Load(*Stream(good)), 1);
    EXPECT_NE(log.DebugText().find("Bad FX name length: 161"), std::string::npos);

    // A newer version only warns.
    cLogCapture warn;
    cFXPrototype v2;
    // The sixth ZdfxBytes argument is the version. A version newer than current loads, returns 1
    // and only logs a warning.
    EXPECT_EQ(v2.Load(*Stream(ZdfxBytes("ab", 1, Block(5, 1), 0, "", 2))), 1);
    EXPECT_NE(warn.DebugText().find("WARNING: FX version obsolete: 2 current 1"), std::string::npos);
    EXPECT_EQ(v2.shader, 0) << "an empty shader block binds shader 0";
}

TEST_F(FXFixture, PrototypesLoadOnceByTheRequestedName)
{
    // The record is stored under the name "\\smoke" but requested by file name. The cache must
    // still match, so the second CreateFX does not load again.
    MountTemp("fxcache");
    // Stored as "\\smoke", asked for with folder and extension.
    WriteBytes(dir + "/smoke.fxg", ZdfxBytes("\\smoke", 1, Block(5, 1), 0, "Smoke"));
    Remount();
    std::unique_ptr<cBaseFX> a(g_fxManager->CreateFX("smoke.fxg"));
    std::unique_ptr<cBaseFX> b(g_fxManager->CreateFX("smoke.fxg"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g_fxManager->Count(), 1) << "the second request is served from the cache";
    // LoadFX answers 0 both here, with the prototype cached, and after ReleaseAll, when it loads
    // the file again.
    EXPECT_EQ(g_fxManager->LoadFX("smoke.fxg"), 0);
    EXPECT_EQ(a->shader, shaders->GetShaderID("Smoke"));
    EXPECT_NE(dynamic_cast<cParticleSystem*>(a.get()), nullptr);

    // Types outside 1..3 make nothing, silently; a missing file is reported twice.
    WriteBytes(dir + "/zero.fxg", ZdfxBytes("zero", 0, Block(5, 1), 0, ""));
    WriteBytes(dir + "/four.fxg", ZdfxBytes("four", 4, Block(5, 1), 0, ""));
    WriteBytes(dir + "/model.fxg", ZdfxBytes("model", 3, Block(5, 1), 0, ""));
    Remount();
    cLogCapture log;
    // Type 1 makes a cParticleSystem and type 3 a cPSystemModel. Types 0 and 4 return nullptr and
    // leave no "[FX]" line in the log.
    EXPECT_EQ(g_fxManager->CreateFX("zero.fxg"), nullptr);
    EXPECT_EQ(g_fxManager->CreateFX("four.fxg"), nullptr);
    EXPECT_EQ(log.DebugText().find("[FX]"), std::string::npos);
    std::unique_ptr<cBaseFX> m(g_fxManager->CreateFX("model.fxg"));
    EXPECT_NE(dynamic_cast<cPSystemModel*>(m.get()), nullptr);
    // A missing file logs twice, once from the load and once from the prototype lookup.
    EXPECT_EQ(g_fxManager->CreateFX("missing.fxg"), nullptr);
    EXPECT_NE(log.DebugText().find("[FX]: Unable to load FX: missing.fxg\n"), std::string::npos);
    EXPECT_NE(log.DebugText().find("[FX]: FX prototype not found: missing.fxg\n"), std::string::npos);

    // ReleaseAll empties the prototype cache, so Count drops to 0.
    g_fxManager->ReleaseAll();
    EXPECT_EQ(g_fxManager->Count(), 0);
    EXPECT_EQ(g_fxManager->LoadFX("smoke.fxg"), 0) << "loaded again after the release";
}

TEST_F(FXFixture, DownLoadRefusesShortRecords)
{
    struct {
        std::function<cBaseFX*()> make;
        int dim;
    } kinds[] = {
        {[] { return new cFXGlow; }, 8},     {[] { return new cFXRing; }, 8},  {[] { return new cFXFlash; }, 20},
        {[] { return new cFXExhaust; }, 8},  {[] { return new cFXTrail; }, 24}, {[] { return new cParticleSystem; }, 84},
    };
    // 200 zero bytes cover the largest record (84), so only the length passed to DownLoad decides
    // the outcome.
    std::vector<uint8_t> zeros(200, 0);
    for (const auto& k : kinds) {
        std::unique_ptr<cBaseFX> fx(k.make());
        EXPECT_EQ(fx->GetDownDim(), k.dim);
        // One byte short of GetDownDim must be refused for every kind.
        EXPECT_EQ(fx->DownLoad(zeros.data(), k.dim - 1), 0) << k.dim;
    }
    // A glow record: size 3, colour with alpha 0x80, shader "Glow".
    cMeshBytes glow;
    // The glow record holds size, colour, a shader-name length of 5 ("Glow" plus the zero byte
    // added by Raw), then the name.
    glow.F32(3).I32((int32_t)0x80102030).I32(5).Text("Glow").Raw("\0", 1);
    cFXGlow g;
    ASSERT_EQ(g.DownLoad(glow.bytes.data(), (int)glow.Size()), 1);
    EXPECT_FLOAT_EQ(g.size, 3);
    // Alpha 0x80 is below 0xFF, so DownLoad sets FX_DIRECTIONAL and stores the colour with alpha
    // 0xFF: 0x80102030 becomes 0xFF102030.
    EXPECT_EQ(g.colour, 0xFF102030u) << "alpha below 0xFF makes the glow directional";
    EXPECT_TRUE(g.flags & FX_DIRECTIONAL);
    EXPECT_EQ(g.shader, shaders->GetShaderID("Glow"));
    cFXGlow cut;
    // Eight bytes hold only size and colour. The call fails, but the fields already read keep
    // their new values.
    EXPECT_EQ(cut.DownLoad(glow.bytes.data(), 8), 0) << "the shader block is missing";
    EXPECT_FLOAT_EQ(cut.size, 3) << "what was read stays";

    cMeshBytes trail;
    // Six 4-byte fields make the 24-byte record. The test reads the first as zOffset, the third as
    // colour and the last as life.
    trail.F32(0.5f).F32(2).I32(0x00FF8000).F32(0).F32(1).F32(3);
    cFXTrail t;
    ASSERT_EQ(t.DownLoad(trail.bytes.data(), 24), 1);
    EXPECT_FLOAT_EQ(t.zOffset, 0.5f);
    EXPECT_FLOAT_EQ(t.life, 3);
    EXPECT_EQ(t.colour, 0x00FF8000u);
    // The trail record carries no shader name, yet DownLoad binds the shader named "Trail".
    EXPECT_EQ(t.shader, shaders->GetShaderID("Trail"));
}

// Every writer must return 0 for a null path, a folder that does not exist, and /dev/full, where
// the open succeeds and the writes fail. Only the message for the missing folder is checked in the
// log.
TEST_F(FXFixture, WritersReportEveryFailure)
{
    MountTemp("fxwrite");
    cFXGlow glow;
    glow.size = 2;
    glow.colour = 0xFF00FF00;
    glow.shader = shaders->GetShaderID("Glow");
    cFXFlash flash;
    flash.maxSize = 4;
    flash.fadeTime = 0.25f;
    cFXExhaust exhaust;
    exhaust.width = 1;
    cFXTrail trail;
    trail.life = 7;
    cParticleSystem ps;
    cBaseFX* all[] = {&glow, &flash, &exhaust, &trail, &ps};
    cLogCapture log;
    for (cBaseFX* fx : all) {
        EXPECT_EQ(fx->Save(nullptr), 0);
        EXPECT_EQ(fx->Save((dir + "/no/such/folder/x.fx").c_str()), 0);
        // The device takes the open but no data: the failure shows at the latest when closing.
        EXPECT_EQ(fx->Save("/dev/full"), 0);
    }
    EXPECT_NE(log.DebugText().find("[FX]: Unable to open fx output file (" + dir + "/no/such/folder/x.fx)!"),
              std::string::npos);

    // What was written reads back.
    ASSERT_EQ(glow.Save((dir + "/glow.fx").c_str()), 1);
    ASSERT_EQ(flash.Save((dir + "/flash.fx").c_str()), 1);
    ASSERT_EQ(trail.Save((dir + "/trail.fx").c_str()), 1);
    Remount();
    // The qualified call reaches the base class's Load that takes a file name.
    cFXGlow g;
    ASSERT_EQ(g.cBaseFX::Load("glow.fx"), 1);
    EXPECT_FLOAT_EQ(g.size, 2);
    EXPECT_EQ(g.shader, glow.shader);
    // The saved colour 0xFF00FF00 already has alpha 0xFF, so the reloaded glow is not directional.
    EXPECT_FALSE(g.flags & FX_DIRECTIONAL);
    cFXFlash f;
    ASSERT_EQ(f.cBaseFX::Load("flash.fx"), 1);
    EXPECT_FLOAT_EQ(f.maxSize, 4);
    EXPECT_FLOAT_EQ(f.fadeTime, 0.25f);
    EXPECT_EQ(f.shader, 0) << "no shader is saved as length 0, which binds shader 0";
    cFXTrail t;
    ASSERT_EQ(t.cBaseFX::Load("trail.fx"), 1);
    EXPECT_FLOAT_EQ(t.life, 7);
}

// --- glow, ring, flash ---------------------------------------------------------------------

TEST_F(FXFixture, GlowAndRingQuadsAndTextureCoordinates)
{
    // Size 2 at z 5 gives screen-axis corners at x ±4 and y ±2, with R = 2 and U = 4 as the
    // comment further on states. The shader is bound before any triangle.
    cFXGlow glow;
    glow.size = 2;
    glow.position = {0, 0, 5};
    glow.shader = 1;
    glow.Draw();
    auto tris = rec->Of("tri");
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(rec->calls[0].op, "shader");
    EXPECT_EQ(rec->calls[0].id, 1);
    // Screen axes: R = s * camera up, U = 2s * camera right.
    ExpectVec(tris[0].p[0], 4, -2, 5);
    ExpectVec(tris[0].p[1], 4, 2, 5);
    ExpectVec(tris[0].p[2], -4, 2, 5);
    ExpectVec(tris[1].p[2], -4, -2, 5);
    // The glow uses the upper half of v (0 to 0.5). The first triangle takes table corners 0, 1
    // and 2, and the second ends at corner 3.
    const float uv[4][2] = {{0, 0}, {0, 0.5f}, {1, 0.5f}, {1, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(tris[0].uv[i].x, uv[i][0]);
        EXPECT_FLOAT_EQ(tris[0].uv[i].y, uv[i][1]);
    }
    EXPECT_FLOAT_EQ(tris[1].uv[2].x, uv[3][0]);
    EXPECT_EQ(tris[0].colour, 0xFFFFFFFFu);

    // Billboard axes, half way through a blend-in: the size halves.
    rec->calls.clear();
    // With the flags set to FX_BLEND_IN alone the quad switches to billboard axes. blendLevel 0.5
    // halves size 2 to 1, which puts corner 0 at x -1.
    glow.flags = FX_BLEND_IN;
    glow.blendLevel = 0.5f;
    glow.blendTime = 1.0f;
    glow.Draw();
    ExpectVec(rec->Of("tri")[0].p[0], -1, 2, 5);

    // The ring lies in the frame's XY plane, does not scale by the blend, and uses the top half
    // of its texture with the flag.
    for (uint32_t top : {0u, (uint32_t)FX_RING_TOP}) {
        rec->calls.clear();
        cFXRing ring;
        ring.size = 1;
        ring.flags = FX_BLEND_OUT | top;
        ring.blendLevel = 0.25f;
        ring.blendTime = 1;
        ring.Draw();
        auto r = rec->Of("tri");
        ASSERT_EQ(r.size(), 2u);
        // Size 1 puts the ring's corners at ±2 in x and y, even though blendLevel is 0.25 and the
        // ring is blending out.
        ExpectVec(r[0].p[0], -2, 2, 0);
        ExpectVec(r[0].p[2], 2, -2, 0);
        // FX_RING_TOP ends v at 0.5 instead of 1.
        EXPECT_FLOAT_EQ(r[0].uv[1].y, top ? 0.5f : 1.0f);
        EXPECT_FLOAT_EQ(r[0].uv[2].x, 1.0f);
    }

    // Off: the glow and the ring draw nothing, the flash draws.
    rec->calls.clear();
    glow.flags = 0;
    glow.Draw();
    cFXRing ring;
    ring.flags = 0;
    ring.Draw();
    EXPECT_TRUE(rec->Of("tri").empty());
    // Unlike the glow and the ring, the flash draws with flags 0, and its triangles carry its own
    // colour.
    cFXFlash flash;
    flash.flags = 0;
    flash.size = 1;
    flash.colour = 0xFF123456;
    flash.Draw();
    auto f = rec->Of("tri");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].colour, 0xFF123456u) << "the flash draws in its own colour";
    EXPECT_FLOAT_EQ(f[0].uv[1].x, 1.0f);
    EXPECT_FLOAT_EQ(f[0].uv[1].y, 0.0f);
}

TEST_F(FXFixture, DirectionalEffectsShowOnlyToTheirSide)
{
    // The camera at the origin looks at the effect 5 units ahead.
    const tMatrix4 turned = {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 10, 1}}};
    // The scales are multiples of size. In the table the flash follows how squarely the effect
    // faces the camera (-1 head on, 0 edge-on, -0.1 for the short vector), while the glow stays at
    // 0.2 in the weaker cases, and facing away draws neither.
    struct {
        const tMatrix4* owner;
        tVector3 dir;
        float glowScale;  // of the size; NAN: not drawn
        float flashScale;
    } cases[] = {
        {&kIdentity, {0, 0, 1}, NAN, NAN},         // facing away
        {&kIdentity, {0, 0, -1}, -1, -1},          // facing the camera
        {&kIdentity, {1, 0, 0}, -0.2f, 0},          // edge-on
        {&kIdentity, {0, 0, -0.1f}, -0.2f, -0.1f},  // the glow's limit
        {&turned, {0, 0, 1}, -1, -1},              // the owner turned about y
        {nullptr, {0, 0, -1}, -1, -1},             // no owner: the world frame
    };
    for (const auto& c : cases) {
        for (int flash = 0; flash < 2; ++flash) {
            // cFXFlash is held through a cFXGlow pointer, so both kinds run through the same
            // checks.
            std::unique_ptr<cFXGlow> fx(flash ? new cFXFlash : new cFXGlow);
            fx->size = 2;
            fx->flags = FX_ON | FX_DIRECTIONAL;
            fx->position = {0, 0, 5};
            fx->direction = c.dir;
            fx->owner = c.owner;
            rec->calls.clear();
            fx->Draw();
            float expect = flash ? c.flashScale : c.glowScale;
            auto tris = rec->Of("tri");
            if (std::isnan(expect)) {
                EXPECT_TRUE(tris.empty()) << flash;
                continue;
            }
            ASSERT_EQ(tris.size(), 2u);
            // Corner A = P - R + U with R along the billboard right.
            float s = -(tris[0].p[0].x - 0);
            EXPECT_NEAR(s, 2 * expect, 1e-5) << "flash " << flash << " dir " << c.dir.x << "," << c.dir.z;
        }
    }
}

TEST_F(FXFixture, FlashPhasesAndTheirSizes)
{
    cMeshBytes rec20;
    // The record holds maxSize 4, colour, a shader length of 0, then the on, off and ramp times
    // (0.25, 1.0 and 0.125) named in the comment below.
    rec20.F32(4).I32((int32_t)0xFFFFFFFF).I32(0).F32(0.25f).F32(1.0f).F32(0.125f);
    cFXFlash f;
    ASSERT_EQ(f.DownLoad(rec20.bytes.data(), (int)rec20.Size()), 1);
    EXPECT_FLOAT_EQ(f.maxSize, 4);
    // dt 1/16: off until the phase time passes 1.0, rising over 0.125, on for 0.25, falling.
    std::vector<std::pair<int, float>> seen;
    // At 0.0625 a step, the ramp changes size by 4 x 0.0625 / 0.125 = 2 a frame. Frames 16 to 18
    // rise through 0, 2 and 4, four frames hold at 4, and frames 24 to 26 fall through 4, 2 and 0
    // before phase 0 returns.
    for (int i = 0; i < 28; ++i) {
        f.Update(0.0625f);
        seen.push_back({f.phase, f.size});
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(seen[i], std::make_pair(0, 0.0f)) << i;
    EXPECT_EQ(seen[16], std::make_pair(1, 0.0f)) << "the frame that ends a phase shows its last size";
    EXPECT_EQ(seen[17], std::make_pair(1, 2.0f));
    EXPECT_EQ(seen[18], std::make_pair(1, 4.0f));
    EXPECT_EQ(seen[19], std::make_pair(2, 4.0f)) << "never above the maximum";
    for (int i = 20; i < 24; ++i)
        EXPECT_EQ(seen[i], std::make_pair(2, 4.0f)) << i;
    EXPECT_EQ(seen[24], std::make_pair(3, 4.0f));
    EXPECT_EQ(seen[25], std::make_pair(3, 2.0f));
    EXPECT_EQ(seen[26], std::make_pair(3, 0.0f));
    EXPECT_EQ(seen[27], std::make_pair(0, 0.0f)) << "never below 0";
}

TEST_F(FXFixture, CreateFXGlowMakesGlowsAndRings)
{
    // A null shader name returns nullptr.
    EXPECT_EQ(CreateFXGlow(1, 0xFFFFFFFF, nullptr, 0), nullptr);
    // The last argument 1 makes a cFXRing. Alpha 0x40 below 0xFF makes it directional and raises
    // the stored alpha to 0xFF.
    std::unique_ptr<cFXGlow> g(CreateFXGlow(1.5f, 0x40FF0000, "Glow", 1));
    ASSERT_NE(dynamic_cast<cFXRing*>(g.get()), nullptr);
    EXPECT_EQ(g->colour, 0xFFFF0000u);
    EXPECT_EQ(g->flags, (uint32_t)(FX_ON | FX_SCREEN_AXES | FX_DIRECTIONAL));
    EXPECT_EQ(g->shader, shaders->GetShaderID("Glow"));
    std::unique_ptr<cFXGlow> unknown(CreateFXGlow(1, 0xFFFFFFFF, "Nope", 0));
    // An unknown shader name binds shader 0 instead of failing, and argument 0 makes a plain glow.
    EXPECT_EQ(unknown->shader, 0);
    EXPECT_EQ(dynamic_cast<cFXRing*>(unknown.get()), nullptr);
    // Directional without an owner draws in the world frame instead of failing.
    g->position = {0, 0, 5};
    g->direction = {0, 0, -1};
    g->Draw();
    EXPECT_EQ(rec->Of("tri").size(), 2u);
}

// --- exhaust and trail ---------------------------------------------------------------------

TEST_F(FXFixture, ExhaustStripAndItsRetries)
{
    const tMatrix4 owner = Translation(0, 0, 10);
    // The camera looks down -y, so the exhaust is seen from the side and its strip lies flat in x.
    camera.direction = {0, -1, 0};
    cFXExhaust e;
    e.width = 0.5f;
    e.length = 2;
    e.direction = {0, 0, 1};
    e.shader = 2;
    e.owner = &owner;
    e.Draw();
    auto pairs = rec->Of("pair");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(rec->calls[0].op, "lshader");
    // Base at z 10, tip at 12; the side is (B - T) x the camera's direction.
    ExpectVec(pairs[0].p[0], -0.5f, 0, 10);
    ExpectVec(pairs[0].p[1], 0.5f, 0, 10);
    ExpectVec(pairs[1].p[0], -0.5f, 0, 12);
    EXPECT_FLOAT_EQ(pairs[0].uv[0].y, 1);
    EXPECT_FLOAT_EQ(pairs[0].uv[1].y, 0.5f);
    EXPECT_FLOAT_EQ(pairs[1].uv[0].x, 1);
    // Each pair answer is the index of that pair's first vertex. With the base at 0 and the tip at
    // 2, the quad runs 0, 1, 3, 2.
    auto quads = rec->Of("index");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_TRUE(quads[0].l);
    const int q[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(quads[0].q[i], q[i]);

    // A full batch answers -1 for a pair, or refuses the quad: the strip is added again whole.
    struct {
        std::deque<int> pairs, quads;
        std::vector<std::string> expect;  // b base, t tip, q quad, x refused quad
    } cases[] = {
        {{-1}, {}, {"b", "b", "t", "q"}},
        {{0, -1}, {}, {"b", "t", "b", "t", "q"}},
        {{}, {0}, {"b", "t", "x", "b", "t", "q"}},
    };
    // A pairAnswers value of -1 refuses a pair, and a quadAnswers value of 0 refuses the quad.
    // After any refusal Draw re-adds base, tip and quad from the start, so the strip is never left
    // half-added.
    for (auto& c : cases) {
        rec->calls.clear();
        rec->next = 0;
        rec->pairAnswers = c.pairs;
        rec->quadAnswers = c.quads;
        e.Draw();
        std::vector<std::string> got;
        int lastTip = -1;
        for (const auto& call : rec->calls) {
            if (call.op == "pair") {
                got.push_back(call.uv[0].x == 0 ? "b" : "t");
                if (call.uv[0].x == 1 && call.id >= 0)
                    lastTip = call.id;
            } else if (call.op == "index") {
                got.push_back(call.id ? "q" : "x");
            }
        }
        EXPECT_EQ(got, c.expect);
        auto last = rec->Of("index").back();
        // The quad starts two indices before the last accepted tip and ends at it, so it always
        // joins the pairs added in the final attempt.
        EXPECT_EQ(last.q[0], lastTip - 2) << "the quad joins the pairs last added";
        EXPECT_EQ(last.q[3], lastTip);
    }

    // Length 0: no area, the side falls back to the billboard right; no owner: world frame.
    rec->calls.clear();
    e.length = 0;
    e.owner = nullptr;
    e.Draw();
    // With length 0, B - T is zero, so the side falls back to the billboard right. Without an
    // owner, the base sits at the world origin.
    ExpectVec(rec->Of("pair")[0].p[0], 0.5f, 0, 0);
    // Off: nothing.
    rec->calls.clear();
    e.flags = 0;
    e.Draw();
    // While off, Draw makes no renderer call at all, not even the shader bind.
    EXPECT_TRUE(rec->calls.empty());
}

namespace {

// A trail at the owner's origin, moved by the owner's translation, on the game clock.
struct tTrailRun {
    cFXTrail trail;
    tMatrix4 owner = kIdentity;
    float dt = 0.05f;
    tTrailRun()
    {
        // The trail reads the owner matrix through this pointer, so changing owner in To moves the
        // emitter.
        trail.owner = &owner;
        trail.width = 1;
        g_gameTime = 0;
    }
    // Resets the global clock so later tests do not inherit this run's time.
    ~tTrailRun() { g_gameTime = 0; }
    void To(float x, float y, float z)
    {
        owner.m[3][0] = x, owner.m[3][1] = y, owner.m[3][2] = z;
        // The clock advances before Update, so each update sees the time of the step it handles.
        g_gameTime += dt;
        trail.Update(dt);
    }
};

}  // namespace

TEST_F(FXFixture, TrailTimelineDragsThenStartsSamples)
{
    tTrailRun r;
    // 20 units a second along z: the newest sample is dragged until 4 units (2 x life x 1).
    std::vector<int> counts;
    for (int i = 0; i < 7; ++i) {
        r.To(0, 0, 10 + (float)i);
        counts.push_back(r.trail.Count());
    }
    // Moving 1 unit per 0.05 s, the first update records no sample, the next two start samples,
    // the newest is then dragged for four updates, and the seventh starts a third.
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 2, 2, 2, 3}));
    EXPECT_FLOAT_EQ(r.trail.Sample(1).position.z, 15);
    EXPECT_FLOAT_EQ(r.trail.Sample(1).u, 0.8f);
    // The newest sample lies 1 unit past Sample(1), so its u is 0.8 - 0.2 = 0.6.
    EXPECT_FLOAT_EQ(r.trail.Newest().u, 0.6f);
    ExpectVec(r.trail.Sample(1).direction, 0, 0, 1);
    // A right-angle turn starts a sample at once.
    r.To(1, 0, 16);
    EXPECT_EQ(r.trail.Count(), 4);

    // u steps by -0.2 a unit and wraps below 0 to 1 minus the value.
    struct {
        float u, dist, expect;
    } steps[] = {{0.1f, 0.5f, 0.0f}, {0.1f, 1.0f, 1.1f}, {0.9f, 1.0f, 0.7f}};
    // Traced: 0.1 - 0.5 x 0.2 = 0.0 does not wrap. 0.1 - 0.2 = -0.1 wraps to 1 - (-0.1) = 1.1. 0.9
    // - 0.2 = 0.7 needs no wrap.
    for (const auto& s : steps) {
        tTrailRun t;
        t.To(0, 0, 10);
        t.To(0, 0, 11);
        t.To(0, 0, 12);
        ASSERT_EQ(t.trail.Count(), 2);
        t.trail.Newest().u = s.u;
        t.To(s.dist, 0, 12);  // at right angles: a new sample whatever the distance
        ASSERT_EQ(t.trail.Count(), 3);
        EXPECT_NEAR(t.trail.Newest().u, s.expect, 1e-6) << s.u << " " << s.dist;
    }
}

TEST_F(FXFixture, TrailRingAndExpiry)
{
    tTrailRun r;
    r.To(0, 0, 0);
    EXPECT_EQ(r.trail.Count(), 0) << "a stationary emitter never starts a trail";
    r.To(0, 0, 0);
    EXPECT_EQ(r.trail.Count(), 0);

    // A zig-zag starts a sample every update: the ring holds 32, the newest replacing the oldest.
    tTrailRun z;
    // Each update alternates x between 0 and 1, so every move turns and starts a sample. Forty
    // updates into 32 slots keep z 8 to 39.
    for (int i = 0; i < 40; ++i)
        z.To((float)(i % 2), 0, (float)i);
    EXPECT_EQ(z.trail.Count(), 32);
    EXPECT_FLOAT_EQ(z.trail.Newest().position.z, 39);
    EXPECT_FLOAT_EQ(z.trail.Sample(0).position.z, 8);
    // The box starts inverted so AlterAABB can only grow it. The checks read index 2 as the lowest
    // z, 5 as the highest z and 3 as the highest x.
    float box[6] = {1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    z.trail.AlterAABB(box);
    EXPECT_FLOAT_EQ(box[2], 8);
    EXPECT_FLOAT_EQ(box[5], 39);
    EXPECT_FLOAT_EQ(box[3], 1);

    // Stopped, the samples expire one an update once their time has passed.
    g_gameTime += 10;
    // Ten seconds past every sample's time, each update removes only one sample.
    int before = z.trail.Count();
    z.To(1, 0, 39);
    EXPECT_EQ(z.trail.Count(), before - 1);
    z.To(1, 0, 39);
    EXPECT_EQ(z.trail.Count(), before - 2);
}

TEST_F(FXFixture, TrailStripFadesFromNewestToOldest)
{
    tTrailRun r;
    r.trail.colour = 0x11223344;
    // plusV and minusV become the v values of each pair's two sides: 1 and 0.
    r.trail.plusV = 1;
    r.trail.minusV = 0;
    for (int i = 0; i < 8; ++i)
        r.To(0, 0, 10 + (float)i);
    ASSERT_EQ(r.trail.Count(), 3);
    camera.eye = {0, 10, 20};  // above: the side is the direction x the view
    r.trail.Draw();
    auto pairs = rec->Of("pair");
    ASSERT_EQ(pairs.size(), 3u);
    // Alpha runs from 255 on the newest pair down to 0 on the oldest, while the RGB of colour is
    // kept.
    EXPECT_EQ(pairs[0].colour >> 24, 255u) << "newest opaque";
    EXPECT_EQ(pairs[2].colour >> 24, 0u) << "oldest transparent";
    EXPECT_EQ(pairs[0].colour & 0xFFFFFF, 0x223344u);
    EXPECT_FLOAT_EQ(pairs[0].uv[0].y, 1);
    EXPECT_FLOAT_EQ(pairs[0].uv[1].y, 0);
    // Width 1 on each side puts the two vertices of a pair 2 apart.
    EXPECT_NEAR(fabsf(pairs[0].p[0].x - pairs[0].p[1].x), 2, 1e-5) << "the width on each side";
    auto quads = rec->Of("index");
    ASSERT_EQ(quads.size(), 2u);
    // The second quad joins the pairs that start at indices 2 and 4.
    EXPECT_EQ(quads[1].q[0], 2);
    EXPECT_EQ(quads[1].q[3], 4);

    // A refused pair brings the previous pair with it again.
    rec->calls.clear();
    rec->next = 0;
    // The second pair is refused. The retry adds the newest pair again before the rest, which is
    // why there are five pairs in all.
    rec->pairAnswers = {0, -1};
    r.trail.Draw();
    pairs = rec->Of("pair");
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[2].colour, pairs[0].colour) << "the newest pair again, in its colour";
    quads = rec->Of("index");
    EXPECT_EQ(quads[0].q[0], 2);
    EXPECT_EQ(quads[0].q[3], 4);

    // Without an owner the trail lives in the world frame.
    cFXTrail loose;
    loose.width = 1;
    // Without an owner, Update follows position directly, and the count matches the owned run: 0,
    // 1, 2, 2.
    for (int i = 0; i < 4; ++i) {
        loose.position = {0, 0, 10 + (float)i};
        g_gameTime += 0.05f;
        loose.Update(0.05f);
    }
    EXPECT_EQ(loose.Count(), 2);
    EXPECT_FLOAT_EQ(loose.Newest().position.z, 13);

    // Fewer than two samples: nothing.
    rec->calls.clear();
    cFXTrail empty;
    // With fewer than two samples Draw makes no call.
    empty.Draw();
    EXPECT_TRUE(rec->calls.empty());
}
