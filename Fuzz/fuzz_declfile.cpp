// The declaration file reader on arbitrary bytes: it must reject or import, never crash.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Core/File.h"
#include "Platform/DebugOut.h"
#include "Script/ImportInf.h"

static void Quiet(const char*, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (SetDebugSink(Quiet, nullptr), true);
    (void)quiet;
    if (size > (1u << 20))
        return 0;
    char* block = static_cast<char*>(std::malloc(size + 1));
    if (size)
        std::memcpy(block, data, size);
    cMemFile file;
    file.Open(block, int(size));
    if (cImpReader::ImportInf(&file) && g_infTable) {
        // Walk what was imported the way the tree passes do.
        for (int i = 0; i <= g_infTable->last; ++i) {
            cImpTree* e = g_infTable->items[i];
            if (e->m_kind == IMP_CLASS) {
                e->SearchAll("Update", nullptr);
                e->SearchAll(e->m_name, nullptr);
            }
        }
    }
    DeleteImpTable();
    return 0;
}
