// What the plain timing programs share: a scratch folder, files in and out, memory streams
// for the compiler, and the process's CPU time.
#pragma once
#include "Core/File.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace bench {

// A new folder under /tmp named after prefix ("/tmp" itself when none can be made).
inline std::string TempDir(const char* prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    const char* d = mkdtemp(&pattern[0]);
    return d ? d : "/tmp";
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A memory file that owns a copy of the bytes.
inline cMemFile* Stream(const std::string& bytes)
{
    char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::memcpy(block, bytes.data(), bytes.size());
    cMemFile* file = new cMemFile;
    file->Open(block, int(bytes.size()));
    return file;
}

inline double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace bench
