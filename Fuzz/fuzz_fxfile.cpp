// The effect readers over arbitrary bytes: "ZDFX" prototypes and systems, and the parameter
// records of every kind. Nothing may read outside the input or allocate what it cannot hold;
// whatever loads must run, draw and write itself out again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Core/File.h"
#include "Mesh/FX.h"
#include "Mesh/FXKinds.h"
#include "Mesh/MemRender.h"
#include "Mesh/Particles.h"

namespace {

std::unique_ptr<cMemFile> Stream(const uint8_t* data, size_t size)
{
    char* block = (char*)std::malloc(size ? size : 1);
    if (size)
        std::memcpy(block, data, size);
    std::unique_ptr<cMemFile> f(new cMemFile);
    f->Open(block, (int)size);
    return f;
}

void Exercise(cBaseFX& fx)
{
    fx.SetPos({0, 0, 1});
    fx.Move({0, 1, 1});
    fx.SetDir({0, 0, 1});
    for (int i = 0; i < 4; ++i)
        fx.Update(0.3f);
    fx.Draw();
    float box[6] = {0, 0, 0, 0, 0, 0};
    fx.AlterAABB(box);
    fx.Save("/dev/null");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static cMemRender* render = new cMemRender;
    g_render = render;

    cFXPrototype proto;
    if (proto.Load(*Stream(data, size))) {
        std::unique_ptr<cParticleSystem> s(NewParticleSystem(proto.type));
        if (s && s->UpLoad(proto.data, proto.dataSize)) {
            // The keyframes taken must lie within the recorded data.
            if (PS_BLOCK_SIZE + PS_KEY_SIZE * (int64_t)s->KeyCount() > proto.dataSize)
                std::abort();
            s->Start(g_vecZero, g_vecAxisZ);
            Exercise(*s);
        }
    }
    cParticleSystem system;
    if (system.Load(*Stream(data, size)))
        Exercise(system);

    // The first byte picks the kind whose record the rest is.
    if (size > 0) {
        std::unique_ptr<cBaseFX> fx;
        switch (data[0] % 5) {
        case 0: fx.reset(new cFXGlow); break;
        case 1: fx.reset(new cFXRing); break;
        case 2: fx.reset(new cFXFlash); break;
        case 3: fx.reset(new cFXExhaust); break;
        default: fx.reset(new cFXTrail); break;
        }
        if (fx->DownLoad(data + 1, (int)size - 1))
            Exercise(*fx);
    }
    return 0;
}
