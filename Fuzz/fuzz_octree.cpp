// The octree reader over arbitrary bytes as an OCT payload: whatever it accepts must answer rays
// and spheres, and draw with its debug lines, without reading out of bounds or walking without end.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Core/File.h"
#include "Mesh/MemRender.h"
#include "Mesh/OctKeeper.h"
#include "Render/RenderSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    char* block = (char*)std::malloc(size ? size : 1);
    if (size)
        std::memcpy(block, data, size);
    cMemFile file;
    file.Open(block, (int)size);
    cOctKeeper oct;
    if (!oct.Load(&file, (int64_t)size) || !oct.haveHeader)
        return 0;
    const float* b = oct.header.box;
    tVector3 lo{b[0], b[1], b[2]}, hi{b[3], b[4], b[5]}, mid{(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2};
    tVector3 p, n;
    float f;
    oct.RayHit(lo, hi, &p, &n, &f);
    oct.RayHit(hi, lo, &p, &n, &f);
    oct.RayHit({lo.x - 1, mid.y, mid.z}, {hi.x + 1, mid.y, mid.z}, &p, &n, &f);
    tCollQuery q{};
    q.start = q.end = mid;
    q.radius = oct.header.cell;
    q.point = &p;
    q.normal = &n;
    oct.SphereColl(&q);
    q.start = lo;
    q.end = hi;
    oct.SphereLineColl(&q);
    // No camera: every node passes the frustum, so the draw visits the whole tree.
    static cMemRender render;
    g_render = &render;
    rdrawoct = rdrawnrm = rdrawfaces = 1;
    oct.Draw();
    g_render = nullptr;
    return 0;
}
