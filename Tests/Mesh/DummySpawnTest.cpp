// What a model's copies of the dummy kinds put at their points: particle systems, effect lists
// with their blend timeline, entities and looping sounds.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "Core/Timer.h"
#include "Engine/Scripter.h"
#include "FXFixture.h"
#include "Mesh/DummyHooks.h"
#include "Mesh/FXKinds.h"
#include "Mesh/Mesh.h"
#include "Mesh/MeshDummy.h"
#include "Mesh/Model.h"
#include "Script/Runtime/ClassManager.h"
#include "Sound/DummySounds.h"
#include "Sound/SoundManager.h"
#include "World/DummyEntities.h"
#include "World/Entity.h"

namespace {

// Identity frame used as the owner matrix. The tests move it by writing the translation row,
// m[3][0..2], so m[3][2] = 50 puts the owner 50 along z.
const tMatrix4 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Keys given to a dummy, in order.
void Props(cMeshDummy* d, std::initializer_list<std::pair<const char*, const char*>> keys)
{
    // Each pair goes to SetProps in the order given. Order matters: the "_float", "_DWORD" and
    // "_string" keys that follow an "AddFX" become that entry's parameters, and "Autospawn" marks
    // the entry before it.
    for (const auto& k : keys)
        d->SetProps(k.first, k.second);
}

// A mesh whose skeleton holds the given dummies, and models over it.
class cDummyMesh {
public:
    cMesh mesh;
    // The mesh gets a fresh skeleton, and every dummy from Add becomes a bone of it.
    cDummyMesh() { mesh.skeleton = new cMeshSkeleton; }
    template <class T>
    T* Add(int kind, const char* name, tVector3 pos = {0, 0, 0})
    {
        // Make picks the dummy class for the kind. The static_cast holds only when T is the class
        // Make builds for that kind.
        T* d = static_cast<T*>(cMeshDummy::Make(kind));
        d->kind = kind;
        d->SetName(name);
        d->pos = pos;
        // The axes start as the identity frame, so an effect's direction defaults to +z unless a
        // test overrides axisZ.
        d->axisZ = {0, 0, 1};
        d->axisY = {0, 1, 0};
        d->axisX = {1, 0, 0};
        // Bones keep the order of the Add calls, and Bone(model, i) indexes them in that same
        // order.
        mesh.skeleton->AddBone(d);
        return d;
    }
    std::unique_ptr<cModel> Model()
    {
        std::unique_ptr<cModel> m(new cModel);
        m->mesh = &mesh;
        // CloneBones gives the model its own copies of the dummies. The tests find spawned
        // effects, entities and playing sounds only on these copies, never on the mesh's dummies.
        m->CloneBones();
        return m;
    }
};

template <class T>
T* Bone(cModel& m, int i)
{
    // Yields null when bone i is not a T, which the callers' ASSERT_NE catches.
    return dynamic_cast<T*>(m.skeleton->bones->Get(i));
}

// The sound manager as the dummies see it, with a listener to move.
struct tFakeSounds {
    static inline tVector3 listener = {0, 0, 0};
    static inline bool present = true;
    static inline int created = 0, released = 0, nextPlaying = 100;
    static inline std::set<int> playing;
    static inline std::vector<std::pair<int, tVector3>> placed;
    static inline std::vector<int> stopped;
    // A member initialiser runs before the constructor body, so this copy holds the hooks as they
    // were before the fakes replace them.
    tDummySoundHooks saved = g_dummySoundHooks;
    tFakeSounds()
    {
        listener = {0, 0, 0};
        present = true;
        created = released = 0;
        playing.clear();
        placed.clear();
        stopped.clear();
        // Writes the listener position only when a manager is "present" and p is non-null. It
        // answers 1 or 0 to report whether a manager is present.
        g_dummySoundHooks.listener = [](tVector3* p) {
            if (present && p)
                *p = listener;
            return present ? 1 : 0;
        };
        // Every create answers handle 7 and counts the call.
        g_dummySoundHooks.create = [](const char*, float, float) { return ++created, 7; };
        g_dummySoundHooks.release = [](int) { ++released; };
        // Only handle 7 plays. Each play inserts the next id into playing and returns it, so the
        // first play gives 100 and the next 101. Any other handle gets -1.
        g_dummySoundHooks.play = [](int sound) { return sound == 7 ? (playing.insert(nextPlaying), nextPlaying++) : -1; };
        g_dummySoundHooks.playing = [](int p) { return (int)playing.count(p); };
        g_dummySoundHooks.place = [](int p, const tVector3& v) { placed.push_back({p, v}); };
        // Stop removes the id from playing, so the playing hook then reports 0, and it logs the id
        // for the tests to check.
        g_dummySoundHooks.stop = [](int p) {
            playing.erase(p);
            stopped.push_back(p);
        };
    }
    ~tFakeSounds() { g_dummySoundHooks = saved; }
};

}  // namespace

class DummySpawn : public FXFixture {
protected:
    void SetUp() override
    {
        FXFixture::SetUp();
        MountTemp("spawn");
        // "boom": type 2, rate 5, life 1, no keyframes, shader "Smoke". Remount rebuilds the file
        // manager after the file is written, so it can be found by name.
        WriteBytes(dir + "/boom.fxg", ZdfxBytes("boom", 2, Block(5, 1), 0, "Smoke"));
        Remount();
        // Blend timelines and sound checks read g_gameTime, so each test starts from 0.
        g_gameTime = 0;
    }
    void TearDown() override
    {
        g_gameTime = 0;
        FXFixture::TearDown();
    }
};

TEST_F(DummySpawn, EveryKindSpawnsItsEffectsWithTheirParameters)
{
    cDummyMesh dm;
    auto* ps = dm.Add<cMeshPSDummy>(DUMMY_PS, "Smoke", {1, 2, 3});
    ps->axisZ = {1, 0, 0};
    Props(ps, {{"FXName", "boom.fxg"}});
    auto* mfx = dm.Add<cMeshMFXDummy>(DUMMY_MFX, "Lights", {0, 1, 0});
    // Six entries. The glow takes size 2.5, colour word 0x80808080 and shader "Glow". The ring
    // takes colour 0xFFFFFFFF. The flash takes size 3 and offTime 2 but no "_string". The exhaust
    // takes length 4. The trail takes width 0.75 and life 3. The last entry has no "Autospawn".
    Props(mfx, {{"AddFX", "cFXGlow"}, {"Autospawn", ""}, {"_float", "2.5"}, {"_DWORD", "2155905152"},
                {"_string", "Glow"},
                {"AddFX", "cFXRing"}, {"Autospawn", ""}, {"_float", "1"}, {"_DWORD", "4294967295"},
                {"_string", "Glow"},
                {"AddFX", "cFXFlash"}, {"Autospawn", ""}, {"_float", "3"}, {"_DWORD", "4294901760"},
                {"_DWORD", "0"}, {"_float", "0.5"}, {"_float", "2"}, {"_float", "0.25"},
                {"AddFX", "cFXExhaust"}, {"Autospawn", ""}, {"_float", "0.5"}, {"_float", "4"}, {"_DWORD", "0"},
                {"AddFX", "cFXTrail"}, {"Autospawn", ""}, {"_float", "0.1"}, {"_float", "0.75"},
                {"_DWORD", "16711680"}, {"_float", "0"}, {"_float", "1"}, {"_float", "3"},
                {"AddFX", "boom.fxg"}});
    auto model = dm.Model();
    // Two bones: Smoke and Lights.
    ASSERT_EQ(model->skeleton->BoneCount(), 2);

    // The file's type byte 2 decides that the spawned system is a cPSystemAll.
    auto* smoke = dynamic_cast<cPSystemAll*>(Bone<cMeshPSDummy>(*model, 0)->effect);
    ASSERT_NE(smoke, nullptr) << "the prototype's type 2";
    // Position comes from the dummy's pos {1, 2, 3}. Direction comes from axisZ, overridden to {1,
    // 0, 0}.
    EXPECT_FLOAT_EQ(smoke->position.z, 3);
    EXPECT_FLOAT_EQ(smoke->direction.x, 1);
    EXPECT_EQ(smoke->shader, shaders->GetShaderID("Smoke"));
    EXPECT_EQ(ps->effect, nullptr) << "the mesh's own dummy only loads and saves";

    auto* lights = Bone<cMeshMFXDummy>(*model, 1);
    ASSERT_EQ(lights->entries.Count(), 6);
    auto fx = [&](int i) { return lights->entries.Get(i)->effect; };
    auto* glow = dynamic_cast<cFXGlow*>(fx(0));
    ASSERT_NE(glow, nullptr);
    // The class name picks the exact type, so a glow is never a ring.
    EXPECT_EQ(dynamic_cast<cFXRing*>(glow), nullptr);
    EXPECT_FLOAT_EQ(glow->size, 2.5f);
    EXPECT_EQ(glow->colour, 0xFF808080u);
    // The colour word 0x80808080 has alpha 0x80. That alpha is turned into FX_DIRECTIONAL, and the
    // colour is kept opaque as 0xFF808080.
    EXPECT_TRUE(glow->flags & FX_DIRECTIONAL) << "alpha 0x80";
    EXPECT_EQ(glow->shader, shaders->GetShaderID("Glow"));
    EXPECT_FLOAT_EQ(glow->position.y, 1);
    auto* ring = dynamic_cast<cFXRing*>(fx(1));
    ASSERT_NE(ring, nullptr);
    // Colour word 0xFFFFFFFF sets both the ring-top bit and the directional bit.
    EXPECT_EQ(ring->flags & (FX_RING_TOP | FX_DIRECTIONAL), (uint32_t)(FX_RING_TOP | FX_DIRECTIONAL));
    auto* flash = dynamic_cast<cFXFlash*>(fx(2));
    ASSERT_NE(flash, nullptr);
    EXPECT_FLOAT_EQ(flash->maxSize, 3);
    EXPECT_FLOAT_EQ(flash->offTime, 2);
    // The flash entry gives no "_string", so its shader stays 0.
    EXPECT_EQ(flash->shader, 0);
    auto* exhaust = dynamic_cast<cFXExhaust*>(fx(3));
    ASSERT_NE(exhaust, nullptr);
    EXPECT_FLOAT_EQ(exhaust->length, 4);
    auto* trail = dynamic_cast<cFXTrail*>(fx(4));
    ASSERT_NE(trail, nullptr);
    EXPECT_FLOAT_EQ(trail->width, 0.75f);
    EXPECT_FLOAT_EQ(trail->life, 3);
    EXPECT_NE(dynamic_cast<cParticleSystem*>(fx(5)), nullptr) << "an entry without autospawn is a prototype";
    // All six effects point along the dummy's default axisZ, {0, 0, 1}.
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(fx(i)->direction.z, 1) << i;

    // Updates hand every effect the owner matrix and grow the effect box.
    tMatrix4 owner = kIdentity;
    owner.m[3][2] = 50;
    model->owner = &owner;
    g_gameTime = 1;
    model->skeleton->owner = &owner;
    // With rate 5, the first 0.1 s accounts for only half a particle, so none is live yet. The
    // next 0.2 s update brings one in.
    model->skeleton->Update(0.1f, 0.1f);
    EXPECT_EQ(trail->owner, &owner);
    EXPECT_EQ(smoke->LiveCount(), 0) << "the stored block: its emission time left is 0, rate 5 at 0.1";
    model->skeleton->Update(0.2f, 0.2f);
    EXPECT_GT(smoke->LiveCount(), 0);
    // Draw is expected to leave the model's frame in place afterwards, so later dummies still draw
    // relative to the owner at z 50.
    rec->worldMatrix = owner;
    model->skeleton->Draw();
    EXPECT_FALSE(rec->Of("quad4").empty());
    EXPECT_FLOAT_EQ(rec->worldMatrix.m[3][2], 50) << "the model's frame stays for the dummies after";
    auto tris = rec->Of("tri");
    // g_gameTime is 1, which is inside the flash's 2-second off time, yet a triangle is still
    // expected.
    EXPECT_FALSE(tris.empty()) << "the flash draws whatever its phase";
    EXPECT_FALSE(rec->Of("pair").empty()) << "the exhaust";
}

TEST_F(DummySpawn, AFailingEntryStopsTheRest)
{
    cDummyMesh dm;
    auto* mfx = dm.Add<cMeshMFXDummy>(DUMMY_MFX, "Lights");
    // cFXBogus names no effect class. The glow before it spawns, and the bogus entry and every
    // entry after it get none.
    Props(mfx, {{"AddFX", "cFXGlow"}, {"Autospawn", ""}, {"AddFX", "cFXBogus"}, {"Autospawn", ""},
                {"AddFX", "cFXRing"}, {"Autospawn", ""}});
    auto* ps = dm.Add<cMeshPSDummy>(DUMMY_PS, "None");
    Props(ps, {{"FXName", "missing.fxg"}});
    // The capture must exist before Model(), because spawning and its log lines happen inside
    // CloneBones.
    cLogCapture log;
    auto model = dm.Model();
    auto* lights = Bone<cMeshMFXDummy>(*model, 0);
    EXPECT_NE(lights->entries.Get(0)->effect, nullptr);
    EXPECT_EQ(lights->entries.Get(1)->effect, nullptr);
    EXPECT_EQ(lights->entries.Get(2)->effect, nullptr) << "entries after the failure get none";
    EXPECT_NE(log.DebugText().find("[MODELS]: cMeshMFXDummy cannot create FX: cFXBogus\n"), std::string::npos);
    EXPECT_NE(log.DebugText().find("[MODELS]: cMeshPSDummy cannot create FX: missing.fxg\n"), std::string::npos);
    EXPECT_EQ(Bone<cMeshPSDummy>(*model, 1)->effect, nullptr);
    // A model without effects still updates and draws.
    model->skeleton->Update(0.1f, 0.1f);
    model->skeleton->Draw();
}

TEST_F(DummySpawn, EffectListBlendTimeline)
{
    cDummyMesh dm;
    auto* mfx = dm.Add<cMeshMFXDummy>(DUMMY_MFX, "Lights");
    // Gate value 2 with a 0.5 s blend time. The glow entry's parameters are size 1, colour
    // 0xFFFFFFFF and a zero word.
    Props(mfx, {{"AddFXFlag", "2"}, {"BlendTime", "0.5"}, {"AddFX", "cFXGlow"}, {"Autospawn", ""}, {"_float", "1"},
                {"_DWORD", "4294967295"}, {"_DWORD", "0"}});
    auto model = dm.Model();
    auto* d = Bone<cMeshMFXDummy>(*model, 0);
    cBaseFX* glow = d->entries.Get(0)->effect;
    ASSERT_NE(glow, nullptr);
    auto update = [&](float t) {
        g_gameTime = t;
        model->skeleton->Update(0.1f, 0.1f);
    };
    auto drawn = [&] {
        rec->calls.clear();
        model->skeleton->Draw();
        return !rec->Of("tri").empty();
    };

    model->fxFlags = 2;
    update(9.9f);
    // A state of -1 means fully on, and -2 means off. A positive state is the game time at which a
    // blend-out ends.
    EXPECT_FLOAT_EQ(d->state, -1.0f);
    EXPECT_EQ(glow->flags & FX_BLEND_BITS, (uint32_t)FX_ON) << "already on: BlendIn changes nothing";

    model->fxFlags = 0;  // the gate closes at 10
    update(10.0f);
    // The gate closes at 10, so the state becomes 10 + 0.5 = 10.5 and the glow switches to
    // blending out.
    EXPECT_FLOAT_EQ(d->state, 10.5f);
    EXPECT_EQ(glow->flags & FX_BLEND_BITS, (uint32_t)FX_BLEND_OUT);
    float level = glow->blendLevel;
    update(10.4f);
    EXPECT_LT(glow->blendLevel, level) << "still updated while blending out";
    EXPECT_TRUE(drawn());
    update(10.5f);
    // At 10.5 the blend-out time is reached and the state becomes off. From then on the glow is
    // neither drawn nor updated.
    EXPECT_FLOAT_EQ(d->state, -2.0f);
    EXPECT_FALSE(drawn()) << "off";
    level = glow->blendLevel;
    update(11.0f);
    EXPECT_FLOAT_EQ(glow->blendLevel, level) << "off: not updated";

    model->fxFlags = 2;  // the gate opens again
    update(12.0f);
    EXPECT_FLOAT_EQ(d->state, -1.0f);
    // Blending in from the level the blend-out left (0.8), which is above the blend time.
    EXPECT_EQ(glow->flags & FX_BLEND_BITS, (uint32_t)FX_ON);
    EXPECT_FLOAT_EQ(glow->blendLevel, 0.5f);
    EXPECT_TRUE(drawn());

    // A gate that opens while blending out blends in again at once.
    model->fxFlags = 0;
    update(13.0f);
    // The blend-out ends at 13.5, but the gate reopens before that, at 13.2.
    EXPECT_FLOAT_EQ(d->state, 13.5f);
    model->fxFlags = 2;
    EXPECT_EQ(glow->flags & FX_BLEND_BITS, (uint32_t)FX_BLEND_OUT);
    update(13.2f);
    // Reopening mid blend-out goes straight back to on, without waiting for the blend-out to
    // finish.
    EXPECT_FLOAT_EQ(d->state, -1.0f);
    EXPECT_NE(glow->flags & (FX_BLEND_IN | FX_ON), 0u);
}

TEST_F(DummySpawn, SoundDummiesPlayNearTheListener)
{
    // The fake hooks stay installed until `sounds` leaves scope at the end of the test.
    tFakeSounds sounds;
    // A mesh's own dummy read from its record makes the sound.
    cMeshSoundDummy source;
    source.kind = DUMMY_SOUND;
    source.SetName("Hum");
    Props(&source, {{"Sound", "hum.wav"}, {"maxDistance", "100"}, {"minDistance", "5"}});
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    int size = 0;
    // Save writes the dummy's record and reports its length through size.
    ASSERT_EQ(source.Save(f, &size), 1);
    cMeshBytes saved;
    saved.bytes.resize((size_t)size);
    rewind(f);
    ASSERT_EQ(fread(saved.bytes.data(), 1, saved.bytes.size(), f), saved.bytes.size());
    fclose(f);
    // Load expects the record without its leading 4-byte kind word, which Make(DUMMY_SOUND) has
    // already stood in for.
    saved.bytes.erase(saved.bytes.begin(), saved.bytes.begin() + 4);  // the kind word

    cDummyMesh dm;
    auto* loaded = static_cast<cMeshSoundDummy*>(cMeshDummy::Make(DUMMY_SOUND));
    std::unique_ptr<cFile> in(saved.Stream());
    // Loading creates the sound through the create hook: one create call, handle 7.
    ASSERT_EQ(loaded->Load(in.get(), MESH_VERSION), 1);
    loaded->kind = DUMMY_SOUND;
    dm.mesh.skeleton->AddBone(loaded);
    EXPECT_EQ(tFakeSounds::created, 1);
    EXPECT_EQ(loaded->sound, 7);
    EXPECT_FLOAT_EQ(loaded->maxDist, 100);

    auto model = dm.Model();
    // Both models' clones carry handle 7 from the mesh's dummy.
    auto second = dm.Model();
    auto* s = Bone<cMeshSoundDummy>(*model, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sound, 7);
    tMatrix4 owner = kIdentity;
    model->skeleton->owner = &owner;
    auto frame = [&](float t) {
        g_gameTime = t;
        model->skeleton->Update(0.1f, 0.1f);
    };

    // The dummy sits at the owner's origin. A listener 150 away is past maxDistance 100.
    tFakeSounds::listener = {0, 0, 150};
    frame(0);
    EXPECT_EQ(s->playing, -1) << "beyond the maximum distance";
    tFakeSounds::listener = {0, 0, 50};
    frame(1);
    EXPECT_EQ(s->playing, -1) << "the next check is 5 seconds after the last";
    // The check at 5 comes 5 seconds after the check at 0, and the listener at 50 is within range,
    // so it plays as id 100.
    frame(5);
    ASSERT_EQ(s->playing, 100);
    // Moving the owner 3 along x must move the placed sound by the same amount, 3.
    owner.m[3][0] = 3;
    frame(6);
    ASSERT_FALSE(tFakeSounds::placed.empty());
    EXPECT_FLOAT_EQ(tFakeSounds::placed.back().second.x, 3) << "follows the dummy between checks";
    tFakeSounds::listener = {0, 0, 200};
    // The listener is now out of range, but no check runs until 10. At 10 the check stops id 100.
    frame(7);
    EXPECT_EQ(s->playing, 100);
    frame(10);
    EXPECT_EQ(s->playing, -1);
    EXPECT_EQ(tFakeSounds::stopped, std::vector<int>{100});

    // Playing again; the model goes: its looping sound stops with it, and only the mesh's own
    // dummy releases the sound.
    tFakeSounds::listener = {0, 0, 0};
    // The check at 15 comes 5 seconds after the one at 10, and it starts id 101.
    frame(15);
    ASSERT_EQ(s->playing, 101);
    model.reset();
    EXPECT_EQ(tFakeSounds::stopped.back(), 101);
    EXPECT_EQ(tFakeSounds::released, 0);
    second.reset();
    EXPECT_EQ(tFakeSounds::released, 0);
    // Clones never release the shared handle. Only deleting the mesh's own dummy releases it,
    // taking released to 1.
    dm.mesh.skeleton->bones->Clear();
    delete loaded;
    EXPECT_EQ(tFakeSounds::released, 1);

    // Without a sound manager nothing is made or played.
    tFakeSounds::present = false;
    cMeshSoundDummy quiet;
    std::unique_ptr<cFile> again(saved.Stream());
    ASSERT_EQ(quiet.Load(again.get(), MESH_VERSION), 1);
    EXPECT_EQ(quiet.sound, -1);
    quiet.Update(0.1f, 0.1f, 0, 0, nullptr);
    EXPECT_EQ(quiet.playing, -1);
}

TEST(DummySounds, WithoutASoundManagerTheDummiesGoSilent)
{
    tDummySoundHooks saved = g_dummySoundHooks;
    // These are the real hooks. With g_soundManager null, each one must report no listener, handle
    // -1, nothing playing, and accept stop and release on 0 without effect.
    InstallDummySoundHooks();
    ASSERT_EQ(g_soundManager, nullptr);
    tVector3 p;
    EXPECT_EQ(g_dummySoundHooks.listener(&p), 0);
    EXPECT_EQ(g_dummySoundHooks.create("hum.wav", 1, 10), -1);
    EXPECT_EQ(g_dummySoundHooks.play(0), -1);
    EXPECT_EQ(g_dummySoundHooks.playing(0), 0);
    g_dummySoundHooks.stop(0);
    g_dummySoundHooks.release(0);
    g_dummySoundHooks = saved;
}

TEST_F(DummySpawn, EntityDummiesPlaceAndUpdateTheirEntity)
{
    // Native classes and class exports are registered so that the name "cObjPlanet" can be
    // created. The real entity hooks are then installed.
    RegisterNativeClasses(nullptr);
    g_classManager = new cClassManager;
    ASSERT_EQ(g_classManager->RegisterClassExports(), 1);
    InstallDummyEntityHooks();
    cDummyMesh dm;
    auto* ent = dm.Add<cMeshEntDummy>(DUMMY_ENT, "Turret", {1, 2, 3});
    ent->axisZ = {1, 0, 0};
    // The "_DWORD" 9 is a block handed to the new entity. The replaced download hook later records
    // it as "download 9".
    Props(ent, {{"EntType", "cObjPlanet"}, {"_DWORD", "9"}});
    auto* player = dm.Add<cMeshEntDummy>(DUMMY_ENT, "Seat");
    // "BePlayer" keeps the clone from making an entity, because it waits for the player.
    Props(player, {{"EntType", "cObjPlanet"}, {"BePlayer", ""}});
    auto* nobody = dm.Add<cMeshEntDummy>(DUMMY_ENT, "Ghost");
    Props(nobody, {{"EntType", "cNoSuchClass"}});
    {
        auto model = dm.Model();
        auto* e = dynamic_cast<cBaseEntity*>(Bone<cMeshEntDummy>(*model, 0)->entity);
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->m_pos.z, 3);
        EXPECT_FLOAT_EQ(e->m_axisZ.x, 1);
        // X = Y × Z = (0,1,0) × (1,0,0) = (0,0,-1).
        EXPECT_FLOAT_EQ(e->m_axisX.z, -1) << "Y x Z";
        EXPECT_EQ(Bone<cMeshEntDummy>(*model, 1)->entity, nullptr) << "waits for the player";
        EXPECT_EQ(Bone<cMeshEntDummy>(*model, 2)->entity, nullptr);
        ASSERT_NE(model->subEnts, nullptr);
        // Only the turret's entity is made, so subEnts counts 1.
        EXPECT_EQ(model->subEnts->Count(), 1);
    }
    // With the hooks replaced: the block is handed over, updates come from the dummy.
    static std::vector<std::string> journal;
    journal.clear();
    tDummyEntityHooks saved = g_dummyEntityHooks;
    g_dummyEntityHooks.place = [](cBaseClass*, const tVector3& p, const tVector3&, const tVector3&, const tVector3&) {
        journal.push_back("place " + std::to_string((int)p.z));
    };
    g_dummyEntityHooks.download = [](cBaseClass*, const uint8_t* b, int n) {
        uint32_t v = 0;
        if (n == 4)
            memcpy(&v, b, 4);
        journal.push_back("download " + std::to_string(v));
    };
    g_dummyEntityHooks.update = [](cBaseClass*, const tMatrix4* parent, float dt) {
        // Records whether a parent matrix came with the call, and dt × 10 as an integer. The
        // skeleton's second argument, 0.3, shows up as 3.
        journal.push_back(std::string("update ") + (parent ? "parent " : "") + std::to_string((int)(dt * 10)));
    };
    g_dummyEntityHooks.draw = [](cBaseClass*) { journal.push_back("draw"); };
    {
        auto model = dm.Model();
        tMatrix4 owner = kIdentity;
        model->skeleton->owner = &owner;
        model->skeleton->Update(0.1f, 0.3f);
        model->skeleton->Draw();
        // Order within a frame: place, then the block download, then the update with the owner as
        // parent, then draw.
        EXPECT_EQ(journal, (std::vector<std::string>{"place 3", "download 9", "update parent 3", "draw"}));
        // A drawn frame runs the entity once: the frame's update runs it, the draw's catch-up does not
        // again. A frame that is not drawn still runs it.
        journal.clear();
        model->owner = &owner;
        // g_frameCounter advances on every pass. Four passes, three of them drawn, should give
        // exactly four updates of 0.1 s each.
        for (int drawn : {1, 1, 0, 1}) {
            ++g_frameCounter;
            model->Update(0.1f);
            if (drawn)
                model->InternalUpdate();
        }
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "update parent 1"), 4) << ::testing::PrintToString(journal);
    }
    // Restores the hooks and tears down the class manager, so later tests start without them.
    g_dummyEntityHooks = saved;
    delete g_classManager;
    g_classManager = nullptr;
}
