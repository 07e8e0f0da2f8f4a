// The one way the system finds and opens its data: the mounted data folder and
// the archive files found in it, searched in mount order by part of a name.
#pragma once
#include "Core/Archive.h"

#include <vector>

// Filled by StartFind / ContinueFind for loaders that find first and open later.
struct tFindRecord {
    char name[256] = {};  // the full stored path found
    int archive = 0;      // index of the archive in the file manager's list
    int position = -1;    // record index within that archive; -1 before the first hit
};

// Makes an empty archive of one of the two archive-file kinds; the archive code registers it.
typedef cArchive* (*tArchiveFactory)();

class cFileManager {
public:
    enum { FIRST_KIND = 0, SECOND_KIND = 1 };

    // The start-up passes ".zip" and ".get".
    cFileManager(const char* firstExtension, const char* secondExtension);
    virtual ~cFileManager();

    // Mounts the folder, then every archive file of the first kind found in it, then of the second.
    virtual int AddDir(const char* path);
    // 1 when a stored path contains the upper-cased name; a new search ends the previous one.
    virtual int StartFind(const char* name, tFindRecord* findRecord);
    virtual int ContinueFind(tFindRecord* findRecord);
    // A new file for a record from a successful search, or null. The caller deletes it.
    virtual cFile* Open(tFindRecord* findRecord);
    // A new file for the first stored path that contains the name, or null. The caller deletes it.
    virtual cFile* Open(const char* name);
    // Makes the working directory of the first mount current again.
    virtual void Restore();

    int GetArchiveCount() const { return (int)archives.size(); }
    cArchive* GetArchive(int index) const;

    // Sets the maker of archives for FIRST_KIND or SECOND_KIND files; null unsets it.
    static void SetArchiveFactory(int kind, tArchiveFactory factory);
    static tArchiveFactory GetArchiveFactory(int kind);

private:
    void MountArchives(cArchive* folder, const char* extension, int kind);

    std::vector<cArchive*> archives;
    char firstExt[10];
    char secondExt[10];
    char searchName[256];
    int archiveCursor;
};

extern cFileManager* g_fileManager;
