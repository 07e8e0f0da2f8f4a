// Batch limits, the index operations and whole-buffer draws.
#include "RenderFixture.h"

namespace {

// Each test starts the renderer and selects shader P first, so the batch calls below have a shader
// to draw with.
class Batches : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
        P = AddShader("P");
        render->SelectShader(P);
    }
    // The batch's used field counts bytes; the tests divide it by 24, the size of one of its
    // vertices, to count vertices.
    cVBuffer* World() { return render->batches[BATCH_WORLD0]; }
    // Returns the index of the quad's first vertex in the batch, which is 0 again when the call
    // had to restart the batch.
    int Add4() { return render->Add4PointToBuffer({0, 0, 0}, {0, 0}, {1, 0, 0}, {1, 0}, {1, 1, 0}, {1, 1}, {0, 1, 0}, {0, 1}, 0xFFFFFFFF); }
    int Add2()
    {
        // On a batch holding plain vertices the first call draws them and returns -1; later calls
        // return the first vertex index, 0 and then 2.
        return render->Add2PointToBuffer({0, 0, 0}, {0, 0}, {1, 0, 0}, {1, 0}, 0xFF0000FF, 0xFF00FF00, 0);
    }
    int P;
};

TEST_F(Batches, TriangleAfter1101VerticesFlushesFirst)
{
    // 367 triangles make 1101 vertices, still under the flush, so nothing is drawn yet.
    for (int i = 0; i < 367; ++i)
        Triangle();
    ASSERT_EQ(World()->used / 24, 1101);
    EXPECT_EQ(gfx->Count("DrawPrimitive"), 0);
    // The 368th triangle would pass the limit: the 367 waiting triangles go out in one draw and
    // the batch restarts with its 3 vertices.
    Triangle();
    EXPECT_EQ(gfx->Count("DrawPrimitive(4,0,367)"), 1);
    EXPECT_EQ(World()->used / 24, 3);
}

TEST_F(Batches, Add2PointOnAPlainBatchDrawsItAndRefusesOnce)
{
    Triangle();
    EXPECT_EQ(Add2(), -1);
    EXPECT_EQ(gfx->Count("DrawPrimitive(4,0,1)"), 1);
    EXPECT_EQ(Add2(), 0);
    EXPECT_EQ(Add2(), 2);
    // After that refusal the batch holds indexed vertices.
    EXPECT_EQ(World()->indexed, 1);
}

TEST_F(Batches, IndexQuadOnPlainVerticesFlushesAndRefuses)
{
    Triangle();
    EXPECT_EQ(render->DrawIndexQuad(0, 1, 2, 0), 0);
    EXPECT_EQ(gfx->Count("DrawPrimitive(4,0,1)"), 1);
}

TEST_F(Batches, The93rdIndexQuadFlushesAndIsRefused)
{
    ASSERT_EQ(Add4(), 0);
    for (int i = 0; i < 92; ++i)
        ASSERT_EQ(render->DrawIndexQuad(0, 1, 2, 3), 1) << i;
    // 92 quads of 6 16-bit indices give 552 indices, 1104 bytes; the 93rd is refused and the flush
    // draws them as 184 triangles.
    EXPECT_EQ(World()->indices->used, 1104);
    EXPECT_EQ(render->DrawIndexQuad(0, 1, 2, 3), 0);
    EXPECT_EQ(gfx->Count("DrawIndexedPrimitive(4,0,552,0,184)"), 1);
    ASSERT_EQ(gfx->draws.size(), 1u);
    // Each quad splits into (0, 1, 2) and (0, 2, 3).
    EXPECT_EQ(gfx->draws[0].indices[3], 0);
    EXPECT_EQ(gfx->draws[0].indices[5], 3);
}

TEST_F(Batches, VerticesWaitingForIndicesNeverOverrunTheStorage)
{
    // 276 quads of vertices and no indices: the flush cannot draw them, and the next four
    // would pass the 1105-vertex storage.
    for (int i = 0; i < 276; ++i)
        ASSERT_EQ(Add4(), 4 * i);
    // 276 quads make 1104 vertices; a 277th would need 1108, so the undrawable batch is dropped
    // and the quad starts it again at 0.
    ASSERT_EQ(World()->used / 24, 1104);
    EXPECT_EQ(Add4(), 0);
    EXPECT_EQ(World()->used / 24, 4);
    EXPECT_EQ(gfx->Count("Draw"), 0);
}

TEST_F(Batches, IsBufferFullCountsAgainst1100)
{
    for (int i = 0; i < 366; ++i)
        Triangle();
    // 366 triangles hold 1098 vertices: 2 more reach 1100 and fit, 3 more pass it.
    EXPECT_EQ(render->IsBufferFull(2), 0);
    EXPECT_EQ(render->IsBufferFull(3), 1);
}

TEST_F(Batches, TwoDimensionalAndLineBatchesLayOutTheirVertices)
{
    render->shader2D = P;
    render->lineShader = P;
    render->DrawTriangle2D({1, 2}, {0, 0}, {3, 4}, {1, 0}, {5, 6}, {0, 1}, 0x80FF0000, 0.25f);
    render->DrawLine2D({7, 8}, {9, 10}, 0xFF00FF00, 0.5f);
    render->DrawLine3D({1, 1, 1}, {2, 2, 2}, 0xFF0000FF, 0xFFFF0000);
    size_t mark = Mark();
    render->Flush2D();
    render->FlushLines();
    render->FlushLines3D();
    EXPECT_EQ(gfx->Since(mark, "SetVertexShader|Draw"),
              "SetVertexShader(0x144) DrawPrimitive(4,0,1) SetVertexShader(0x44) DrawPrimitive(2,0,1) "
              "SetVertexShader(0x42) DrawPrimitive(2,0,1)");
    ASSERT_EQ(gfx->draws.size(), 3u);
    const float* v = reinterpret_cast<const float*>(gfx->draws[0].vertices.data());
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 0.25f) << "depth as z";
    EXPECT_EQ(v[3], 0.25f) << "and as reciprocal w";
    // These strides are the table's sizes for formats 3, 4 and 6.
    EXPECT_EQ(gfx->draws[0].stride, 28u);
    EXPECT_EQ(gfx->draws[1].stride, 20u);
    EXPECT_EQ(gfx->draws[2].stride, 16u);
}

TEST_F(Batches, VertexFormatTableIsBounded)
{
    const struct {
        int format, size;
        uint32_t fvf;
    } rows[] = {{-1, -1, 0},    {0, 24, 0x142}, {2, 36, 0x152}, {3, 28, 0x144}, {4, 20, 0x44},
                {5, 32, 0x112}, {6, 16, 0x42},  {7, 20, 0x102}, {8, -1, 0},     {1000000, -1, 0}};
    // Formats below 0 or above 7 give size -1 and FVF 0.
    for (const auto& r : rows) {
        EXPECT_EQ(render->GetVertexSize(r.format), r.size) << r.format;
        EXPECT_EQ(render->GetFVF(r.format), r.fvf) << r.format;
    }
}

TEST_F(Batches, BufferLockRefusesPastItsCapacity)
{
    std::unique_ptr<cVBuffer> vb(render->CreateVB(10, 0x142, 24));
    ASSERT_TRUE(vb);
    EXPECT_EQ(vb->capacity, 240);
    void* p = nullptr;
    EXPECT_EQ(vb->Lock(&p, 240), 1);
    vb->used = 200;
    // Lock checks used plus the request against the capacity: 200 + 40 fits, 200 + 41 does not,
    // and a negative used is refused.
    EXPECT_EQ(vb->Lock(&p, 40), 1);
    EXPECT_EQ(vb->Lock(&p, 41), 0);
    vb->used = -4;
    EXPECT_EQ(vb->Lock(&p, 4), 0);
    std::unique_ptr<cVIndex> vi(render->CreateVI(6, 1));
    ASSERT_TRUE(vi);
    vi->used = 10;
    // 10 + 2 bytes fit the six-index buffer, 10 + 4 do not.
    EXPECT_EQ(vi->Lock(&p, 2), 1);
    EXPECT_EQ(vi->Lock(&p, 4), 0);
}

TEST_F(Batches, WholeBufferDraws)
{
    std::unique_ptr<cVBuffer> vb(render->CreateVB(6, 0x142, 24));
    std::unique_ptr<cVIndex> vi(render->CreateVI(6, 1));
    // 71 bytes is under the 72 of one triangle, so the call succeeds and issues nothing; 144 bytes
    // below make two triangles.
    vb->used = 71; // less than one triangle
    size_t mark = Mark();
    EXPECT_EQ(render->DrawBuffer(vb.get(), 0x142, 24, P), 1);
    EXPECT_EQ(gfx->Since(mark), "");
    vb->used = 144;
    EXPECT_EQ(render->DrawBuffer(vb.get(), 0x142, 24, P), 1);
    EXPECT_EQ(gfx->Count("DrawPrimitive(4,0,2)"), 1);
    EXPECT_EQ(render->DrawBuffer(vb.get(), 0x142, 24, 77), 0) << "no such shader";
    // A failing device draw comes back from DrawBuffer as 0.
    gfx->Fail("DrawPrimitive");
    EXPECT_EQ(render->DrawBuffer(vb.get(), 0x142, 24, P), 0);
    mark = Mark();
    EXPECT_EQ(render->DrawIndexBuffer(vb.get(), vi.get(), 3, 2, 0x142, 24, P), 1);
    EXPECT_NE(gfx->Since(mark, "SetIndices|DrawIndexed").find(",3) DrawIndexedPrimitive(4,0,6,0,2)"), std::string::npos)
        << "the base vertex goes with the indices";
    mark = Mark();
    // Both start at vertex and index 3; Ex draws over the 5 vertices its last argument gives, Ex2
    // over 3.
    EXPECT_EQ(render->DrawIndexBufferEx(vb.get(), vi.get(), 3, 1, 0x142, 24, 5), 1);
    EXPECT_EQ(render->DrawIndexBufferEx2(vb.get(), vi.get(), 3, 1, 0x142, 24, P), 1);
    EXPECT_EQ(gfx->Since(mark, "DrawIndexed"), "DrawIndexedPrimitive(4,3,5,3,1) DrawIndexedPrimitive(4,3,3,3,1)");
}

} // namespace
