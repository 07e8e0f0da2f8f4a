/*
 * Adapts particle systems from the global effect manager to the entity effect interface, and
 * installs the factory that entities call through g_entityFXMaker. MakeEntityFX asks the manager
 * for an effect by name and keeps it only when it is a particle system. cEntityParticles then owns
 * that system and forwards each call to it.
 */
#include "World/EntityFX.h"

#include "Mesh/FX.h"
#include "Mesh/Particles.h"
#include "World/Entity.h"

#include <memory>

namespace {

// A particle system from the effect manager as an entity carries it.
class cEntityParticles : public iEntityFX {
public:
    explicit cEntityParticles(cParticleSystem* system) : ps(system) {}
    int Finished() override { return (ps->params.state & PS_FINISHED) != 0; }
    // Either bit counts, so a finished system also reports its emission as over.
    int EmitOver() override { return (ps->params.state & (PS_EMIT_OVER | PS_FINISHED)) != 0; }
    void Update(float dt) override { ps->Update(dt); }
    void Draw() override { ps->Draw(); }
    void SetPos(const tVector3& p) override { ps->SetPos(p); }
    void Move(const tVector3& p) override { ps->Move(p); }
    void SetDir(const tVector3& d) override { ps->SetDir(d); }
    void Start() override
    {
        // Clearing both bits makes Finished and EmitOver answer 0 again, and the emission time is
        // refilled from the full duration.
        ps->params.state &= ~uint32_t(PS_EMIT_OVER | PS_FINISHED);
        ps->params.emitLeft = ps->params.emitDuration;
        ps->params.reserved32 = 0.0f;
        ps->reserved = 0;
    }
    void Scale(float scale, int flags) override
    {
        tPSParams& p = ps->params;
        // Each group is scaled only when its flag is set; for example, flags 0x3 with scale 2
        // double the sizes and lives but leave the speeds unchanged.
        if (flags & FXSCALE_SIZE) {
            p.sizeBase *= scale;
            p.sizeRange *= scale;
            p.sizeEnd *= scale;
        }
        if (flags & FXSCALE_LIFE) {
            p.lifeBase *= scale;
            p.lifeRange *= scale;
        }
        if (flags & FXSCALE_SPEED) {
            p.speedBase *= scale;
            p.speedRange *= scale;
        }
    }
    cParticleSystem* System() const { return ps.get(); }

private:
    // Owns the system, so the system is deleted with the wrapper.
    std::unique_ptr<cParticleSystem> ps;
};

iEntityFX* MakeEntityFX(const char* name)
{
    if (!g_fxManager)
        return nullptr;
    std::unique_ptr<cBaseFX> fx(g_fxManager->CreateFX(name));
    auto* system = dynamic_cast<cParticleSystem*>(fx.get());
    // Any other kind of effect is deleted here by the unique_ptr, and the caller gets null.
    if (!system)
        return nullptr;
    // Ownership moves from the unique_ptr to the wrapper only once the cast has succeeded.
    fx.release();
    return new cEntityParticles(system);
}

}  // namespace

void InstallEntityFXMaker()
{
    g_entityFXMaker = &MakeEntityFX;
}
