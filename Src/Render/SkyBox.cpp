/*
 * Draws a sky cube of fixed half-size 5 centred on the current camera's eye, with an identity
 * world matrix, so the box travels with the viewer. Each face takes its shader ID from one table
 * shared by every sky box. Each face is two triangles whose texture coordinates span the whole
 * image. The corners used are kept in the object.
 */
#include "Render/SkyBox.h"

#include "Core/Exceptions.h"
#include "Render/Camera.h"
#include "Render/Render.h"
#include "Render/ShaderManager.h"

int cSkyBox::s_faceShaders[SKY_FACES] = {-1, -1, -1, -1, -1, -1};

namespace {

const float s_corner[8][3] = {{5, 5, 5},   {5, 5, -5},   {5, -5, -5},   {5, -5, 5},
                              {-5, 5, 5},  {-5, 5, -5},  {-5, -5, -5},  {-5, -5, 5}};
// Two triangles of corner indices per face.
const int s_face[SKY_FACES][2][3] = {{{3, 0, 1}, {3, 1, 2}}, {{6, 5, 4}, {6, 4, 7}}, {{0, 4, 5}, {0, 5, 1}},
                                     {{3, 2, 6}, {3, 6, 7}}, {{7, 4, 0}, {7, 0, 3}}, {{2, 1, 5}, {2, 5, 6}}};
// The first triangle's corners get (0,0), (0,1) and (1,1), and the second's get (0,0), (1,1) and
// (1,0), so the two meet along the diagonal.
const tPoint2 s_coords[2][3] = {{{0, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 1}, {1, 0}}};
const tMatrix4 s_identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

} // namespace

void cSkyBox::SetShader(int face, int shaderID)
{
    if (face < 0 || face >= SKY_FACES)
        return;
    s_faceShaders[face] = shaderID;
    // The ID is stored even when no such shader exists; only the precaching is skipped.
    if (cShader* shader = g_shaderManager ? g_shaderManager->GetShader(shaderID) : nullptr)
        shader->LoadTextures();
}

void cSkyBox::Draw()
{
    TRACE_BEGIN("cSkyBox::Draw");
    cCamera* camera = g_render ? g_render->GetCurCamera() : nullptr;
    if (!camera)
        return;
    tVector3 p[8];
    for (int i = 0; i < 8; ++i) {
        // Example: an eye at (10, 0, -3) puts corner 0 at (15, 5, 2).
        p[i] = {camera->eye.x + s_corner[i][0], camera->eye.y + s_corner[i][1], camera->eye.z + s_corner[i][2]};
        corners[i][0] = p[i].x;
        corners[i][1] = p[i].y;
        corners[i][2] = p[i].z;
    }
    g_render->SetWorldMat(s_identity);
    for (int face = 0; face < SKY_FACES; ++face) {
        // Without its own shader a face would join the batch of whatever was selected before.
        if (s_faceShaders[face] < 0)
            continue;
        g_render->SelectShader(s_faceShaders[face]);
        for (int t = 0; t < 2; ++t) {
            const int* c = s_face[face][t];
            g_render->DrawTriangle(p[c[0]], s_coords[t][0], p[c[1]], s_coords[t][1], p[c[2]], s_coords[t][2],
                                   0xFFFFFFFF);
        }
    }
    TRACE_END;
}
