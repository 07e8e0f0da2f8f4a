// The mesh manager's sharing and device reload, merging, the older format, and drawing.
#include "MeshFixture.h"
#include "Core/FileManager.h"
#include "Mesh/Model.h"
#include "Render/VBuffer.h"
#include "Support/DataTree.h"

namespace {

// Checks how the mesh manager loads and shares mesh files and how meshes draw, merge and import.
// MeshFiles puts one good mesh under two names that differ only by a trailing character, next to a
// file with a wrong header, and mounts them through its own cFileManager. GetMesh hands out a new
// cModel per call over a shared mesh, and losing and restoring the render device reloads every
// mesh from its file. Other tests build meshes in memory with cMeshBytes to check Merge, the older
// text and binary format, and per-node shaders.
class MeshFiles : public MeshFixture {
protected:
    void SetUp() override
    {
        MeshFixture::SetUp();
        // The same FullMesh bytes are stored under both names, so only name matching can tell the
        // files apart.
        std::string full(reinterpret_cast<const char*>(FullMesh().bytes.data()), FullMesh().bytes.size());
        tree.File("Data/Ships/hull.zdm", full);
        tree.File("Data/Ships/hull.zdm2", full);
        tree.File("Data/Ships/odd.zdm", "ZDXX0004\0\0\0\0");
        files.reset(new cFileManager(".zip", ".get"));
        ASSERT_EQ(files->AddDir(tree.Path("Data").c_str()), 1);
        // The manager reads through the global g_fileManager. TearDown clears it before files is
        // destroyed with the fixture.
        g_fileManager = files.get();
    }
    void TearDown() override
    {
        g_fileManager = nullptr;
        MeshFixture::TearDown();
    }
    cDataTree tree{"meshfiles"};
    std::unique_ptr<cFileManager> files;
};

// The search resumes one character after each match, so overlapping occurrences count too.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST_F(MeshFiles, OneFileLoadsOnceForTwoModelsAndNamesMatchWhole)
{
    ASSERT_NE(g_meshManager, nullptr);
    cLogCapture log;
    std::unique_ptr<cModel> a(g_meshManager->GetMesh("Ships\\hull.zdm2"));
    std::unique_ptr<cModel> b(g_meshManager->GetMesh("Ships\\hull.zdm2"));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    // The two models share one mesh but each gets its own skeleton, and the file is logged as
    // loaded only once.
    EXPECT_EQ(a->mesh, b->mesh);
    EXPECT_NE(a->skeleton, b->skeleton);
    EXPECT_EQ(Count(log.DebugText(), "Loading: Ships\\hull.zdm2\n"), 1u);
    // A leading part of a loaded path is another file.
    std::unique_ptr<cModel> c(g_meshManager->GetMesh("Ships\\hull.zdm"));
    ASSERT_NE(c, nullptr);
    // "hull.zdm" is a leading part of "hull.zdm2", yet it loads as its own mesh, which gives two
    // meshes in all.
    EXPECT_NE(c->mesh, a->mesh);
    EXPECT_EQ(g_meshManager->MeshCount(), 2);

    EXPECT_EQ(g_meshManager->GetMesh("Ships\\odd.zdm"), nullptr);
    EXPECT_EQ(g_meshManager->GetMesh("Ships\\none.zdm"), nullptr);
    // The file with the bad header and the missing file both log "Model file not found".
    EXPECT_EQ(Count(log.DebugText(), "Model file not found: "), 2u);
}

TEST_F(MeshFiles, DeviceLossAndRestoreBringTheLevelsBackAndSkipUnreadableFiles)
{
    std::unique_ptr<cModel> a(g_meshManager->GetMesh("Ships\\hull.zdm"));
    std::unique_ptr<cModel> b(g_meshManager->GetMesh("Ships\\hull.zdm2"));
    render->DestroyVolatile();
    // Losing the device drops every level of every loaded mesh.
    EXPECT_EQ(a->mesh->LodCount(), 0);
    // The first file lost its head: the second still reloads.
    tree.File("Data/Ships/hull.zdm", "ZD");
    cLogCapture log;
    render->CreateVolatile();
    EXPECT_EQ(a->mesh->LodCount(), 0);
    // The unreadable file is skipped, and the reload continues with the next mesh, which comes
    // back with its one level.
    EXPECT_EQ(b->mesh->LodCount(), 1);
    EXPECT_EQ(b->mesh->Lod(0)->Node(0)->vertexCount, 4);
    a->Draw(-1);  // nothing to draw, no fault
}

TEST_F(MeshFixture, TheRenderersEndClearsTheManager)
{
    ASSERT_NE(g_meshManager, nullptr);
    // g_render is cleared before the delete, and a new renderer is built afterwards, so the
    // fixture's teardown still has one.
    g_render = nullptr;
    delete render;
    render = nullptr;
    EXPECT_EQ(g_meshManager, nullptr);
    render = new cRenderDX(&MakeSystem);
}

TEST_F(MeshFixture, MergeJoinsTwoSingleNodeLevelsAndLeavesTheStreamToTheCaller)
{
    auto quad = []() {
        cMeshBytes b;
        b.Header().Begin(CHUNK_MESH).I32(1).Begin(1, 'L').I32(1);
        // Each quad brings 4 vertices and 6 indices to one unlit node.
        b.UnlitNode("Hull", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}).End().End();
        return b;
    };
    auto mesh = Load(quad());
    std::unique_ptr<cFile> other(quad().Stream());
    ASSERT_EQ(mesh->Merge(other.get()), 1);
    std::unique_ptr<cFile> third(quad().Stream());
    ASSERT_EQ(mesh->Merge(third.get()), 1);
    cMeshNode* n = mesh->Lod(0)->Node(0);
    ASSERT_EQ(n->kind, NODE_UNLIT_MW);
    EXPECT_EQ(n->GetNrObjects(), 3);
    // The third merged object starts at vertex 4 x 2 = 8 and at index 6 x 2 = 12.
    EXPECT_EQ(n->GetObjBase(2), 8);
    EXPECT_EQ(n->GetObjStart(2), 12);
    void* p;
    ASSERT_TRUE(n->vi->LockAll(&p));
    // Its stored index 2 is rebased by 8, which gives 10.
    EXPECT_EQ(static_cast<uint16_t*>(p)[12 + 2], 8 + 2);
    n->vi->UnLock();
    // Draw one object: its own range only.
    size_t mark = gfx->calls.size();
    n->DrawObj(2, -1);
    EXPECT_GT(gfx->calls.size(), mark);

    // A bad magic leaves the stream open and usable for the caller.
    std::unique_ptr<cFile> bad(cMeshBytes().Header("ZDXX").Stream());
    EXPECT_EQ(mesh->Merge(bad.get()), 0);
    // Merge stops after the 4-byte magic and does not close the stream, so the caller can still
    // read from it.
    EXPECT_EQ(bad->GetPos(), 4);
}

TEST_F(MeshFixture, MergeRefusesMoreVerticesThanSixteenBitIndicesReach)
{
    auto big = [](int verts) {
        cMeshBytes b;
        b.Header().Begin(CHUNK_MESH).I32(1).Begin(1, 'L').I32(1);
        std::vector<float> xyz((size_t)verts * 3, 0.0f);
        b.UnlitNode("", xyz, {0, 1, 2}).End().End();
        return b;
    };
    auto mesh = Load(big(40000));
    std::unique_ptr<cFile> other(big(30000).Stream());
    cLogCapture log;
    // 40000 + 30000 = 70000 vertices is more than 16-bit indices can reach. Merge returns 0 and
    // the node stays NODE_UNLIT.
    EXPECT_EQ(mesh->Merge(other.get()), 0);
    EXPECT_NE(log.DebugText().find("more than 65536 vertices"), std::string::npos);
    EXPECT_EQ(mesh->Lod(0)->Node(0)->kind, NODE_UNLIT);
}

TEST_F(MeshFixture, OlderFormatImportsAndSavesAsALevel)
{
    cDataTree tree("oldmesh");
    // Version 6, text faces: one triangle and one quad.
    tree.File("Data/old.txt",
              "// an old mesh\nPoints 7\nFaces 2\nVersion 6\nScale 2\n3\n4\n"
              "0 0 0 0 0\n1 0 0 256 0\n0 1 0 0 256\n0 0 0 0 0\n0 0\n0 0 1\n"
              "0 0 1 0 0\n1 0 1 0 0\n1 1 1 0 0\n0 1 1 0 0\n0 0\n0 0 1\n");
    // Version 7, one binary face.
    std::string bin = "Points 3\nFaces 1\nVersion 7\nScale 1\nSplit 0\n";
    cMeshBytes face;
    face.I32(3).I32(0).I32(0).Raw("\0\0\0\0", 4);
    for (int c = 0; c < 4; ++c)
        face.F32((float)c).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0.5f).F32(0.25f).F32(0);
    face.F32(0).F32(0).F32(1);
    bin.append(reinterpret_cast<const char*>(face.bytes.data()), face.bytes.size());
    tree.File("Data/old7.txt", bin);
    tree.File("Data/short7.txt", bin.substr(0, bin.size() - 10));
    cFileManager files(".zip", ".get");
    ASSERT_EQ(files.AddDir(tree.Path("Data").c_str()), 1);
    g_fileManager = &files;

    cMesh text;
    // Seven points at scale 2. The quad face splits into two triangles, which together with the
    // single triangle gives the 3 triangles checked after saving.
    ASSERT_EQ(text.ImportOldFormat("old.txt", 3), 1);
    EXPECT_EQ(text.importedVerts, 7);
    EXPECT_EQ(text.colIndices, 0);
    void* p;
    ASSERT_TRUE(text.imported->LockAll(&p));
    const float* v = static_cast<const float*>(p);
    // The offsets read the second vertex as eight floats: x at 0, a normal component at 5 and u at
    // 6. Its x of 1 times scale 2 is 2, and its u of 256 over 256 is 1.
    EXPECT_FLOAT_EQ(v[8 + 0], 2.0f);      // x scaled by 2
    EXPECT_FLOAT_EQ(v[8 + 5], -1.0f);     // negated face normal
    EXPECT_FLOAT_EQ(v[8 + 6], 1.0f);      // u / 256
    text.imported->UnLock();

    std::string dir = MakeTempDir("oldsave");
    ASSERT_EQ(text.Save((dir + "/o.zdm").c_str()), 1);
    std::string saved = ReadWholeFile(dir + "/o.zdm");
    cMeshBytes again;
    again.bytes.assign(saved.begin(), saved.end());
    auto loaded = Load(again);
    ASSERT_EQ(loaded->LodCount(), 1);
    EXPECT_EQ(loaded->Lod(0)->Node(0)->vertexCount, 7);
    EXPECT_EQ(loaded->Lod(0)->Node(0)->triangleCount, 3);

    cMesh binary;
    ASSERT_EQ(binary.ImportOldFormat("old7.txt", 0), 1);
    EXPECT_EQ(binary.importedVerts, 3);
    cLogCapture log;
    cMesh cut;
    // The binary file cut by 10 bytes fails, and the log names the file.
    EXPECT_EQ(cut.ImportOldFormat("short7.txt", 0), 0);
    EXPECT_NE(log.DebugText().find("Read Error loading file short7.txt\n"), std::string::npos);
    g_fileManager = nullptr;
}

TEST_F(MeshFixture, LevelsDrawEachNodeWithItsOwnOrTheGivenShader)
{
    cMeshBytes b;
    b.Header().Begin(CHUNK_MESH).I32(1).Begin(1, 'L').I32(2);
    b.UnlitNode("Hull", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    b.UnlitNode("Missing", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}).End().End();
    cLogCapture log;
    auto mesh = Load(b);
    EXPECT_NE(log.DebugText().find("Mesh Shader Missing Not Found\n"), std::string::npos);
    // The node whose shader name is not found is bound to shader 0 and logged, but it still draws,
    // so both nodes issue one DrawIndexedPrimitive each.
    EXPECT_EQ(mesh->Lod(0)->Node(1)->shader, 0);
    size_t mark = gfx->calls.size();
    mesh->Draw(0, -1);
    int draws = 0;
    for (size_t i = mark; i < gfx->calls.size(); ++i)
        draws += gfx->calls[i].find("DrawIndexedPrimitive") != std::string::npos;
    EXPECT_EQ(draws, 2);
}
