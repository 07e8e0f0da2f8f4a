// The octree reader and queries against a hand-built level: a 2x1x1 grid of unit cells whose second
// cell is split, a floor triangle in cell 0 (shader 0) and a wall at x = 1.25 facing -x in the
// second cell's first child (shader 1).
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "Core/File.h"
#include "MeshFixture.h"
#include "Mesh/OctKeeper.h"
#include "Render/Camera.h"
#include "Support/FakeRender.h"

namespace {

// Each instance serialises the same valid level, so a test can change one field and see how the
// reader or a query responds; verts, idx and normals feed both the draw geometry and the collision
// chunk.
struct tOctLevel {
    std::vector<tONode> nodes;
    std::vector<tSNode> snodes;
    // Floor triangle in the plane z 0.1, then the wall triangle in the plane x 1.25 covering y + z
    // <= 0.5.
    std::vector<float> verts = {0.1f, 0.1f, 0.1f, 0.9f, 0.1f, 0.1f, 0.1f, 0.9f, 0.1f,
                                1.25f, 0, 0, 1.25f, 0, 0.5f, 1.25f, 0.5f, 0};
    std::vector<int32_t> idx = {0, 1, 2, 3, 4, 5};
    std::vector<float> normals = {0, 0, 1, -1, 0, 0};
    tOctHeader header{};
    int extraKind = 0;  // an extra RO chunk of this kind when non-zero
    std::string wallShader = "Wall";

    tOctLevel()
    {
        // Nodes 0 and 1 are the two root cells; nodes 2..9 are node 1's eight children of side
        // 0.5.
        nodes.resize(10);
        for (auto& n : nodes) {
            // Every field starts at zero, then all six neighbour slots and the child link are set
            // to -1, meaning none.
            std::memset(&n, 0, sizeof n);
            for (int& k : n.neighbour)
                k = -1;
            n.firstChild = -1;
        }
        SetBox(nodes[0], 0, 0, 0, 1);
        SetBox(nodes[1], 1, 0, 0, 1);
        // Slot a is the -a side and slot a + 3 the +a side, so node 0's +x slot and node 1's -x
        // slot point at each other.
        nodes[0].neighbour[3] = 1;
        nodes[1].neighbour[0] = 0;
        nodes[0].flags = OCT_TRIS;
        nodes[1].flags = OCT_TRIS | OCT_SPLIT;
        nodes[1].firstChild = 2;
        for (int k = 0; k < 8; ++k) {
            tONode& c = nodes[2 + k];
            // Bit 0 of k picks the x half, bit 1 the y half, bit 2 the z half: child 5 (node 7)
            // spans (1.5, 0, 0.5) to (2, 0.5, 1).
            SetBox(c, 1 + 0.5f * (k & 1), 0.5f * ((k >> 1) & 1), 0.5f * ((k >> 2) & 1), 0.5f);
            for (int a = 0; a < 3; ++a) {
                // Flipping bit a gives the sibling across axis a; a child in the high half sees it
                // on its - side. Child 5 gets node 6 in slot 0, node 9 in slot 4 and node 3 in
                // slot 2.
                int sib = 2 + (k ^ (1 << a));
                if (k & (1 << a))
                    c.neighbour[a] = sib;
                else
                    c.neighbour[a + 3] = sib;
            }
            // Children in the low x half touch node 0 across x = 1; faces on the grid's outside
            // stay -1.
            if (!(k & 1))
                c.neighbour[0] = 0;
        }
        // Child 0, from (1, 0, 0) to (1.5, 0.5, 0.5), is the only child with triangles: the wall
        // lies inside it.
        nodes[2].flags = OCT_TRIS;
        nodes[2].firstSNode = 2;
        // The split cell's own S-nodes cover its subtree: the wall, with a vertex count of its
        // own so a draw of the whole cell can be told from a draw of the child.
        nodes[1].firstSNode = 4;
        // Nodes with triangles own a pair of S-nodes, one slot per shader: node 0 at 0 and 1, node
        // 2 at 2 and 3, node 1 at 4 and 5. The floor (shader 0) is thus S-node 0, the wall (shader
        // 1) S-nodes 3 and 5; the rest stay zero.
        snodes.resize(6);
        std::memset(snodes.data(), 0, 6 * sizeof(tSNode));
        Range(snodes[0], 0);
        Range(snodes[3], 1);
        Range(snodes[5], 1);
        snodes[5].v[1] = 6;
        // The root count must equal n[0] * n[1] * n[2] = 2 * 1 * 1, and the box (0,0,0)-(2,1,1)
        // holds those two cells of size 1.
        header.roots = 2;
        float box[6] = {0, 0, 0, 2, 1, 1};
        std::memcpy(header.box, box, sizeof box);
        header.cell = 1;
        header.n[0] = 2;
        header.n[1] = header.n[2] = 1;
    }
    static void SetBox(tONode& n, float x, float y, float z, float s)
    {
        // Min corner then max corner, six floats.
        float b[6] = {x, y, z, x + s, y + s, z + s};
        std::memcpy(n.box, b, sizeof b);
    }
    static void Range(tSNode& s, int tri)
    {
        // v[4] is the first draw index, 3 * tri; v[5] and v[6] are the first collision triangle
        // and the triangle count; v[7] starts at -1.
        s.v[0] = 3;
        s.v[1] = 3;
        s.v[4] = 3 * tri;
        s.v[5] = tri;
        s.v[6] = 1;
        s.v[7] = -1;
    }
    static void RO(cMeshBytes& out, int kind, const cMeshBytes& body)
    {
        // The 12-byte head is the tag "RO", a 16-bit kind, an int 1 and a length counting head
        // plus body, which lets a reader skip a chunk it does not know.
        out.Raw("RO", 2).U16((uint16_t)kind).I32(1).I32((int32_t)body.Size() + 12).Raw(body.bytes.data(), body.Size());
    }
    cMeshBytes Payload() const
    {
        // Chunks in order: kind 1 vertices and 16-bit indices, the optional extra, 2 nodes at 64
        // bytes each, 4 S-nodes at 32 bytes each, 8 shader names, 16 the raw header, 32 collision
        // data, 64 a single zero.
        cMeshBytes p, b;
        b.I32(6);
        for (int i = 0; i < 6; ++i) {
            // Each vertex is its 12-byte position and five fixed floats, 32 bytes in all.
            b.Raw(&verts[3 * i], 12).F32(0).F32(0).F32(1).F32(0).F32(0);
        }
        b.I32((int32_t)idx.size());
        for (int i : idx)
            b.U16((uint16_t)i);
        RO(p, 1, b);
        if (extraKind)
            RO(p, extraKind, cMeshBytes().I32(12345));
        RO(p, 2, cMeshBytes().I32((int32_t)nodes.size()).Raw(nodes.data(), nodes.size() * 64));
        RO(p, 4, cMeshBytes().I32((int32_t)snodes.size()).Raw(snodes.data(), snodes.size() * 32));
        // Two names follow the count, the second being wallShader, whose length counts the zero
        // byte written after it.
        RO(p, 8, cMeshBytes().I32(2).I32(0).I32((int32_t)wallShader.size() + 1).Text(wallShader).Raw("", 1));
        RO(p, 16, cMeshBytes().Raw(&header, sizeof header));
        cMeshBytes c;
        // Vertex, index and triangle counts, then positions, 32-bit indices and normals, then one
        // axis byte per triangle.
        c.I32((int32_t)verts.size() / 3).I32((int32_t)idx.size()).I32((int32_t)normals.size() / 3);
        c.Raw(verts.data(), verts.size() * 4).Raw(idx.data(), idx.size() * 4).Raw(normals.data(), normals.size() * 4);
        for (size_t t = 0; t < normals.size() / 3; ++t)
            c.Raw(normals[3 * t + 2] != 0 ? "\2" : "\0", 1);
        RO(p, 32, c);
        RO(p, 64, cMeshBytes().I32(0));
        return p;
    }
    // A big mesh file: OCT first, then the mesh's own chunks, which the octree must not swallow.
    cMeshBytes File() const
    {
        cMeshBytes f;
        cMeshBytes p = Payload();
        f.Header("ZDMO").Begin(CHUNK_OCT).Raw(p.bytes.data(), p.Size()).End();
        f.Begin(CHUNK_BOUND);
        // The bound corners reach 3, which the first test reads back as boxMax.x.
        CubeCorners(f, 3);
        f.End();
        f.Begin(CHUNK_DUMMY).I32(1).I32(0).DummyBase("Gun", 1, 2, 3).End();
        // Dock is the only static, so lookups by its name give index 0.
        f.Begin(CHUNK_STATIC).I32(1).I32(0x10000).DummyBase("Dock", 0, 0, 5).End();
        return f;
    }
};

class OctTest : public MeshFixture {
protected:
    cOctKeeper* Oct(std::unique_ptr<cMesh>& m)
    {
        auto* big = dynamic_cast<cMeshBig*>(m.get());
        // Null when the mesh did not load as a cMeshBig.
        return big ? big->oct : nullptr;
    }
};

}  // namespace

TEST_F(OctTest, BigMeshLoadsTheOctreeAndStillReadsTheChunksAfterIt)
{
    auto m = Load(tOctLevel().File());
    ASSERT_NE(m, nullptr);
    cOctKeeper* oct = Oct(m);
    ASSERT_NE(oct, nullptr);
    // Full counts show every octree chunk was read; boxMax and the Dock static show the chunks
    // after OCT were read too.
    EXPECT_EQ(oct->nodes.size(), 10u);
    EXPECT_EQ(oct->snodes.size(), 6u);
    EXPECT_EQ(oct->shaders.size(), 2u);
    EXPECT_EQ(oct->indices.size(), 6u);
    EXPECT_EQ(oct->colIndices.size(), 6u);
    EXPECT_FLOAT_EQ(m->boxMax.x, 3);
    EXPECT_EQ(m->GetStatic("Dock"), 0);
    // The mesh's own queries go through the tree.
    float fraction = -1;
    EXPECT_EQ(m->RayHit({0.05f, 0.1f, 0.2f}, {1.9f, 0.1f, 0.2f}, 0, 0, nullptr, nullptr, &fraction), 1);
    // The ray from x 0.05 to 1.9 is 1.85 long and meets the wall at x 1.25, 1.2 along it.
    EXPECT_NEAR(fraction, 1.2f / 1.85f, 1e-5);
}

TEST_F(OctTest, UnknownRoChunkIsLoggedAndSkippedByItsLength)
{
    cLogCapture log;
    tOctLevel level;
    // Kind 3 is unknown to the reader; its 4-byte body is passed over by the head's length, so the
    // nodes chunk after it still reads.
    level.extraKind = 3;
    auto m = Load(level.File());
    ASSERT_NE(Oct(m), nullptr);
    EXPECT_NE(log.DebugText().find("Unknown LOD CHUNK !: 3\n"), std::string::npos);
    // An unregistered shader name is logged and drawn with shader 0.
    EXPECT_NE(log.DebugText().find("Mesh Shader Wall Not Found\n"), std::string::npos);
    EXPECT_EQ(Oct(m)->shaders, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(Oct(m)->nodes.size(), 10u);
}

// Every index a query follows is checked at load: each corruption refuses the octree.
TEST_F(OctTest, CorruptIndicesRefuseTheOctree)
{
    // Worked cases: firstChild 3 puts children at 3..10 past 10 nodes; firstSNode 5 needs S-nodes
    // 5 and 6 of 6; S-node 3 with start 1 and count 2 ends at 3 against 2 collision triangles; 2 *
    // 20 * 1 = 40 roots exceed 10 nodes; index 6 is past the six vertices.
    struct tCase {
        const char* name;
        std::function<void(tOctLevel&)> spoil;
    } cases[] = {
        {"neighbour past the nodes", [](tOctLevel& l) { l.nodes[0].neighbour[3] = 10; }},
        {"neighbour below -1", [](tOctLevel& l) { l.nodes[5].neighbour[1] = -2; }},
        {"children past the nodes", [](tOctLevel& l) { l.nodes[1].firstChild = 3; }},
        {"child is its own parent", [](tOctLevel& l) { l.nodes[1].firstChild = 1; }},
        {"child before its parent", [](tOctLevel& l) { l.nodes[2].firstChild = 0; }},
        {"split flag without children", [](tOctLevel& l) { l.nodes[1].firstChild = -1; }},
        {"S-nodes past the array", [](tOctLevel& l) { l.nodes[2].firstSNode = 5; }},
        {"S-node draw range past the indices", [](tOctLevel& l) { l.snodes[0].v[4] = 5, l.snodes[0].v[0] = 1; }},
        {"two parents share children", [](tOctLevel& l) { l.nodes[0].firstChild = 2; }},
        {"a root as a child", [](tOctLevel& l) { l.nodes[0].firstChild = 1; }},
        {"S-node triangles past the collision", [](tOctLevel& l) { l.snodes[3].v[6] = 2; }},
        {"S-node negative start", [](tOctLevel& l) { l.snodes[0].v[5] = -1; }},
        {"root count not nx*ny*nz", [](tOctLevel& l) { l.header.roots = 3; }},
        {"more roots than nodes", [](tOctLevel& l) { l.header.n[1] = 20, l.header.roots = 40; }},
        {"zero cells", [](tOctLevel& l) { l.header.n[2] = 0, l.header.roots = 0; }},
        {"cell size 0", [](tOctLevel& l) { l.header.cell = 0; }},
        {"collision index past the vertices", [](tOctLevel& l) { l.idx[4] = 6; }},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        tOctLevel level;
        // A fresh level per case, so only one field differs from the valid layout.
        c.spoil(level);
        cOctKeeper oct;
        cMeshBytes p = level.Payload();
        std::unique_ptr<cFile> f(p.Stream());
        EXPECT_EQ(oct.Load(f.get(), p.Size()), 0);
    }
}

TEST_F(OctTest, ChunkLengthPastThePayloadIsRefused)
{
    cMeshBytes p = tOctLevel().Payload();
    // The geometry chunk claims more bytes than the payload holds.
    int32_t big = (int32_t)p.Size() + 4;
    // Offset 8 is the first chunk's length field, after the 2-byte tag, the 2-byte kind and the
    // int 1.
    std::memcpy(&p.bytes[8], &big, 4);
    std::unique_ptr<cFile> f(p.Stream());
    cOctKeeper oct;
    EXPECT_EQ(oct.Load(f.get(), p.Size()), 0);
}

TEST_F(OctTest, RaysWalkTheGridAndStopAtTheirEnd)
{
    cMeshBytes p = tOctLevel().Payload();
    std::unique_ptr<cFile> f(p.Stream());
    cOctKeeper oct;
    ASSERT_EQ(oct.Load(f.get(), p.Size()), 1);
    // The wall is one-sided: rays running +x meet its -x face, the reverse run misses. The beside
    // ray crosses x 1.25 at y + z = 0.9, outside the triangle's y + z <= 0.5.
    struct tRay {
        const char* name;
        tVector3 from, to;
        int hit;
        tVector3 point, normal;
    } rays[] = {
        {"hit in the second cell", {0.05f, 0.1f, 0.2f}, {1.9f, 0.1f, 0.2f}, 1, {1.25f, 0.1f, 0.2f}, {-1, 0, 0}},
        {"start outside the box", {-1, 0.1f, 0.2f}, {1.9f, 0.1f, 0.2f}, 1, {1.25f, 0.1f, 0.2f}, {-1, 0, 0}},
        {"down onto the floor", {0.3f, 0.3f, 0.9f}, {0.3f, 0.3f, -0.5f}, 1, {0.3f, 0.3f, 0.1f}, {0, 0, 1}},
        {"miss beside the box", {0.5f, 2, 0.5f}, {1.5f, 2, 0.5f}, 0, {}, {}},
        {"length 0", {1.25f, 0.1f, 0.2f}, {1.25f, 0.1f, 0.2f}, 0, {}, {}},
        {"ends before the wall", {0.05f, 0.1f, 0.2f}, {1.2f, 0.1f, 0.2f}, 0, {}, {}},
        {"starts just past the wall", {1.3f, 0.1f, 0.2f}, {1.9f, 0.1f, 0.2f}, 0, {}, {}},
        {"wall seen from behind", {1.9f, 0.1f, 0.2f}, {0.05f, 0.1f, 0.2f}, 0, {}, {}},
        {"beside the wall's triangle", {0.05f, 0.45f, 0.45f}, {1.9f, 0.45f, 0.45f}, 0, {}, {}},
    };
    for (const tRay& r : rays) {
        SCOPED_TRACE(r.name);
        // Sentinels of -9 make a missing write fail the checks.
        tVector3 point{-9, -9, -9}, normal{-9, -9, -9};
        float fraction = -1;
        ASSERT_EQ(oct.RayHit(r.from, r.to, &point, &normal, &fraction), r.hit);
        if (!r.hit)
            continue;
        EXPECT_NEAR(point.x, r.point.x, 1e-5);
        EXPECT_NEAR(point.y, r.point.y, 1e-5);
        EXPECT_NEAR(point.z, r.point.z, 1e-5);
        EXPECT_FLOAT_EQ(normal.x, r.normal.x);
        EXPECT_FLOAT_EQ(normal.z, r.normal.z);
        // The fraction is the hit's distance from the start over the ray's length, 1.2 / 1.85 for
        // the first ray.
        float len = std::sqrt((r.to.x - r.from.x) * (r.to.x - r.from.x) + (r.to.y - r.from.y) * (r.to.y - r.from.y) +
                              (r.to.z - r.from.z) * (r.to.z - r.from.z));
        float along = std::sqrt((point.x - r.from.x) * (point.x - r.from.x) +
                                (point.y - r.from.y) * (point.y - r.from.y) +
                                (point.z - r.from.z) * (point.z - r.from.z));
        EXPECT_NEAR(fraction, along / len, 1e-5);
    }
}

// A neighbour ring that loops back passes the index checks; the visit stamps end the walk.
TEST_F(OctTest, NeighbourCycleEndsTheWalk)
{
    tOctLevel level;
    // Node 1's +x side now leads back to node 0 and node 0's -x side to node 1, so a walk leaving
    // either end re-enters the grid.
    level.nodes[1].neighbour[3] = 0;
    level.nodes[0].neighbour[0] = 1;
    cMeshBytes p = level.Payload();
    std::unique_ptr<cFile> f(p.Stream());
    cOctKeeper oct;
    ASSERT_EQ(oct.Load(f.get(), p.Size()), 1);
    // At y and z 0.9 both rays miss the floor and the wall, so only already-visited cells stop the
    // walk; it must return 0 in each direction.
    EXPECT_EQ(oct.RayHit({0.05f, 0.9f, 0.9f}, {1.99f, 0.9f, 0.9f}, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(oct.RayHit({1.9f, 0.9f, 0.9f}, {0.01f, 0.9f, 0.9f}, nullptr, nullptr, nullptr), 0);
}

TEST_F(OctTest, SphereTouchingAWallReportsTheNearestPoint)
{
    cMeshBytes p = tOctLevel().Payload();
    std::unique_ptr<cFile> f(p.Stream());
    cOctKeeper oct;
    ASSERT_EQ(oct.Load(f.get(), p.Size()), 1);
    struct tBall {
        const char* name;
        tVector3 centre;
        float radius;
        int touch;
        tVector3 point;
    } balls[] = {
        {"wall across the cell boundary", {0.98f, 0.05f, 0.4f}, 0.3f, 1, {1.25f, 0.05f, 0.4f}},
        {"wall from inside its cell", {1.35f, 0.1f, 0.2f}, 0.2f, 1, {1.25f, 0.1f, 0.2f}},
        {"floor", {0.5f, 0.3f, 0.25f}, 0.2f, 1, {0.5f, 0.3f, 0.1f}},
        {"short of the wall", {1.35f, 0.1f, 0.2f}, 0.05f, 0, {}},
        {"outside everything", {5, 5, 5}, 1, 0, {}},
    };
    for (const tBall& b : balls) {
        SCOPED_TRACE(b.name);
        tVector3 point{}, normal{};
        tCollQuery q{};
        // Start and end are equal: a sphere at rest.
        q.start = q.end = b.centre;
        q.radius = b.radius;
        q.point = &point;
        q.normal = &normal;
        ASSERT_EQ(oct.SphereColl(&q), b.touch);
        if (!b.touch)
            continue;
        EXPECT_LT(q.t, 1.0f);
        EXPECT_NEAR(point.x, b.point.x, 1e-5);
        EXPECT_NEAR(point.y, b.point.y, 1e-5);
        EXPECT_NEAR(point.z, b.point.z, 1e-5);
    }
}

TEST_F(OctTest, MovingSphereMeetsFacesAndEdgesAcrossCells)
{
    cMeshBytes p = tOctLevel().Payload();
    std::unique_ptr<cFile> f(p.Stream());
    cOctKeeper oct;
    ASSERT_EQ(oct.Load(f.get(), p.Size()), 1);
    // At y = z = 0.3 the sweep passes the edge y + z = 0.5 at squared distance (0.1 / sqrt 2)^2 =
    // 0.005 in the yz plane, so with radius 0.1 the centre meets it sqrt(0.01 - 0.005) ~ 0.0707
    // before x 1.25, near 1.1793, t ~ 0.4852.
    const float edgeX = 1.25f - std::sqrt(0.01f - 0.005f);
    // Face hits expect the centre at contact (1.25 - 0.1 = 1.15 at the wall, 0.1 + 0.1 = 0.2 over
    // the floor); the edge hit expects the point on the edge. t is the share of the move, e.g.
    // (1.15 - 0.5) / 1.4.
    struct tSweep {
        const char* name;
        tVector3 start, end;
        int hit;
        float t;
        tVector3 point;
        uint32_t edge;
    } sweeps[] = {
        {"wall face from the first cell", {0.5f, 0.1f, 0.25f}, {1.9f, 0.1f, 0.25f}, 1, 0.65f / 1.4f,
         {1.15f, 0.1f, 0.25f}, 0},
        {"wall's slanted edge", {0.5f, 0.3f, 0.3f}, {1.9f, 0.3f, 0.3f}, 1, (edgeX - 0.5f) / 1.4f,
         {1.25f, 0.25f, 0.25f}, COLL_EDGE},
        {"over the wall", {0.5f, 0.8f, 0.8f}, {1.9f, 0.8f, 0.8f}, 0, 0, {}, 0},
        {"stops short of the wall", {0.5f, 0.1f, 0.25f}, {1.1f, 0.1f, 0.25f}, 0, 0, {}, 0},
        {"down onto the floor", {0.4f, 0.4f, 0.9f}, {0.4f, 0.4f, 0.0f}, 1, 0.7f / 0.9f, {0.4f, 0.4f, 0.2f}, 0},
    };
    for (const tSweep& s : sweeps) {
        SCOPED_TRACE(s.name);
        tVector3 point{}, normal{};
        tCollQuery q{};
        q.start = s.start;
        q.end = s.end;
        q.radius = 0.1f;
        // COLL_EDGE goes in set; the check below expects it kept for the edge hit and cleared for
        // face hits.
        q.flags = COLL_EDGE;
        q.point = &point;
        q.normal = &normal;
        ASSERT_EQ(oct.SphereLineColl(&q), s.hit);
        float dx = s.end.x - s.start.x, dy = s.end.y - s.start.y, dz = s.end.z - s.start.z;
        // moveLenSq is compared with the move's plain length, 1.4 for the x sweeps, hit or not.
        EXPECT_NEAR(q.moveLenSq, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-5);
        if (!s.hit)
            continue;
        EXPECT_NEAR(q.t, s.t, 1e-4);
        EXPECT_NEAR(point.x, s.point.x, 1e-4);
        EXPECT_NEAR(point.y, s.point.y, 1e-4);
        EXPECT_NEAR(point.z, s.point.z, 1e-4);
        EXPECT_EQ(q.flags & COLL_EDGE, s.edge);
    }
}

TEST_F(OctTest, SavedBigMeshReadsBackWithTheSameOctreeAndPayload)
{
    tOctLevel level;
    auto m = Load(level.File());
    ASSERT_NE(Oct(m), nullptr);
    std::string path = MakeTempDir("octsave") + "/level.zdm";
    ASSERT_EQ(m->Save(path.c_str()), 1);
    std::string saved = ReadWholeFile(path);
    cMeshBytes payload = level.Payload();
    // OCT comes first, right after the 12-byte file head and its own 16-byte header.
    ASSERT_GT(saved.size(), 28 + payload.Size());
    // The OCT payload is written back byte for byte.
    EXPECT_EQ(saved.substr(28, payload.Size()), std::string(payload.bytes.begin(), payload.bytes.end()));

    cMeshBytes again;
    again.bytes.assign(saved.begin(), saved.end());
    auto back = Load(again);
    ASSERT_NE(Oct(back), nullptr);
    // Names, statics and ray queries all survive the round trip.
    EXPECT_EQ(Oct(back)->shaderNames.at(1), "Wall");
    EXPECT_EQ(back->GetStatic("Dock"), 0);
    EXPECT_EQ(Oct(back)->RayHit({0.05f, 0.1f, 0.2f}, {1.9f, 0.1f, 0.2f}, nullptr, nullptr, nullptr), 1);
}

TEST_F(OctTest, ComputeCollisionDerivesTrianglesAndEdgesFromTheGeometry)
{
    tOctLevel level;
    // A third triangle (1, 0, 5) shares the floor's edge 0-1 in the opposite order.
    level.idx = {0, 1, 2, 3, 4, 5, 1, 0, 5};
    // One normal per triangle, keeping the triangle count at 3.
    level.normals.insert(level.normals.end(), {0, 0, 1});
    cMeshBytes p = level.Payload();
    std::unique_ptr<cFile> f(p.Stream());
    cOctKeeper oct;
    ASSERT_EQ(oct.Load(f.get(), p.Size()), 1);
    // With both cleared, the sizes checked below can only come from ComputeCollision.
    oct.colVerts.clear();
    oct.colNormals.clear();
    cLogCapture log;
    ASSERT_EQ(oct.ComputeCollision(), 1);
    // S-nodes 3 and 5 hold the same wall: its four edges count for both.
    EXPECT_NE(log.DebugText().find("Assigned Edges: 12 (8 : 16) Unassigned: 0\n"), std::string::npos)
        << log.DebugText();
    // Only the first two triangles' normals are compared: the third, (0.9,0.1,0.1), (0.1,0.1,0.1),
    // (1.25,0.5,0), is not flat in z; its cross product lies along +-(0, 0.08, 0.32).
    ASSERT_EQ(oct.colNormals.size(), 9u);
    EXPECT_EQ(std::vector<float>(oct.colNormals.begin(), oct.colNormals.begin() + 6),
              (std::vector<float>{0, 0, 1, -1, 0, 0}));
    // Largest normal component per triangle: z for the floor and the third triangle, x for the
    // wall.
    EXPECT_EQ(oct.colAxes, (std::vector<uint8_t>{2, 0, 2}));
    // 9 edges less the shared one.
    EXPECT_EQ(oct.edges, (std::vector<int32_t>{0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3, 0, 5, 5, 1}));
    // S-node 0 holds the floor (vertices 0..2): edges 0-1, 1-2, 2-0 and 0-5 start there.
    EXPECT_EQ(oct.snodes[0].v[2], 4);
    EXPECT_EQ(oct.snodes[0].v[7], 0);
    // S-node 3 holds the wall (vertices 3..5): 3-4, 4-5, 5-3 and 5-1.
    EXPECT_EQ(oct.snodes[3].v[2], 4);
    EXPECT_EQ(oct.snodes[3].v[7], 6);
    // S-node 1 holds no triangles and gets -1.
    EXPECT_EQ(oct.snodes[1].v[7], -1);
    // The derived data answers queries as the loaded data did.
    EXPECT_EQ(oct.RayHit({0.05f, 0.1f, 0.2f}, {1.9f, 0.1f, 0.2f}, nullptr, nullptr, nullptr), 1);

    // Index 6 is one past the six vertices, so the rebuild refuses.
    oct.indices[4] = 6;
    EXPECT_EQ(oct.ComputeCollision(), 0);
}

namespace {

// An axis box as six inward planes: lo <= p <= hi.
void BoxFrustum(cCamera* camera, tVector3 lo, tVector3 hi)
{
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int a = 0; a < 3; ++a)
        for (int side = 0; side < 2; ++side) {
            tFrustumPlane& p = camera->planes[2 * a + side];
            float n[3] = {0, 0, 0};
            // Slot 2a is the low face, normal +a and d = lo; slot 2a + 1 the high face, normal -a
            // and d = -hi. Inside means n.p >= d: for hi x 5.8, -x >= -5.8.
            n[a] = side ? -1.0f : 1.0f;
            p.normal = {n[0], n[1], n[2]};
            p.d = side ? -h[a] : l[a];
            p.signCode = PlaneSignCode(p.normal);
        }
}

// Counts debug lines by colour; draws nothing else.
class cLineRender : public cFakeRender {
public:
    int DrawLine3D(const tVector3&, const tVector3&, uint32_t colour, uint32_t) override
    {
        ++lines[colour];
        return 1;
    }
    void FlushLines3D() override { ++flushes3D; }
    // Line count per colour.
    std::map<uint32_t, int> lines;
    int flushes3D = 0;
};

}  // namespace

// The fixture's floor is index 0..2 (shader 0, cell 0) and its wall index 3..5 (shader 1, in
// the split cell's first child; S-node 5 draws it for the whole cell with vertex count 6).
TEST_F(OctTest, DrawCullsNodesAgainstTheFrustumInMeshSpace)
{
    tOctLevel level;
    level.wallShader = "Glass";
    auto m = Load(level.File());
    ASSERT_NE(Oct(m), nullptr);
    // "Glass" resolves to 7, unlike the unregistered "Wall", which gets 0.
    EXPECT_EQ(Oct(m)->shaders, (std::vector<int32_t>{0, 7}));
    cCamera* camera = render->GetCurCamera();
    ASSERT_NE(camera, nullptr);
    // The child's S-node 3 and the cell's S-node 5 differ only in vertex count, 3 against 6.
    const std::string floor = "DrawIndexedPrimitive(4,0,3,0,1)", wall = "DrawIndexedPrimitive(4,3,3,3,1)";
    struct tView {
        const char* name;
        tVector3 lo, hi;
        float shiftX;  // the mesh's world position along x
        std::string draws;
    } views[] = {
        {"everything inside: one draw per shader and cell, the split cell whole", {-10, -10, -10}, {10, 10, 10}, 0,
         floor + " DrawIndexedPrimitive(4,3,6,3,1)"},
        {"part of the split cell: only its child with triangles", {1.2f, -10, -10}, {1.35f, 10, 10}, 0, wall},
        {"culled", {5, -10, -10}, {6, 10, 10}, 0, ""},
        {"cell 0.05 behind a plane is drawn", {-10, -10, -10}, {-0.05f, 10, 10}, 0, floor},
        {"cell 0.15 behind a plane is not", {-10, -10, -10}, {-0.15f, 10, 10}, 0, ""},
        {"planes follow the world matrix", {5, -10, -10}, {5.8f, 10, 10}, 5, floor},
    };
    // View two, x 1.2..1.35, misses node 0 and cuts node 1, so only child 0 (x 1..1.5) draws. The
    // last, x 5..5.8 with the mesh at 5, is x 0..0.8 in mesh space: node 0 draws, node 1 lies 0.2
    // beyond and is culled.
    for (const tView& v : views) {
        SCOPED_TRACE(v.name);
        BoxFrustum(camera, v.lo, v.hi);
        tMatrix4 world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {v.shiftX, 0, 0, 1}}};
        render->SetWorldMat(world);
        size_t mark = gfx->calls.size();
        m->Draw(0, -1);
        // Only draw calls issued during this view are compared.
        EXPECT_EQ(gfx->Since(mark, "DrawIndexed"), v.draws);
    }
    // The planes as last drawn go back into the saved header.
    tFrustumPlane saved;
    std::memcpy(&saved, Oct(m)->header.planes[FRUSTUM_RIGHT], sizeof saved);
    // The last view's plane x <= 5.8 in world is x <= 0.8 in mesh space, so d = -0.8: the header
    // keeps mesh-space planes.
    EXPECT_FLOAT_EQ(saved.d, -0.8f);

    // Buffers dropped with the device come back at the next draw.
    m->ReleaseBuf();
    EXPECT_EQ(Oct(m)->vb, nullptr);
    BoxFrustum(camera, views[0].lo, views[0].hi);
    render->SetWorldMat(tMatrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    size_t mark = gfx->calls.size();
    m->Draw(0, -1);
    // The rebuilt buffers give the same draws as the first view.
    EXPECT_EQ(gfx->Since(mark, "DrawIndexed"), views[0].draws);
}

TEST_F(OctTest, DebugBoxesOnlyForNodesThatExist)
{
    for (int extra : {0, 11}) {
        SCOPED_TRACE(extra);
        tOctLevel level;
        // Unlinked empty leaves after the tree make nodes 18 and 20 exist.
        for (int i = 0; i < extra; ++i)
            level.nodes.push_back(level.nodes[9]);
        auto m = Load(level.File());
        ASSERT_NE(Oct(m), nullptr);
        cLineRender lines;
        // rdrawoct is on only for this draw, so other tests draw no boxes.
        rdrawoct = 1;
        m->Draw(0, -1);
        rdrawoct = 0;
        const int boxes = 10 + extra;
        // Red and green boxes of 12 lines each appear only with the extra nodes; white boxes cover
        // the rest, one fewer when they do.
        EXPECT_EQ(lines.lines[0xFFFF0000], extra ? 12 : 0);
        EXPECT_EQ(lines.lines[0xFF00FF00], extra ? 12 : 0);
        EXPECT_EQ(lines.lines[0xFFFFFFFF], 12 * (boxes - (extra ? 1 : 0)));
        // One flush per draw, whatever the number of boxes.
        EXPECT_EQ(lines.flushes3D, 1);
    }
}
