// Builds a big mesh's octree from level geometry: a triangle soup with shaders becomes a grid of
// root cells, split into octants while a cell holds more triangles than its budget. Triangles are
// cut at every cell face they cross, so each piece lies inside one leaf: a leaf draws and answers
// queries with what it holds, and a node drawn whole draws each piece once.
#pragma once
#include <string>
#include <vector>

class cOctKeeper;
class cMeshBig;

// A vertex as the octree draws it (vertex format 5).
struct tOctVertex {
    float x, y, z, nx, ny, nz, u, v;
};

struct tOctTriangle {
    tOctVertex v[3];
    int shader;  // index into the shader names
};

struct tOctBuildParams {
    float cell = 0;      // edge of a root cell; 0 picks one from the geometry's extent
    int leafBudget = 128; // a cell holding more pieces than this is split
    int maxDepth = 6;    // levels of splitting below the root cells
};

// Fills oct (replacing what it held) with the tree, its buffers' contents, the shader names,
// collision and edges. 0 with *error set when the soup cannot be built: no triangles, a
// coordinate that is not finite, a shader index out of range, or more vertices than the 16-bit
// index buffer can name.
int BuildOctree(const std::vector<tOctTriangle>& triangles, const std::vector<std::string>& shaderNames,
                const tOctBuildParams& params, cOctKeeper* oct, std::string* error);

// Builds the octree into the big mesh (replacing its tree) and takes the tree's box as the
// mesh's bound. 0 with *error on failure, the mesh left without a tree.
int BuildLevelMesh(cMeshBig* mesh, const std::vector<tOctTriangle>& triangles,
                   const std::vector<std::string>& shaderNames, const tOctBuildParams& params, std::string* error);
