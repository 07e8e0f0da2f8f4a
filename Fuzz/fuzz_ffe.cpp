// The force-feedback effect file reader on arbitrary bytes: it takes a file whole with every value in its
// range, or refuses it with a message and no effects; it never crashes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Input/FFEFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<tInpEffect> effects;
    std::string error;
    // Exactly the input's bytes, so reading one past them is caught.
    std::vector<char> text(data, data + size);
    if (!ParseFFE(text.data(), text.size(), effects, error)) {
        if (!effects.empty() || error.empty())
            std::abort();
        return 0;
    }
    if (effects.size() > FFE_MAX_EFFECTS)
        std::abort();
    for (const tInpEffect& e : effects) {
        bool ok = e.type >= 0 && e.type < INP_FX_COUNT && e.direction >= 0 && e.direction < 36000 &&
                  e.button >= -1 && e.button < 32 && e.period >= 1 && e.period <= 65535 && e.magnitude >= 0 &&
                  e.magnitude <= INP_FF_NOMINALMAX && e.level >= -INP_FF_NOMINALMAX &&
                  e.level <= INP_FF_NOMINALMAX && e.attackTime <= 65535 && e.fadeTime <= 65535 &&
                  (e.duration == INP_INFINITE || e.duration <= 0x7FFFFFFFu);
        if (!ok)
            std::abort();
    }
    return 0;
}
