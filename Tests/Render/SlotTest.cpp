// Shader slots, their eviction order and the batches they fill.
#include "RenderFixture.h"

namespace {

// Every test starts with the four shaders P, Q, R and S registered; the tests only ever see world
// slots 0 and 1, so a third distinct shader in a frame must evict one.
class Slots : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
        P = AddShader("P");
        Q = AddShader("Q");
        R = AddShader("R");
        S = AddShader("S");
    }
    // Selects and queues one triangle; returns the slot it went to.
    int Use(int shader)
    {
        // A selection that returns anything but 1 fails the test here, so Use is only given known
        // shaders.
        EXPECT_EQ(render->SelectShader(shader), 1);
        Triangle();
        // Read after Triangle, so the slot reported is the one the triangle was queued into.
        return render->currentWorldSlot;
    }
    // What was applied and drawn since the mark.
    std::string Drawn(size_t mark) { return gfx->Since(mark, "Shader|DrawPrimitive"); }
    int P, Q, R, S;
};

TEST_F(Slots, ThirdShaderEvictsTheFirstAssignedSlotAfterDrawingIt)
{
    size_t mark = Mark();
    // Trace: P takes slot 0 and Q slot 1, and neither draws; R finds no free slot, so slot 0,
    // assigned first, is flushed with P's single triangle and handed to R.
    EXPECT_EQ(Use(P), 0);
    EXPECT_EQ(Use(Q), 1);
    EXPECT_EQ(Drawn(mark), "");
    EXPECT_EQ(Use(R), 0);
    EXPECT_EQ(Drawn(mark), "Shader P DrawPrimitive(4,0,1)");
    mark = Mark();
    // Q is still bound to slot 1, so selecting it again neither evicts nor draws.
    EXPECT_EQ(Use(Q), 1) << "a hit, no flush";
    EXPECT_EQ(Drawn(mark), "");
}

TEST_F(Slots, EvictionFollowsAssignmentOrderNotUse)
{
    Use(P);
    Use(Q);
    // Using P again adds a second triangle to slot 0 but does not move that slot behind Q's in the
    // eviction order.
    Use(P);
    size_t mark = Mark();
    EXPECT_EQ(Use(R), 0) << "P's slot was assigned first";
    // Both of P's triangles go out in one draw call when R evicts slot 0, and slot 1 keeps Q.
    EXPECT_EQ(Drawn(mark), "Shader P DrawPrimitive(4,0,2)");
    EXPECT_EQ(render->worldSlotShader[1], Q);
}

TEST_F(Slots, NextFrameHandsOutSlotZeroFirstAndKeepsOldBindings)
{
    Use(P);
    Use(Q);
    // A frame boundary empties the slot queue but leaves each slot's bound shader in place.
    render->StartFrame();
    render->EndFrame();
    size_t mark = Mark();
    // Q is still bound to slot 1, so it is a hit; S then gets slot 0, the first slot handed out in
    // a new frame, and since neither slot held triangles nothing is drawn.
    EXPECT_EQ(render->SelectShader(Q), 1);
    EXPECT_EQ(render->currentWorldSlot, 1);
    EXPECT_EQ(render->SelectShader(S), 1);
    EXPECT_EQ(render->currentWorldSlot, 0);
    EXPECT_EQ(Drawn(mark), "") << "both slots were empty";
}

TEST_F(Slots, FreshSlotDrawsTrianglesLeftForItsOldShaderFirst)
{
    Use(P);
    render->StartFrame();
    render->EndFrame();
    // P is still bound to slot 0 from the last frame, so this hit queues a triangle there without
    // taking a place in the new frame's queue.
    EXPECT_EQ(Use(P), 0) << "a hit fills slot 0 in the new frame";
    size_t mark = Mark();
    // With the queue still empty S is handed slot 0 again, and the triangle already in it is
    // flushed under P, the shader it was queued for.
    EXPECT_EQ(Use(S), 0) << "the emptied queue hands out slot 0 again";
    EXPECT_EQ(Drawn(mark), "Shader P DrawPrimitive(4,0,1)") << "P's triangle is drawn with P, not S";
}

TEST_F(Slots, UnknownShaderChangesNothing)
{
    Use(P);
    // Both an id past the table and a negative id return 0 and leave the current slot and the
    // queued count as they were.
    EXPECT_EQ(render->SelectShader(99), 0);
    EXPECT_EQ(render->SelectShader(-1), 0);
    EXPECT_EQ(render->currentWorldSlot, 0);
    EXPECT_EQ(render->worldQueue.Count(), 1);
}

TEST_F(Slots, LFormsFillTheLSlotAndRestoreTheWorldSlot)
{
    // L slots are assigned apart from world slots: P takes L slot 0 and Q L slot 1.
    render->SelectLShader(P);
    render->SelectLShader(Q);
    ASSERT_EQ(render->currentLSlot, 1);
    Use(R);
    ASSERT_EQ(render->currentWorldSlot, 0);
    // The L buffer reports 0 as the index of the first vertex added; the quad call then uses
    // indices 0, 1, 2 and 2.
    EXPECT_EQ(render->Add3PointToLBuffer({0, 0, 0}, {0, 0}, {1, 0, 0}, {1, 0}, {0, 1, 0}, {0, 1}, 0xFF00FF00), 0);
    EXPECT_EQ(render->DrawIndexQuadL(0, 1, 2, 2), 1);
    EXPECT_EQ(render->currentWorldSlot, 0);
    EXPECT_EQ(render->activeBatchPair, BATCH_PAIR_WORLD);
    // Three vertices at 24 bytes each went into L slot 1's batch and 12 into its index buffer; the
    // world batch still holds only R's triangle, also 72 bytes, and the active pair is back to
    // world.
    EXPECT_EQ(render->batches[BATCH_L1]->used, 3 * 24);
    EXPECT_EQ(render->batches[BATCH_L1]->indices->used, 12);
    EXPECT_EQ(render->batches[BATCH_L0]->used, 0);
    EXPECT_EQ(render->batches[BATCH_WORLD0]->used, 72);
}

TEST_F(Slots, LBatchFlushesUnderIdentityAndPutsTheWorldMatrixBack)
{
    // A scale of 2 with a translation of (5,6,7), so the restored transform cannot be mistaken for
    // identity.
    tMatrix4 m = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {5, 6, 7, 1}}};
    render->SetWorldMat(m);
    render->SelectLShader(P);
    render->Add3PointToLBuffer({0, 0, 0}, {0, 0}, {1, 0, 0}, {1, 0}, {0, 1, 0}, {0, 1}, 0xFFFFFFFF);
    render->DrawIndexQuadL(0, 1, 2, 2);
    size_t mark = Mark();
    render->FlushLocal(0, 1);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The L batch is drawn under an identity transform as one indexed call of six indices and two
    // primitives, and then the world matrix set earlier is sent again.
    EXPECT_EQ(gfx->Since(mark, "Shader|SetTransform|Draw"),
              "Shader P SetTransform(256," + MatrixText(identity) +
                  ") DrawIndexedPrimitive(4,0,6,0,2) SetTransform(256," + MatrixText(&m.m[0][0]) + ")");
}

TEST_F(Slots, EmptyFlushesApplyNoShader)
{
    render->lineShader = P;
    render->shader2D = P;
    Use(P);
    // This first flush empties slot 0, so every flush after the mark finds its batch empty and
    // must send nothing to the device.
    render->Flush(0);
    size_t mark = Mark();
    render->Flush(0);
    render->Flush(1);
    render->FlushLocal(0, 1);
    render->Flush2D();
    render->FlushLines();
    render->FlushLines3D();
    EXPECT_EQ(gfx->Since(mark), "");
}

TEST_F(Slots, MissingOrRefusingShaderDiscardsTheBatch)
{
    Use(P);
    // With the shader's result at 0, Flush still applies P but draws nothing and empties the
    // batch.
    static_cast<cNamedShader*>(g_shaderManager->GetShader(P))->result = 0;
    size_t mark = Mark();
    render->Flush(0);
    EXPECT_EQ(Drawn(mark), "Shader P");
    EXPECT_EQ(render->batches[BATCH_WORLD0]->used, 0);

    // 42 names no registered shader, so the 2D triangle is dropped at Flush2D without a draw.
    render->shader2D = 42;
    render->DrawTriangle2D({0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}, 0xFFFFFFFF, 0.5f);
    render->Flush2D();
    EXPECT_EQ(render->batches[BATCH_2D]->used, 0);
    EXPECT_EQ(gfx->Count("DrawPrimitive"), 0);
}

TEST_F(Slots, SetWorldMatDrawsPendingBatchesUnderTheOldMatrixForceWorldMatDoesNot)
{
    Use(P);
    tMatrix4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
    size_t mark = Mark();
    // ForceWorldMat sends the transform at once, leaves the queued triangle pending and leaves
    // worldMatrix unchanged.
    render->ForceWorldMat(m);
    EXPECT_EQ(gfx->Since(mark, "Draw|SetTransform"), "SetTransform(256," + MatrixText(&m.m[0][0]) + ")");
    EXPECT_EQ(render->worldMatrix.m[3][0], 0.0f) << "ForceWorldMat leaves the stored matrix";
    mark = Mark();
    // SetWorldMat first draws the triangle queued under the old matrix, then sends and stores the
    // new one.
    render->SetWorldMat(m);
    EXPECT_EQ(gfx->Since(mark, "Draw|SetTransform"),
              "DrawPrimitive(4,0,1) SetTransform(256," + MatrixText(&m.m[0][0]) + ")");
    EXPECT_EQ(render->worldMatrix.m[3][1], 2.0f);
}

TEST_F(Slots, LocalAxesAreTheCameraAxesInTheWorldFrame)
{
    // A world turned 90 degrees about y: the camera's right (1,0,0) is (0,0,1) in it.
    tMatrix4 m = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};
    render->SetWorldMat(m);
    // The returned vector is the camera's right axis expressed in the world frame, and
    // localCameraRight holds the same value.
    const tVector3* right = render->GetCameraDir();
    EXPECT_FLOAT_EQ(right->x, 0.0f);
    EXPECT_FLOAT_EQ(right->z, 1.0f);
    EXPECT_FLOAT_EQ(render->localCameraRight.z, 1.0f);
}

} // namespace
