// Debug shapes queued into the recording renderer's batches.
#include "RenderFixture.h"

#include "Render/Camera.h"

namespace {

struct tLine2D {
    float x, y, z, rhw;
    uint32_t colour;
};

class DebugShapes : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
        render->lineShader = AddShader("lines");
        render->GetCurCamera()->SetViewParams({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    }
    // Counts 32 bytes of the 3D line batch as one line, so one box's 12 edges show as 12 and the
    // two boxes below as 24.
    int Lines3D() { return render->batches[BATCH_LINES3D]->used / 32; }
};

TEST_F(DebugShapes, Counts)
{
    render->DrawSphereFast({0, 0, 5}, 1.0f, 0xFF00FF00, 4);
    EXPECT_EQ(Lines3D(), 96);
    // Flushing empties the 3D line batch, so the next count starts again from zero.
    render->FlushLines3D();
    render->DrawAABB({0, 0, 0}, {1, 2, 3}, 0xFFFFFFFF);
    render->DrawOOBB({}, {}, {}, {}, {}, {}, {}, {}, 0xFFFFFFFF);
    EXPECT_EQ(Lines3D(), 24);
    render->FlushLines3D();

    size_t mark = Mark();
    render->DrawSphere({0, 0, 10}, 2.0f, 0xFF804020, 1);
    // Unlike DrawSphereFast, DrawSphere sends its lines to the device at once, so its 288 lines
    // show as a recorded draw rather than in the batch.
    EXPECT_EQ(gfx->Since(mark, "DrawPrimitive"), "DrawPrimitive(2,0,288)") << "drawn and flushed";

    render->SelectShader(AddShader("fill"));
    render->DrawElipsoid(0, 0x80FF8040);
    // The filled ellipsoid adds 96 units of 72 bytes to the current world batch and also queues
    // 288 lines, which stay in the 3D line batch until flushed.
    EXPECT_EQ(render->batches[BATCH_WORLD0 + render->currentWorldSlot]->used / 72, 96);
    EXPECT_EQ(Lines3D(), 288) << "lines too, not flushed";
    render->FlushLines3D();
}

TEST_F(DebugShapes, ACulledSphereDrawsNothing)
{
    size_t mark = Mark();
    // The camera looks along +z, so a sphere at z = -50 lies behind it; with the last argument 1
    // it is culled and nothing is queued or drawn.
    render->DrawSphere({0, 0, -50}, 1.0f, 0xFFFFFFFF, 1);
    EXPECT_EQ(Lines3D(), 0);
    EXPECT_EQ(gfx->Since(mark, "DrawPrimitive"), "");
    render->DrawSphere({0, 0, -50}, 1.0f, 0xFFFFFFFF, 0);
    EXPECT_EQ(gfx->Since(mark, "DrawPrimitive"), "DrawPrimitive(2,0,288)") << "the flag clear: drawn";
}

TEST_F(DebugShapes, ClippedLines)
{
    // Each line is clipped to the 100 by 100 rectangle at the origin; for (-50,40) to (50,60) the
    // crossing of x = 0 is halfway along, so y = 50, and likewise (50,60) to (150,40) meets x =
    // 100 at y = 50.
    struct {
        tPoint2 p0, p1, want0, want1;
    } cases[] = {
        {{10, 10}, {90, 50}, {10, 10}, {90, 50}},   // inside: unchanged
        {{-50, 50}, {50, 50}, {0, 50}, {50, 50}},
        {{-50, 40}, {50, 60}, {0, 50}, {50, 60}},
        {{50, 60}, {150, 40}, {50, 60}, {100, 50}},
        {{-10, -10}, {-5, -20}, {-10, -10}, {-5, -20}}, // missing the rectangle: drawn as given
    };
    for (const auto& c : cases) {
        render->DrawLine2DClip(100, 100, 0, 0, c.p0, c.p1, 0xFFFFFFFF, 1.0f);
        // Each 2D line vertex takes 20 bytes, so used / 20 is the vertex count and minus 2 points
        // at the pair this call just queued.
        const tLine2D* v = reinterpret_cast<const tLine2D*>(render->batches[BATCH_LINES2D]->data) +
                           render->batches[BATCH_LINES2D]->used / 20 - 2;
        EXPECT_FLOAT_EQ(v[0].x, c.want0.x) << c.p0.x << "," << c.p0.y;
        EXPECT_FLOAT_EQ(v[0].y, c.want0.y) << c.p0.x << "," << c.p0.y;
        EXPECT_FLOAT_EQ(v[1].x, c.want1.x) << c.p1.x << "," << c.p1.y;
        EXPECT_FLOAT_EQ(v[1].y, c.want1.y) << c.p1.x << "," << c.p1.y;
    }
}

} // namespace
