// The mesh file reader against hand-built files, the writer's round trip, and corrupt input.
#include <cstdio>
#include <functional>

#include "MeshFixture.h"
#include "Render/VBuffer.h"
#include "Support/DataTree.h"

namespace {

// Wraps DebugText so each check below searches the same text it prints when it fails.
std::string Logged(const cLogCapture& log)
{
    return log.DebugText();
}

// One load case: a builder for the file bytes, an optional log substring the load must produce,
// and checks run on the loaded mesh.
struct tFileCase {
    const char* name;
    std::function<cMeshBytes()> bytes;
    const char* logLine;  // must appear; null for none
    std::function<void(const cMesh&)> check;
};

}  // namespace

TEST_F(MeshFixture, FixtureFilesLoadAsTheFormatSays)
{
    // Checks shared by every case that loads all of FullMesh. They match what FullMesh writes: a
    // quad of 4 vertices and 2 triangles on shader 3 (the fixture's id for "Hull"), a unit cube
    // box, one collision triangle, six edge indices, the static "Dock", two dummies, one animation
    // and flags 1.
    auto full = [](const cMesh& m) {
        ASSERT_EQ(m.LodCount(), 1);
        EXPECT_EQ(m.Lod(0)->Node(0)->vertexCount, 4);
        EXPECT_EQ(m.Lod(0)->Node(0)->triangleCount, 2);
        EXPECT_EQ(m.Lod(0)->Node(0)->shader, 3);
        EXPECT_FLOAT_EQ(m.boxMax.x, 1);
        EXPECT_FLOAT_EQ(m.boxMin.z, -1);
        EXPECT_FLOAT_EQ(m.radius, 1);
        EXPECT_EQ(m.colTris, 1);
        EXPECT_EQ(m.edgeCount, 6);
        EXPECT_EQ(m.GetStatic("Dock"), 0);
        // Static lookup is case-sensitive, so "dock" is not found and gives -1.
        EXPECT_EQ(m.GetStatic("dock"), -1);
        // The kind comes back exactly as the CHUNK_STATIC record wrote it.
        EXPECT_EQ(m.statics->Get(0)->kind, 0x10000);
        ASSERT_NE(m.skeleton, nullptr);
        EXPECT_EQ(m.skeleton->BoneCount(), 2);
        EXPECT_EQ(m.skeleton->AnimCount(), 1);
        // FullMesh's EXTRA record has type 9, index 0 and size 8: the 7 letters of "Station" plus
        // the terminator.
        EXPECT_STREQ(m.GetEData(9, 0), "Station");
        EXPECT_EQ(m.flags, 1);
    };
    const tFileCase cases[] = {
        {"header only", [] { return cMeshBytes().Header(); }, nullptr,
         [](const cMesh& m) {
             EXPECT_EQ(m.LodCount(), 0);
             EXPECT_EQ(m.skeleton, nullptr);
         }},
        {"full", [] { return FullMesh(); }, "CHUNK FLAGS\n", full},
        {"reversed", [] { return FullMesh(true); }, "CHUNK MESH\n", full},
        {"anims before dummy",
         [] {
             cMeshBytes b;
             // ANIMS comes before DUMMY here, so there is no skeleton yet when the animation is
             // read. The reader logs the order error and drops the animation. The later DUMMY
             // chunk still builds the skeleton, which ends up with no animation.
             b.Header().Begin(CHUNK_ANIMS).I32(1).Padded("open").F32(2).I32(0).F32(1).End();
             b.Begin(CHUNK_DUMMY).I32(1).I32(0).DummyBase("Gun", 0, 0, 0).End();
             return b;
         },
         "Wrong chunck order while loading anims (proto should be loaded before anims) !\n",
         [](const cMesh& m) {
             ASSERT_NE(m.skeleton, nullptr);
             EXPECT_EQ(m.skeleton->AnimCount(), 0);
         }},
        {"unknown node and dummy kinds are counted without a record",
         [] {
             cMeshBytes b;
             // Three nodes are declared. The middle entry is only the value 17, which the reader
             // logs as an unknown vertex format, so two nodes land in the level.
             b.Header().Begin(CHUNK_MESH).I32(1).Begin(1, 'L').I32(3);
             b.UnlitNode("", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}).I32(17);
             b.UnlitNode("", {0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2}).End().End();
             // Three statics are declared, and the middle one is a bare kind with no record. Two
             // statics remain, and "Gate" moves up to index 1.
             b.Begin(CHUNK_STATIC).I32(3).I32(0x10000).DummyBase("Dock", 0, 0, 0).I32(0x10009);
             b.I32(0x20000).DummyBase("Gate", 1, 0, 0).End();
             // Of the two declared dummies, the first is the bare kind 9 with no record, so "Gun"
             // becomes bone 0.
             b.Begin(CHUNK_DUMMY).I32(2).I32(9).I32(0).DummyBase("Gun", 0, 0, 0).End();
             return b;
         },
         "Mesh Vertex Buffer Format Not Found\n",
         [](const cMesh& m) {
             ASSERT_EQ(m.LodCount(), 1);
             EXPECT_EQ(m.Lod(0)->NodeCount(), 2);
             EXPECT_EQ(m.StaticCount(), 2);
             EXPECT_EQ(m.GetStatic("Gate"), 1);
             EXPECT_EQ(m.statics->Get(1)->kind, 0x20000);
             ASSERT_NE(m.skeleton, nullptr);
             EXPECT_EQ(m.skeleton->GetDummy("Gun"), 0);
         }},
        {"kind 1024 skipped silently",
         [] {
             cMeshBytes b;
             // Kind 1024 carries a payload and is stepped over with no log line; the FLAGS chunk
             // after it is still read.
             b.Header().Begin(1024).I32(77).End().Begin(CHUNK_FLAGS).I32(4).End();
             return b;
         },
         nullptr, [](const cMesh& m) { EXPECT_EQ(m.flags, 4); }},
        {"kind 8 in an ordinary mesh",
         [] {
             cMeshBytes b;
             // A ZDME mesh has no use for CHUNK_OCT, so it is logged as unknown kind 8 and skipped
             // by its size.
             b.Header().Begin(CHUNK_OCT).I32(1).End().Begin(CHUNK_FLAGS).I32(4).End();
             return b;
         },
         "Unknown Mesh CHUNK !: 8\n", [](const cMesh& m) { EXPECT_EQ(m.flags, 4); }},
        {"second byte not M",
         [] {
             cMeshBytes b;
             // A chunk whose second byte is not 'M' is skipped without a log line, so the flags
             // stay 0.
             b.Header().Begin(CHUNK_FLAGS, 'X').I32(4).End();
             return b;
         },
         nullptr, [](const cMesh& m) { EXPECT_EQ(m.flags, 0); }},
        {"dummy of size 16",
         [] {
             cMeshBytes b;
             // A declared size of 16 is only the chunk header. The reader logs the chunk but makes
             // no skeleton, then goes on to FLAGS.
             b.Header().FixedHeader(CHUNK_DUMMY, 16).Begin(CHUNK_FLAGS).I32(2).End();
             return b;
         },
         "CHUNK DUMMY\n",
         [](const cMesh& m) {
             EXPECT_EQ(m.skeleton, nullptr);
             EXPECT_EQ(m.flags, 2);
         }},
        {"version 0003", [] { return FullMesh(false, "0003"); }, "Obsolete model format !\n", full},
        {"truncated last chunk",
         [] {
             cMeshBytes b = FullMesh();
             // Cutting two bytes makes the last chunk's size run past the end of the file. The
             // walk stops with the size message, and the chunks read before it stay loaded.
             b.bytes.resize(b.bytes.size() - 2);
             return b;
         },
         "Bad mesh chunk size", [](const cMesh& m) { EXPECT_EQ(m.LodCount(), 1); }},
        {"chunk larger than its payload",
         [] {
             // The FLAGS chunk claims 24 bytes; the reader still finds the chunk after it.
             cMeshBytes b;
             // 24 is the 16-byte header plus two ints. The reader takes the flags from the first
             // int and uses the declared size to find EXTRA.
             b.Header().FixedHeader(CHUNK_FLAGS, 24).I32(5).I32(0).Begin(CHUNK_EXTRA).I32(0).End();
             return b;
         },
         "CHUNK EXTRA\n", [](const cMesh& m) { EXPECT_EQ(m.flags, 5); }},
        {"chunk smaller than its payload",
         [] {
             // COL claims only its counts: the arrays would run past it.
             cMeshBytes b;
             // 28 is the 16-byte header plus the three counts (3 vertices, 3 indices, 1 triangle).
             // The count check refuses the chunk, and FLAGS still loads.
             b.Header().FixedHeader(CHUNK_COL, 28).I32(3).I32(3).I32(1).Begin(CHUNK_FLAGS).I32(6).End();
             return b;
         },
         "Bad collision counts", [](const cMesh& m) {
             EXPECT_EQ(m.colIndices, 0);
             EXPECT_EQ(m.flags, 6);
         }},
    };
    for (const tFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture is made per case, so each search sees only that case's load.
        cLogCapture log;
        auto mesh = Load(c.bytes());
        ASSERT_NE(mesh, nullptr);
        c.check(*mesh);
        if (c.logLine) {
            EXPECT_NE(Logged(log).find(c.logLine), std::string::npos) << Logged(log);
        }
        // When no line is expected, or the expected line starts with "CHUNK" (a trace of a known
        // chunk), no chunk may also be reported as unknown.
        if (!c.logLine || strstr(c.logLine, "CHUNK") == c.logLine) {
            EXPECT_EQ(Logged(log).find("Unknown Mesh CHUNK"), std::string::npos);
        }
    }
}

TEST_F(MeshFixture, WrongMagicGivesNoMesh)
{
    // An unknown four-byte magic gives no mesh, and so does a file too short to hold a magic.
    EXPECT_EQ(Load(cMeshBytes().Header("ZDXX")), nullptr);
    EXPECT_EQ(Load(cMeshBytes().Raw("ZD", 2)), nullptr);
    // The ZDMO magic makes the loader build the cMeshBig subclass.
    auto big = Load(cMeshBytes().Header("ZDMO"));
    ASSERT_NE(big, nullptr);
    EXPECT_NE(dynamic_cast<cMeshBig*>(big.get()), nullptr);
}

// Each case is a bad chunk between two good ones: it is refused with a log line and the good
// ones load.
TEST_F(MeshFixture, CorruptChunksAreRefusedAndTheRestLoads)
{
    // One bad chunk: a writer that appends it, and a substring its refusal must log.
    struct tBad {
        const char* name;
        std::function<void(cMeshBytes&)> chunk;
        const char* log;
    };
    const tBad cases[] = {
        {"negative level count", [](cMeshBytes& b) { b.Begin(CHUNK_MESH).I32(-5).End(); }, "CHUNK MESH"},
        {"huge level count", [](cMeshBytes& b) { b.Begin(CHUNK_MESH).I32(0x7FFFFFFF).End(); }, "CHUNK MESH"},
        {"huge vertex count",
         [](cMeshBytes& b) { b.Begin(CHUNK_MESH).I32(1).Begin(1, 'L').I32(1).I32(2).I32(0).I32(1 << 28).End().End(); },
         "CHUNK MESH"},
        {"index beyond the vertices",
         [](cMeshBytes& b) {
             // One level with one node whose third index, 9, is past its three vertices.
             b.Begin(CHUNK_MESH).I32(1).Begin(1, 'L').I32(1).UnlitNode("", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 9});
             b.End().End();
         },
         "Mesh index 9 out of range"},
        {"level sub-chunk size below 16",
         [](cMeshBytes& b) { b.Begin(CHUNK_MESH).I32(1).FixedHeader(1, 4, 'L').I32(0).End(); }, "Bad LOD chunk size"},
        {"negative dummy count", [](cMeshBytes& b) { b.Begin(CHUNK_DUMMY).I32(-1).End(); }, "Bad dummy count"},
        {"huge dummy count", [](cMeshBytes& b) { b.Begin(CHUNK_DUMMY).I32(1 << 30).End(); }, "Bad dummy count"},
        {"dummy name longer than the chunk",
         [](cMeshBytes& b) { b.Begin(CHUNK_DUMMY).I32(1).I32(0).I32(4000).Text("abcd").End(); }, "CHUNK DUMMY"},
        {"sound name count huge",
         [](cMeshBytes& b) {
             // Kind 5 with a name count of 0x40000000 cannot be read, and the log names the record
             // by its index, 0.
             b.Begin(CHUNK_DUMMY).I32(1).I32(5).DummyBase("S", 0, 0, 0).I32(0x40000000).F32(1).F32(2).End();
         },
         "Dummy record 0 could not be read"},
        {"effect entry count negative",
         [](cMeshBytes& b) { b.Begin(CHUNK_DUMMY).I32(1).I32(2).DummyBase("F", 0, 0, 0).I32(-3).F32(1).End(); },
         "Dummy record 0 could not be read"},
        {"entity dummy without class",
         [](cMeshBytes& b) { b.Begin(CHUNK_DUMMY).I32(1).I32(3).DummyBase("E", 0, 0, 0).I32(0).I32(0).End(); },
         "cMeshEntDummy without replicator !\n"},
        {"track key count huge",
         [](cMeshBytes& b) {
             // An animated dummy with one track that claims 1<<27 keys, far more than the chunk
             // holds.
             b.Begin(CHUNK_DUMMY).I32(1).I32(0).DummyBase("T", 0, 0, 0, DF_ANIMATED).I32(1).I32(1);
             b.I32(1 << 27).I32(0).End();
         },
         "Dummy record 0 could not be read"},
        {"collision index beyond vertices",
         [](cMeshBytes& b) {
             // One vertex at the origin, three indices and one triangle. The indices 0, 0, 5 reach
             // past that single vertex.
             b.Begin(CHUNK_COL).I32(1).I32(3).I32(1).F32(0).F32(0).F32(0).I32(0).I32(0).I32(5);
             b.F32(0).F32(0).F32(1).Raw("\2", 1).End();
         },
         "Bad collision data"},
        {"index count not 3 T",
         [](cMeshBytes& b) { b.Begin(CHUNK_COL).I32(0).I32(4).I32(1).End(); }, "Bad collision counts"},
        {"odd edge count", [](cMeshBytes& b) { b.Begin(CHUNK_EDGES).I32(3).I32(0).I32(0).I32(0).End(); },
         "Bad edge count"},
        {"edge beyond vertices", [](cMeshBytes& b) { b.Begin(CHUNK_EDGES).I32(2).I32(0).I32(1).End(); },
         "edges dropped"},
        {"extra size beyond chunk",
         [](cMeshBytes& b) { b.Begin(CHUNK_EXTRA).I32(1).I32(0).I32(0).I32(1 << 30).End(); }, "CHUNK EXTRA"},
        {"anim count huge",
         [](cMeshBytes& b) {
             // A good DUMMY comes first, so the order is right and only the animation count is at
             // fault.
             b.Begin(CHUNK_DUMMY).I32(1).I32(0).DummyBase("A", 0, 0, 0).End();
             b.Begin(CHUNK_ANIMS).I32(1 << 29).End();
         },
         "CHUNK ANIMS"},
        {"chunk size below 16 ends the walk",
         [](cMeshBytes& b) { b.FixedHeader(CHUNK_FLAGS, 3); }, "Bad mesh chunk size 3"},
        {"negative chunk size ends the walk",
         [](cMeshBytes& b) { b.FixedHeader(CHUNK_FLAGS, -64); }, "Bad mesh chunk size -64"},
    };
    for (const tBad& c : cases) {
        SCOPED_TRACE(c.name);
        cMeshBytes b;
        // Every case starts with an EXTRA record of type 1 holding "abc" (4 bytes with the
        // terminator). The checks below read it back to show that chunks before the bad one
        // survive.
        b.Header().Begin(CHUNK_EXTRA).I32(1).I32(1).I32(0).I32(4).Text("abc").Raw("", 1).End();
        c.chunk(b);
        // A box of size 2 follows the bad chunk, so boxMax.x shows whether the walk got past it.
        b.Begin(CHUNK_BOUND);
        CubeCorners(b, 2);
        b.End();
        cLogCapture log;
        auto mesh = Load(b);
        ASSERT_NE(mesh, nullptr);
        EXPECT_STREQ(mesh->GetEData(1, 0), "abc");
        EXPECT_NE(Logged(log).find(c.log), std::string::npos) << Logged(log);
        // A bad chunk size stops the whole walk, so BOUND is never reached and boxMax.x stays 0.
        // Any other refusal leaves BOUND to load with 2.
        bool endsWalk = strstr(c.name, "ends the walk") != nullptr;
        EXPECT_FLOAT_EQ(mesh->boxMax.x, endsWalk ? 0.0f : 2.0f);
    }
}

TEST_F(MeshFixture, EveryTruncationOfAFullMeshLoadsWithoutFault)
{
    // Every prefix shorter than 12 bytes must give no mesh. Every longer one must still give a
    // mesh, however it cuts a chunk.
    cMeshBytes full = FullMesh();
    for (size_t n = 0; n < full.bytes.size(); ++n) {
        cMeshBytes cut;
        cut.bytes.assign(full.bytes.begin(), full.bytes.begin() + n);
        auto mesh = Load(cut);
        EXPECT_EQ(mesh != nullptr, n >= 12) << n;
    }
}

namespace {

// Every dummy kind, filled through the builder's keys.
void AddEveryDummyKind(cMesh& mesh)
{
    auto* s = mesh.skeleton;
    // Sets the kind, name and axes, then appends the dummy to the skeleton. The bones added here
    // follow FullMesh's two, so Plain is bone 2 and Hum is bone 8.
    auto add = [&](cMeshDummy* d, int kind, const char* name) {
        d->kind = kind;
        d->SetName(name);
        d->axisZ = {0, 0, 1};
        d->axisY = {0, 1, 0};
        s->AddBone(d);
        return d;
    };
    add(new cMeshDummy, DUMMY_PLAIN, "Plain")->SetProps("AddFXFlag", "3");
    auto* ps = add(new cMeshPSDummy, DUMMY_PS, "Smoke");
    ps->SetProps("FXName", "SmokeFX");
    // A PS dummy with no FXName property, so both forms get saved.
    add(new cMeshPSDummy, DUMMY_PS, "NoProto");
    auto* mfx = add(new cMeshMFXDummy, DUMMY_MFX, "Lights");
    mfx->SetProps("AddFX", "cFXGlow");
    // A property with an empty value.
    mfx->SetProps("Autospawn", "");
    mfx->SetProps("_float", "1.5");
    mfx->SetProps("_string", "a");
    mfx->SetProps("BlendTime", "0.5");
    auto* ent = add(new cMeshEntDummy, DUMMY_ENT, "Turret");
    ent->SetProps("EntType", "cTurret");
    ent->SetProps("_string", "turret.zdm");
    ent->SetProps("_DWORD", "7");
    auto* ex = add(new cMeshExtraDummy, DUMMY_EXTRA, "Pad");
    uint32_t pad[3] = {1, 0, 0};
    // Raw extra data of 12 bytes, in place of named properties.
    ex->AddExtraData(pad, sizeof pad);
    auto* snd = add(new cMeshSoundDummy, DUMMY_SOUND, "Hum");
    snd->SetProps("Sound", "hum.wav");
    snd->SetProps("maxDistance", "300");
}

// Save returns 1 on success, and the file is read back whole so saves can be compared byte for
// byte.
std::string SaveBytes(cMesh& mesh, const std::string& path)
{
    EXPECT_EQ(mesh.Save(path.c_str()), 1);
    return ReadWholeFile(path);
}

}  // namespace

TEST_F(MeshFixture, SaveLoadSaveIsByteIdenticalWithEveryChunkAndDummyKind)
{
    auto mesh = Load(FullMesh());
    ASSERT_NE(mesh, nullptr);
    AddEveryDummyKind(*mesh);
    // A static of the EXTRA kind with 0x20000 added to its kind, so a static with extra data is
    // saved too.
    cMeshDummy* pad = cMeshDummy::Make(DUMMY_EXTRA);
    pad->kind = DUMMY_EXTRA | 0x20000;
    mesh->statics->Append(pad);
    mesh->AddExtraString(0, 1, "Glow5");  // 6 bytes, written padded to 8
    std::string dir = MakeTempDir("meshsave");
    std::string first = SaveBytes(*mesh, dir + "/a.zdm");

    cMeshBytes again;
    again.bytes.assign(first.begin(), first.end());
    cLogCapture log;
    auto loaded = Load(again);
    ASSERT_NE(loaded, nullptr);
    // FullMesh's 2 dummies plus the 7 added by AddEveryDummyKind.
    EXPECT_EQ(loaded->skeleton->BoneCount(), 9);
    EXPECT_EQ(loaded->GetEData(0, 1), std::string("Glow5"));
    // "Glow5" is 6 bytes with its terminator, padded to 8.
    EXPECT_EQ(loaded->extras->Get(1)->size, 8);
    auto* snd = static_cast<cMeshSoundDummy*>(loaded->skeleton->bones->Get(8));
    EXPECT_STREQ(snd->soundName, "hum.wav");
    EXPECT_FLOAT_EQ(snd->maxDist, 300);
    auto* ent = static_cast<cMeshEntDummy*>(loaded->skeleton->bones->Get(6));
    // Four bytes before the string, 11 for "turret.zdm" with its terminator, and four for the
    // _DWORD 7. The string check therefore reads from offset 4.
    ASSERT_EQ(ent->propSize, 4 + 11 + 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ent->props) + 4), "turret.zdm");
    // Saving what was loaded must give the first file again, byte for byte.
    EXPECT_EQ(SaveBytes(*loaded, dir + "/b.zdm"), first);
    EXPECT_EQ(Logged(log).find("could not"), std::string::npos);
}

TEST_F(MeshFixture, DeviceReloadRestoresLevelsAndKeepsTheRest)
{
    auto mesh = Load(FullMesh());
    ASSERT_NE(mesh, nullptr);
    cMeshDummy* gun = mesh->skeleton->bones->Get(0);
    tVector3* verts = mesh->vertices;
    // Drops the device-side levels; the test then checks that nothing else was rebuilt.
    mesh->ReleaseBuf();
    EXPECT_EQ(mesh->LodCount(), 0);
    std::unique_ptr<cFile> f(FullMesh().Stream());
    // The four-byte magic is read by hand, because cMesh::Load here expects the stream to start
    // after it.
    char magic[4];
    f->Read(magic, 4);
    // With the CHUNK_DEVICE mask only the levels come back. The bone, the vertex array, the static
    // and the animation stay the same objects.
    ASSERT_EQ(mesh->Load(f.get(), CHUNK_DEVICE, 0), 1);
    EXPECT_EQ(mesh->LodCount(), 1);
    EXPECT_EQ(mesh->Lod(0)->Node(0)->vertexCount, 4);
    EXPECT_EQ(mesh->skeleton->bones->Get(0), gun);
    EXPECT_EQ(mesh->vertices, verts);
    EXPECT_EQ(mesh->StaticCount(), 1);
    EXPECT_EQ(mesh->skeleton->AnimCount(), 1);
}

TEST_F(MeshFixture, LevelDistancesComeFromTheExtraRecord)
{
    // Builds a mesh with the given number of one-triangle levels, plus an EXTRA record of type 5
    // holding "200 800" (8 bytes with the terminator).
    auto withLevels = [](int levels) {
        cMeshBytes b;
        b.Header().Begin(CHUNK_MESH).I32(levels);
        for (int i = 0; i < levels; ++i)
            b.Begin(1, 'L').I32(1).UnlitNode("", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}).End();
        b.End().Begin(CHUNK_EXTRA).I32(1).I32(5).I32(0).I32(8).Text("200 800").Raw("", 1).End();
        return b;
    };
    // With three levels, level 0 stays at 0 and the two numbers go to levels 1 and 2.
    auto three = Load(withLevels(3));
    EXPECT_FLOAT_EQ(three->Lod(0)->distance, 0);
    EXPECT_FLOAT_EQ(three->Lod(1)->distance, 200);
    EXPECT_FLOAT_EQ(three->Lod(2)->distance, 800);
    // Two distances for seven levels do not fit, so the levels keep distance 0.
    auto seven = Load(withLevels(7));
    EXPECT_FLOAT_EQ(seven->Lod(1)->distance, 0);
}

TEST_F(MeshFixture, ExtraDataIsPaddedToFourAndFirstMatchWins)
{
    cMesh mesh;
    // An empty string adds no record.
    mesh.AddExtraString(4, 0, "");
    EXPECT_EQ(mesh.ExtraCount(), 0);
    mesh.AddExtraString(4, 0, "abcd");  // 5 bytes with the terminator
    // A second record with the same type and index is kept, but lookup returns the first match.
    mesh.AddExtraString(4, 0, "second");
    EXPECT_STREQ(mesh.GetEData(4, 0), "abcd");
    std::string dir = MakeTempDir("meshextra");
    std::string bytes = SaveBytes(mesh, dir + "/e.zdm");
    size_t at = bytes.find("abcd");
    ASSERT_NE(at, std::string::npos);
    // The size field reads 8: "abcd" with its terminator is 5 bytes, padded to 8 with zeros.
    EXPECT_EQ(bytes.substr(at - 4, 12), std::string("\x08\0\0\0abcd\0\0\0\0", 12));
}

TEST_F(MeshFixture, UnterminatedExtraTextReadsAsAText)
{
    cMeshBytes b;
    // The record's 4 bytes are all text with no terminator, yet they read back as the string
    // "wxyz".
    b.Header().Begin(CHUNK_EXTRA).I32(1).I32(2).I32(0).I32(4).Text("wxyz").End();
    auto mesh = Load(b);
    EXPECT_STREQ(mesh->GetEData(2, 0), "wxyz");
}
