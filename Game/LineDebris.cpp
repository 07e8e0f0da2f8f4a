#include "LineDebris.h"

#include "Core/Exceptions.h"
#include "Core/Random.h"
#include "Render/Render.h"
#include "World/CameraControl.h"
#include "World/Entity.h"
#include "World/Location.h"

namespace {

float SpawnCoord()
{
    return float(Random15() % 1400 - 700) * 0.1f;
}

tVector3 Row(const tMatrix4& m, int r)
{
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

// World direction into the axes of a matrix whose rows are the local axes.
tVector3 ToLocal(const tMatrix4& m, const tVector3& w)
{
    return {Vec3Dot(Row(m, 0), w), Vec3Dot(Row(m, 1), w), Vec3Dot(Row(m, 2), w)};
}

bool Outside(const tVector3& p)
{
    const float h = cLineDebris::kHalfSize;
    return p.x > h || p.x < -h || p.y > h || p.y < -h || p.z > h || p.z < -h;
}

}  // namespace

cLineDebris::cLineDebris() : lastPos(g_vecZero), lastMat{}, moveHistory(HISTORY), stepTime(0.0f)
{
    for (auto& streak : streaks)
        Respawn(streak);
}

cLineDebris::~cLineDebris() = default;

void cLineDebris::Reset()
{
    for (auto& streak : streaks)
        Respawn(streak);
    lastPos = g_vecZero;
    moveHistory.Clear();
    stepTime = 0.0f;
}

void cLineDebris::Respawn(tVector3* streak)
{
    // x, y and z drawn in this order: runs with the same generator state place the same dust.
    float x = SpawnCoord();
    float y = SpawnCoord();
    float z = SpawnCoord();
    streak[0] = streak[1] = {x, y, z};
}

void cLineDebris::SwapBuffers(float dt)
{
    TRACE_BEGIN("cLineDebris::SwapBuffers");
    cBaseEntity* e = g_viewEntity;
    if (!e)
        return;
    const tVector3 pos = e->m_pos;
    const tMatrix4& mat = e->m_world;
    // The first step only learns where the entity is.
    if (lastPos.x == 0.0f && lastPos.y == 0.0f && lastPos.z == 0.0f) {
        lastPos = pos;
        lastMat = mat;
        return;
    }
    stepTime += dt;
    if (stepTime < kMinStep)
        return;

    moveHistory.Append(Vec3Sub(lastPos, pos));
    // Opposite to the entity's motion, smoothed over the last steps, in its new axes.
    const tVector3 move = ToLocal(mat, moveHistory.Average());
    const float follow = stepTime * kTailRate;
    const tVector3 l0 = Row(lastMat, 0), l1 = Row(lastMat, 1), l2 = Row(lastMat, 2);
    for (auto& streak : streaks) {
        tVector3& h = streak[0];
        tVector3& t = streak[1];
        // Old local axes to world, then to the new local axes: the dust stays put while the entity turns.
        tVector3 w = Vec3Add(Vec3Add(Vec3Scale(l0, h.x), Vec3Scale(l1, h.y)), Vec3Scale(l2, h.z));
        h = Vec3Add(ToLocal(mat, w), move);
        t = Vec3Add(t, Vec3Scale(Vec3Sub(h, t), follow));
        if (Outside(h) || Outside(t))
            Respawn(streak);
    }
    stepTime = 0.0f;
    lastMat = mat;
    lastPos = pos;
    TRACE_END;
}

void cLineDebris::Draw()
{
    TRACE_BEGIN("cLineDebris::Draw");
    cCameraControl* camera = g_location ? g_location->camera : nullptr;
    if (!camera || !g_render)
        return;
    camera->BuildMatrix();
    g_render->SetWorldMat(camera->matrix);
    for (const auto& streak : streaks)
        g_render->DrawLine3D(streak[1], streak[0], kTailColour, kHeadColour);
    TRACE_END;
}
