// The older mesh format: a text header, then text or binary faces.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Core/File.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "Mesh/Mesh.h"
#include "Render/Render.h"
#include "Render/VBuffer.h"

namespace {

// One output vertex: position, normal and texture coordinates, eight floats or 32 bytes, which is
// the stride of the vertex buffer it is copied into.
struct tOldVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// A face never has more corners than the record holds.
const int kMaxFaces = 1 << 20;

// Appends each face's corner count to corners and its corners to out. Versions above 6 use fixed
// 172-byte binary records: an int32 corner count at offset 0, nine floats per corner from offset
// 16 (position first, texture coordinates seventh and eighth), and the face normal at offset 160.
// Older versions are text.
int ReadFaces(cFile* file, const char* path, int faces, int version, float scale, std::vector<tOldVertex>& out,
              std::vector<uint8_t>& corners)
{
    char line[256];
    if (version > 6) {
        for (int f = 0; f < faces; ++f) {
            uint8_t rec[172];
            if (file->Read(rec, 172) != 172) {
                g_log.Print(LOG_SYSTEM, "Read Error loading file %s\n", path);
                return 0;
            }
            int32_t points;
            memcpy(&points, rec, 4);
            // Only triangles and quads are accepted; any other corner count stops the load.
            if (points < 3 || points > 4) {
                g_log.Print(LOG_SYSTEM, "Read Error loading file %s\n", path);
                return 0;
            }
            float normal[3];
            memcpy(normal, rec + 160, 12);
            corners.push_back((uint8_t)points);
            for (int c = 0; c < points; ++c) {
                float k[9];
                memcpy(k, rec + 16 + 36 * c, 36);
                // Positions are multiplied by scale, while normals and texture coordinates are
                // left as stored.
                out.push_back({k[0] * scale, k[1] * scale, k[2] * scale, normal[0], normal[1], normal[2], k[6], k[7]});
            }
        }
        return 1;
    }
    // In the text form, every face's corner count comes first, one per line, and then the faces
    // follow in the same order.
    std::vector<int> counts((size_t)faces);
    for (int f = 0; f < faces; ++f) {
        if (!file->ReadLine(line, sizeof line) || sscanf(line, "%i", &counts[f]) != 1 || counts[f] < 3 ||
            counts[f] > 4)
            return 0;
    }
    for (int f = 0; f < faces; ++f) {
        corners.push_back((uint8_t)counts[f]);
        float k[4][5];
        // Four corner lines are read for every face, a triangle included, and only the first
        // counts[f] of them are used.
        for (auto& c : k)
            if (!file->ReadLine(line, sizeof line) || sscanf(line, "%f %f %f %f %f", &c[0], &c[1], &c[2], &c[3], &c[4]) != 5)
                return 0;
        int a, b;
        float n[3];
        // The line of two integers is read and then not used; the line after it holds the normal,
        // which is stored negated.
        if (!file->ReadLine(line, sizeof line) || sscanf(line, "%i %i", &a, &b) != 2 || !file->ReadLine(line, sizeof line) ||
            sscanf(line, "%f %f %f", &n[0], &n[1], &n[2]) != 3)
            return 0;
        for (int c = 0; c < counts[f]; ++c)
            out.push_back({k[c][0] * scale, k[c][1] * scale, k[c][2] * scale, -n[0], -n[1], -n[2],
                           k[c][3] * 0.00390625f, k[c][4] * 0.00390625f});
    }
    return 1;
}

}  // namespace

// Reads the Points, Faces and Version lines. For versions above 5 it then reads an optional Shield
// block and a Scale line, and for versions above 6 a Split count that is added to the face total.
// The faces become one vertex buffer that replaces any earlier import, and their corner counts are
// kept alongside it.
int cMesh::ImportOldFormat(const char* path, int shader)
{
    cFile* file = (path && g_fileManager) ? g_fileManager->Open(path) : nullptr;
    if (!file)
        return 0;
    char line[256];
    int points = 0, faces = 0, version = 0, split = 0;
    // The 0.5 default stays when the Scale line does not parse, because the result of that sscanf
    // is not checked.
    float scale = 0.5f;
    std::vector<tOldVertex> verts;
    std::vector<uint8_t> corners;
    int ok = file->ReadLine(line, sizeof line) && sscanf(line, "Points %i", &points) == 1 &&
             file->ReadLine(line, sizeof line) && sscanf(line, "Faces %i", &faces) == 1 &&
             file->ReadLine(line, sizeof line) && sscanf(line, "Version %i", &version) == 1;
    if (ok && version > 5) {
        ok = file->ReadLine(line, sizeof line);
        // A Shield line is skipped together with the line after it, so the Scale line is expected
        // on the third line from here.
        if (ok && !strncmp(line, "Shield", 6))
            ok = file->ReadLine(line, sizeof line) && file->ReadLine(line, sizeof line);
        if (ok)
            sscanf(line, "Scale %f", &scale);
    }
    if (ok && version > 6) {
        ok = file->ReadLine(line, sizeof line) && sscanf(line, "Split %i", &split) == 1 && split >= 0;
        faces += split;
    }
    // faces is limited to kMaxFaces before ReadFaces sizes a vector by it.
    ok = ok && faces >= 0 && faces <= kMaxFaces && ReadFaces(file, path, faces, version, scale, verts, corners);
    file->Close();
    delete file;
    // The file is already closed here, so every failure from this point on only frees memory.
    if (!ok || verts.empty() || !g_render)
        return 0;
    cVBuffer* vb = g_render->CreateVB((int)verts.size(), g_render->GetFVF(5), 32);
    void* p;
    if (!vb || !vb->LockAll(&p)) {
        delete vb;
        return 0;
    }
    memcpy(p, verts.data(), verts.size() * 32);
    // used records the filled bytes: the vertex count times 32.
    vb->used = (int)verts.size() * 32;
    if (!vb->UnLock()) {
        delete vb;
        return 0;
    }
    delete imported;
    imported = vb;
    importedShader = shader;
    importedVerts = (int)verts.size();
    importedCorners = corners;
    // The collision counts are set from the import: its vertices, and the face total with the
    // split faces included.
    colVerts = importedVerts;
    colTris = faces;
    return 1;
}
