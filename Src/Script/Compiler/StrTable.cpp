/*
 * Implements the compiler's string tables and the records of units and extern links, each owning
 * heap copies of its texts. A cStrTable appends entries with Add and finds them with Search,
 * through its hash index when it has one and by a linear scan when it has none; Reset or
 * destruction frees the entries. cFileInfo frees its output name, remap array and memory-file
 * block when destroyed, and cExternLink frees its name.
 */
#include "Script/Compiler/StrTable.h"

#include <cstdlib>
#include <cstring>

#include "Core/File.h"

cStrTable* g_idTable = nullptr;
cStrTable* g_strTable = nullptr;

static char* CopyText(const char* text)
{
    // text must not be null; n + 1 bytes carry the terminator along, so "ab" gives a 3-byte copy.
    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

cIDName::cIDName() : text(nullptr) {}

cIDName::~cIDName() { delete[] text; }

cStrTable::cStrTable() : cPtrArray<cIDName>(16, 16), hash(nullptr) {}

cStrTable::~cStrTable()
{
    DestroyEntries();
    delete hash;
}

void cStrTable::DestroyEntries()
{
    // Each slot is nulled after its entry is deleted, so a later pass over the same slots deletes
    // nothing twice.
    for (int i = 0; i <= last; ++i) {
        delete items[i];
        items[i] = nullptr;
    }
}

int cStrTable::Add(const char* text)
{
    cIDName* entry = new cIDName;
    if (text && *text)
        entry->text = CopyText(text);
    int index = Append(entry);
    // An entry without text is never found, with or without the hash index.
    if (hash && entry->text)
        hash->Add(entry->text, index);
    return index;
}

int cStrTable::Search(const char* text)
{
    // With a hash index, only the index answers, so an entry appended before AddHash replaced the
    // index is never found by Search.
    if (hash)
        return text ? hash->Find(text) : -1;
    if (!text)
        return -1;
    for (int i = 0; i <= last; ++i) {
        const char* t = items[i] ? items[i]->text : nullptr;
        if (t && std::strcmp(t, text) == 0)
            return i;
    }
    return -1;
}

void cStrTable::Reset()
{
    DestroyEntries();
    if (hash) {
        delete hash;
        hash = new cStrHash(128);
    }
    Clear();
}

void cStrTable::AddHash()
{
    delete hash;
    hash = new cStrHash(256);
}

const char* cStrTable::Text(int i) const
{
    cIDName* entry = Get(i);
    return entry ? entry->text : nullptr;
}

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
    // sizeof ext counts the terminator, so keep + 5 bytes hold the kept name, ".csc" and the
    // closing zero.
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

cExternLink::cExternLink() : unit(-1), operand(0), name(nullptr) {}

cExternLink::~cExternLink() { delete[] name; }

void cExternLink::SetName(const char* text)
{
    delete[] name;
    name = text ? CopyText(text) : nullptr;
}
