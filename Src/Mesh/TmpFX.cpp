/*
 * Keeps one effect at a fixed world place and counts live objects in g_tmpFXCount. CreateFX
 * replaces the effect and starts it when it is a particle system. Update ages the object and asks
 * the class manager to remove it once the system finishes, there is no system, or the age passes
 * TMPFX_MAX_LIFE. Draw renders the effect and, when rdrawaxis is set, the object's axes.
 */
#include "Mesh/TmpFX.h"

#include <new>

#include "Core/Exceptions.h"
#include "Mesh/FX.h"
#include "Mesh/Particles.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"
#include "Script/Runtime/ClassManager.h"

int g_tmpFXCount = 0;

IMPLEMENT_REPLICATOR(cObjTmpFX, cBaseClass)
EXPORT_PARENT_ONLY(cObjTmpFX, cBaseClass)

cObjTmpFX::cObjTmpFX()
{
    ++g_tmpFXCount;
    // Built here so that matrix holds the default axes at the origin before the first draw.
    BuildMatrix();
}

cObjTmpFX::~cObjTmpFX()
{
    --g_tmpFXCount;
    delete effect;
}

void cObjTmpFX::BuildMatrix()
{
    // Rows are right, up, forward and position, so the translation sits in the last row.
    matrix = {{{right.x, right.y, right.z, 0},
               {up.x, up.y, up.z, 0},
               {forward.x, forward.y, forward.z, 0},
               {position.x, position.y, position.z, 1}}};
}

void cObjTmpFX::CreateFX(const char* name)
{
    TRACE_BEGIN("cObjTmpFX::CreateFX");
    if (!name)
        return;
    // A null name kept the old effect above; past that, the old one goes even when no manager can
    // make a new one.
    delete effect;
    effect = g_fxManager ? g_fxManager->CreateFX(name) : nullptr;
    // Only a particle system is started here, from position along forward.
    if (auto* s = dynamic_cast<cParticleSystem*>(effect))
        s->Start(position, forward);
    TRACE_END;
}

void cObjTmpFX::Update(float dt)
{
    age += dt;
    auto* s = dynamic_cast<cParticleSystem*>(effect);
    if (s)
        s->Update(dt);
    // Without an effect, or past the cap, the object would hold its place for ever.
    bool done = !s || (s->params.state & PS_FINISHED) || age > TMPFX_MAX_LIFE;
    if (done && g_classManager)
        g_classManager->DeferRemove(m_objectID);
}

void cObjTmpFX::Draw()
{
    static const tMatrix4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    if (!g_render)
        return;
    if (effect) {
        g_render->SetWorldMat(identity);
        effect->Draw();
    }
    if (rdrawaxis) {
        BuildMatrix();
        g_render->SetWorldMat(matrix);
        g_render->DrawLine3D(g_vecZero, Vec3Scale(g_vecAxisZ, 10), 0xFFFF0000, 0xFFFF0000);
        g_render->DrawLine3D(g_vecZero, Vec3Scale(g_vecAxisY, 10), 0xFF00FF00, 0xFF00FF00);
        g_render->DrawLine3D(g_vecZero, Vec3Scale(g_vecAxisX, 10), 0xFF0000FF, 0xFF0000FF);
        g_render->FlushLines3D();
    }
}
