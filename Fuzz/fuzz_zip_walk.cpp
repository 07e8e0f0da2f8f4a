// Archive files over arbitrary bytes, mounted as both kinds: the member walk
// and the extraction of every listed member must end and stay in bounds.
#include "Core/ZipArchive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
template <class T>
void MountAndOpenAll(const std::string& path)
{
    T archive;
    if (!archive.SetHome(path.c_str()))
        return;
    for (int i = 0; i < archive.GetCount(); i++) {
        std::unique_ptr<cFile> f(archive.Open(archive.GetRecord(i)->name));
        if (f && f->GetSize() < 0)
            __builtin_trap();
    }
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // The archive kinds read from disk: one scratch file per process, removed at exit.
    static const std::string path = "/tmp/fuzz_zip_walk." + std::to_string(getpid()) + ".zip";
    static const int cleanup = atexit([] { remove(path.c_str()); });
    (void)cleanup;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    MountAndOpenAll<cZipArchive>(path);
    MountAndOpenAll<cTVAArchive>(path);
    return 0;
}
