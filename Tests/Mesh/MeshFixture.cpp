/*
 * Builds the reference mesh file byte by byte and holds the fixture's static device hand-off. Each
 * entry in FullMesh's list appends one chunk through cMeshBytes' Begin/End pairs. FullMesh writes
 * the header with the given version and then the chunks, either in list order or reversed with
 * ANIMS kept last. s_pending carries the recording device from SetUp to MakeSystem, which takes it
 * once and clears it.
 */
#include "MeshFixture.h"

#include <functional>
#include <vector>

cRecordingGfx* MeshFixture::s_pending = nullptr;

cMeshBytes FullMesh(bool reversed, const char* version)
{
    // List order is MESH, BOUND, COL, EDGES, STATIC, DUMMY, EXTRA, ANIMS, FLAGS. The reversed path
    // relies on ANIMS being index 7.
    std::vector<std::function<void(cMeshBytes&)>> chunks = {
        [](cMeshBytes& b) {
            b.Begin(CHUNK_MESH).I32(1).Begin(1, 'L').I32(1);
            // Four vertices of three floats each and two triangles sharing the 0-2 diagonal. The
            // node names "Hull", which the fixture's shader manager maps to id 3.
            b.UnlitNode("Hull", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
            b.End().End();
        },
        [](cMeshBytes& b) {
            b.Begin(CHUNK_BOUND);
            CubeCorners(b, 1);
            b.End();
        },
        [](cMeshBytes& b) {
            // One triangle facing +z.
            b.Begin(CHUNK_COL).I32(3).I32(3).I32(1);
            b.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(0);
            b.I32(0).I32(1).I32(2).F32(0).F32(0).F32(1);
            b.Raw("\2", 1).End();
        },
        [](cMeshBytes& b) { b.Begin(CHUNK_EDGES).I32(6).I32(0).I32(1).I32(1).I32(2).I32(2).I32(0).End(); },
        [](cMeshBytes& b) {
            b.Begin(CHUNK_STATIC).I32(1).I32(0x10000).DummyBase("Dock", 0, 0, 5).End();
        },
        [](cMeshBytes& b) {
            b.Begin(CHUNK_DUMMY).I32(2);
            b.I32(0).DummyBase("Gun", 1, 2, 3);
            // An animated dummy: one track, two position keys.
            b.I32(0).DummyBase("Hatch", 0, 0, 0, DF_ANIMATED).I32(1).I32(1);
            // Two keys for the one track, then their float values.
            b.I32(2).I32(0).F32(0).F32(0).F32(0).F32(0).F32(2).F32(4).F32(0).F32(0);
            b.End();
        },
        [](cMeshBytes& b) { b.Begin(CHUNK_EXTRA).I32(1).I32(9).I32(0).I32(8).Text("Station").Raw("", 1).End(); },
        [](cMeshBytes& b) {
            // One animation named "open", padded as the format needs.
            b.Begin(CHUNK_ANIMS).I32(1).Padded("open").F32(2).I32(0).F32(1).End();
        },
        [](cMeshBytes& b) { b.Begin(CHUNK_FLAGS).I32(1).End(); },
    };
    cMeshBytes b;
    b.Header("ZDME", version);
    if (reversed) {
        // Reversed, but the animations still after the dummies they move.
        for (int i = (int)chunks.size() - 1; i >= 0; --i)
            if (i != 7)
                chunks[i](b);
        // Index 7 is the ANIMS writer, held back so it comes after DUMMY even in the reversed
        // order.
        chunks[7](b);
    } else {
        for (auto& c : chunks)
            c(b);
    }
    return b;
}
