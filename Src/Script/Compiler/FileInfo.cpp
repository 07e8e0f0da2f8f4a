/*
 * Defines the current identifier and string tables and the unit record's own memory: its output
 * name, built from the source name, its remap array and its memory file. The destructor frees all
 * three.
 */
#include "Script/Compiler/FileInfo.h"

#include <cstdlib>
#include <cstring>

#include "Core/File.h"

cStrTable* g_idTable = nullptr;
cStrTable* g_strTable = nullptr;

cFileInfo::cFileInfo()
    : codeStart(0), codeCount(0), unit(-1), strStart(0), strCount(0), defRemap(nullptr), outName(nullptr),
      firstCode(nullptr), tree(nullptr), memFile(nullptr)
{
}

cFileInfo::~cFileInfo()
{
    delete[] outName;
    delete[] defRemap;
    ReleaseMemFile();
}

void cFileInfo::ReleaseMemFile()
{
    if (!memFile)
        return;
    // The block is taken from the file and freed with std::free first. The file is then pointed at
    // no block before it is deleted.
    std::free(memFile->GetBuffer());
    memFile->Open(nullptr, 0);
    delete memFile;
    memFile = nullptr;
}

char* cFileInfo::MakeOutName(const char* sourceName)
{
    if (!sourceName)
        return nullptr;
    static const char ext[] = ".csc";
    const char* point = std::strrchr(sourceName, '.');
    // A name whose only point leads it (".prs") keeps the whole name.
    size_t keep = point && point != sourceName ? size_t(point - sourceName) : std::strlen(sourceName);
    // For example, "x.prs" has its point at 1, so keep is 1. sizeof ext is 5 because it counts the
    // NUL, so 6 bytes are allocated and the result is "x.csc".
    char* name = new char[keep + sizeof ext];
    std::memcpy(name, sourceName, keep);
    std::memcpy(name + keep, ext, sizeof ext);
    return name;
}

void cFileInfo::SetOutName(const char* sourceName)
{
    delete[] outName;
    outName = MakeOutName(sourceName);
}
