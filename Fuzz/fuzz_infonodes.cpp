// The info-node loader over arbitrary bytes: counts and name lengths must stay inside the
// data, whatever loads must be consistent, and a refused file must leave the nodes it found.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Core/File.h"
#include "World/InfoNodes.h"
#include "World/Location.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static cLocation* loc = new cLocation;
    char* block = (char*)std::malloc(size ? size : 1);
    if (size)
        std::memcpy(block, data, size);
    cMemFile file;
    file.Open(block, (int)size);
    int before = loc->NodeCount();
    int ok = loc->LoadInfo(&file);
    int count = loc->NodeCount();
    // Every node loaded took at least 40 bytes after the 4-byte count; a file refused before
    // its first node keeps the nodes there were.
    int fits = size < 4 ? 0 : (int)((size - 4) / cInfoNode::MIN_FILE_SIZE);
    if (ok ? count > fits : count > fits && count != before)
        std::abort();
    if (ok && count && size >= 4) {
        int32_t declared;
        std::memcpy(&declared, data, 4);
        if (declared != count)
            std::abort();
    }
    for (int i = 0; i < count; ++i) {
        cInfoNode* n = loc->NodeAt(i);
        if (!n)
            std::abort();
        loc->NodeAt(n->next);  // next indices are unchecked in the file: lookups must be safe
        if (n->name && loc->GetNodeID(n->name) > i)
            std::abort();
    }
    loc->SetIDSpawn(count);
    loc->SetIDSpawn(-1);
    return 0;
}
