/*
 * Keeps an ordered list of mounted archives: each data folder, followed by the archive files found
 * in it. Name searches walk that list in order. AddDir mounts folders, using the factories
 * registered through SetArchiveFactory for their archive files. StartFind stores the upper-cased
 * query and resets the shared archive cursor, and ContinueFind resumes from that cursor while the
 * find record carries the archive index and in-archive position between calls. The manager deletes
 * its archives when destroyed; opened files belong to the caller.
 */
#include "Core/FileManager.h"
#include "Core/Exceptions.h"

#include <cstring>

cFileManager* g_fileManager = nullptr;

namespace {
// Constant-initialised, so archive code may register from its own static initialisers.
tArchiveFactory s_factories[2] = {nullptr, nullptr};

// Keeps at most 9 characters and always terminates, so ".abcdefghij" becomes ".abcdefgh".
void Copy9(char (&dest)[10], const char* src)
{
    std::strncpy(dest, src ? src : "", 9);
    dest[9] = 0;
}
}  // namespace

void cFileManager::SetArchiveFactory(int kind, tArchiveFactory factory)
{
    // Other kinds are ignored, since the table has only two slots.
    if (kind == FIRST_KIND || kind == SECOND_KIND)
        s_factories[kind] = factory;
}

tArchiveFactory cFileManager::GetArchiveFactory(int kind)
{
    return kind == FIRST_KIND || kind == SECOND_KIND ? s_factories[kind] : nullptr;
}

cFileManager::cFileManager(const char* firstExtension, const char* secondExtension) : archiveCursor(-1)
{
    TRACE_BEGIN("cFileManager::cFileManager");
    archives.reserve(50);
    Copy9(firstExt, firstExtension);
    Copy9(secondExt, secondExtension);
    searchName[0] = 0;
    TRACE_END;
}

cFileManager::~cFileManager()
{
    TRACE_BEGIN("cFileManager::~cFileManager");
    for (cArchive* a : archives)
        delete a;
    archives.clear();
    TRACE_END;
}

cArchive* cFileManager::GetArchive(int index) const
{
    return index >= 0 && index < (int)archives.size() ? archives[index] : nullptr;
}

int cFileManager::AddDir(const char* path)
{
    TRACE_BEGIN("cFileManager::AddDir");
    if (!path || !path[0])
        return 0;
    cDiskArchive* folder = new cDiskArchive;
    // A folder that SetHome rejects is freed and nothing is mounted.
    if (!folder->SetHome(path)) {
        delete folder;
        return 0;
    }
    // The folder goes in before its archive files, so searches look in the folder first.
    archives.push_back(folder);
    MountArchives(folder, firstExt, FIRST_KIND);
    MountArchives(folder, secondExt, SECOND_KIND);
    return 1;
    TRACE_END;
}

void cFileManager::MountArchives(cArchive* folder, const char* extension, int kind)
{
    TRACE_BEGIN("cFileManager::MountArchives");
    // Without a registered factory for this kind, its archive files are not mounted.
    tArchiveFactory make = s_factories[kind];
    if (!make)
        return;
    char found[256];
    for (int i = folder->FindFirst(extension, found); i >= 0; i = folder->FindNext(found)) {
        cArchive* a = make();
        if (!a)
            continue;
        // The archive file is opened by the path the disk knows, not by the match key.
        if (a->SetHome(folder->GetRecord(i)->realPath.c_str()))
            archives.push_back(a);
        else
            delete a;
    }
    TRACE_END;
}

int cFileManager::StartFind(const char* name, tFindRecord* findRecord)
{
    TRACE_BEGIN("cFileManager::StartFind");
    if (!name || !name[0] || !findRecord)
        return 0;
    std::strncpy(searchName, name, 255);
    searchName[255] = 0;
    UpperAscii(searchName);
    // Cursor 0 and position -1 make ContinueFind start at the first archive with FindFirst.
    archiveCursor = 0;
    findRecord->position = -1;
    return ContinueFind(findRecord);
    TRACE_END;
}

int cFileManager::ContinueFind(tFindRecord* findRecord)
{
    TRACE_BEGIN("cFileManager::ContinueFind");
    if (!searchName[0] || !findRecord || archiveCursor < 0)
        return 0;
    for (int i = archiveCursor; i < (int)archives.size(); ++i) {
        // Position -1 means this archive has not been searched yet, so it starts with FindFirst;
        // otherwise the archive continues its own search.
        int r = findRecord->position < 0 ? archives[i]->FindFirst(searchName, findRecord->name)
                                         : archives[i]->FindNext(findRecord->name);
        if (r >= 0) {
            archiveCursor = i;
            findRecord->archive = i;
            findRecord->position = r;
            return 1;
        }
        // A miss resets the position so the next archive begins with FindFirst.
        findRecord->position = -1;
    }
    // Exhausted: further calls keep answering 0 instead of starting over.
    archiveCursor = (int)archives.size();
    return 0;
    TRACE_END;
}

cFile* cFileManager::Open(tFindRecord* findRecord)
{
    TRACE_BEGIN("cFileManager::Open");
    if (!findRecord)
        return nullptr;
    cArchive* a = GetArchive(findRecord->archive);
    return a ? a->Open(findRecord->name) : nullptr;
    TRACE_END;
}

cFile* cFileManager::Open(const char* name)
{
    TRACE_BEGIN("cFileManager::Open");
    tFindRecord rec;
    // Goes through StartFind, so it replaces any search in progress.
    if (!StartFind(name, &rec))
        return nullptr;
    return Open(&rec);
    TRACE_END;
}

void cFileManager::Restore()
{
    TRACE_BEGIN("cFileManager::Restore");
    // Only the first mount, the folder added first, is restored.
    if (!archives.empty())
        archives[0]->Restore();
    TRACE_END;
}
