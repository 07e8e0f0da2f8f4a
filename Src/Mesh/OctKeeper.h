// The octree of a big mesh's level geometry: a grid of root cells split into octants, loaded from
// the RO chunks of the OCT payload, with every index checked so queries stay in bounds.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Mesh/Mesh.h"
#include "Render/Camera.h"

class cFile;
class cVBuffer;
class cVIndex;

struct tONode {
    float box[6];  // min x, y, z, max x, y, z
    int32_t neighbour[6];
    int32_t firstChild;
    int32_t firstSNode;
    int32_t stamp;
    int32_t flags;  // OCT_SPLIT, OCT_TRIS
};
enum { OCT_SPLIT = 1, OCT_TRIS = 2 };
// Deeper trees are refused at load: node boxes would stop halving long before.
const int kMaxOctDepth = 40;

struct tSNode {
    int32_t v[8];  // 0 index length, 1 vertex count, 2 edge count, 4 first index, 5 first triangle, 6 triangles, 7 first edge
};

struct tOctHeader {
    int32_t roots;
    float box[6];
    uint8_t planes[6][20];
    float cell;
    int32_t n[3];
};
static_assert(sizeof(tONode) == 64 && sizeof(tSNode) == 32 && sizeof(tOctHeader) == 164, "file layout");
static_assert(sizeof(tFrustumPlane) == 20, "a header plane");

class cOctKeeper {
public:
    cOctKeeper() = default;
    cOctKeeper(const cOctKeeper&) = delete;
    cOctKeeper& operator=(const cOctKeeper&) = delete;
    ~cOctKeeper();

    // Reads RO chunks up to end (the OCT payload's end); 0 on a short read or any index out of range.
    int Load(cFile* file, int64_t end);
    // Fraction (0..1 along from..to) written when given; 1 on a hit.
    int RayHit(const tVector3& from, const tVector3& to, tVector3* point, tVector3* normal, float* fraction);
    // Sphere at the query's end against the triangles of the cells it touches; 1 on contact.
    int SphereColl(tCollQuery* q);
    // Sphere moving from the query's start to its end: the earliest contact (t along the move) with
    // a face, an edge (COLL_EDGE) or a corner over every cell the swept sphere overlaps. The query's
    // moveLenSq word gets the move's length.
    int SphereLineColl(tCollQuery* q);
    // Collision vertices, triangles, normals, axes and unique edges from the geometry, and each
    // S-node's edges (those starting at a vertex of its index range). 0 on an index past the vertices.
    int ComputeCollision();
    // Writes the RO chunks back; adds their bytes to *size. 0 on a short write.
    int Save(FILE* f, int* size) const;
    // The nodes in the current camera's frustum (seen through the renderer's world matrix): one
    // ranged indexed draw per shader for a node wholly inside or a visible leaf. Then the debug
    // boxes, normals and faces when switched on.
    void Draw();
    // Drops the device buffers; the next Draw makes them again from the geometry kept here.
    void ReleaseBuf();
    // Drops the collision data and the edges.
    void ReleaseCol();
    // A collision triangle's normal, and with it its axis byte.
    void SetNormal(int tri, const tVector3& n);

    std::vector<uint8_t> vertices;  // 32-byte vertices
    std::vector<uint16_t> indices;
    std::vector<tONode> nodes;
    std::vector<tSNode> snodes;
    std::vector<int32_t> shaders;  // shader IDs, 0 for an unknown name
    std::vector<std::string> shaderNames;  // "" for an unnamed entry
    tOctHeader header{};
    bool haveHeader = false;
    std::vector<float> colVerts, colNormals;
    std::vector<int32_t> colIndices, edges;
    std::vector<uint8_t> colAxes;
    int32_t counter = 0;
    tFrustumPlane local[FRUSTUM_PLANES]{};  // the camera's planes in mesh space, as last drawn
    cVBuffer* vb = nullptr;
    cVIndex* vi = nullptr;
    uint32_t fvf = 0;
    int vertexSize = 32;

private:
    std::vector<int> walk;  // the node walk's stack, kept between queries
    int Check();
    int MakeBuffers();
    void DrawRec(int node, int shader);
    // Every node under the root cells that overlap lo..hi and that accepts the node's box (and
    // holds triangles), each once per query; leaf(node) for the leaves.
    template <class Accept, class Leaf>
    void WalkNodes(const tVector3& lo, const tVector3& hi, Accept accept, Leaf leaf);
    int RootCell(const tVector3& p) const;
    // The cell along one axis, clamped to the grid.
    int RootCell(float v, int axis) const;
    int ChildAt(const tONode& n, const tVector3& p) const;
    // Exit face toward dir (0..5) and the distance along dir to it.
    int Exit(const tONode& n, const tVector3& p, const tVector3& dir, float* dist) const;
    void SweepTri(int tri, tCollQuery* q) const;
    int TriSegment(int tri, const tVector3& a, const tVector3& b, tVector3* hit) const;
    tVector3 V(int i) const { return {colVerts[3 * i], colVerts[3 * i + 1], colVerts[3 * i + 2]}; }
    tVector3 N(int t) const { return {colNormals[3 * t], colNormals[3 * t + 1], colNormals[3 * t + 2]}; }
};
