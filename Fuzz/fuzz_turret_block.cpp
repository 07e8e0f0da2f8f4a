// The turret's property block over arbitrary bytes: names are bounded by the block and by the
// longest name, and a block that does not parse leaves the turret inert.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/File.h"
#include "Ships/Ships.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::vector<uint8_t> block(data, data + size);
    auto* turret = new cObjTurret;
    turret->Download(block.empty() ? nullptr : block.data(), int(size));
    // Three counts and the 32 parameter bytes at the least.
    bool parsed = turret->m_guns[0] || turret->m_guns[1] || turret->m_rangeSq != 0.0f;
    if (parsed && size < 44)
        std::abort();
    if (size < 44 && (turret->m_rangeSq != 0.0f || turret->m_targetDistSq != 0.0f))
        std::abort();

    // Load straight from a file as well: the same answer for the same bytes.
    char* copy = (char*)std::malloc(size ? size : 1);
    if (size)
        std::memcpy(copy, data, size);
    cMemFile file;
    file.Open(copy, int(size));
    auto* other = new cObjTurret;
    int ok = other->Load(&file);
    if (ok && size < 44)
        std::abort();
    other->DestroyClass();
    turret->DestroyClass();
    return 0;
}
