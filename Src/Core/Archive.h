// Archives: the list of entry records and the search over it, and the disk
// folder kind. Archive files (ZIP and its scrambled cousin) derive from cArchive.
#pragma once
#include "Core/File.h"

#include <string>
#include <vector>

// One file of an archive.
struct tArchiveRecord {
    int offset = 0;        // local-header offset in an archive file; 0 in a folder
    char name[256] = {};   // the match key: stored path, upper case, '\' separators
    char ext[12] = {};     // the name's last '.' and what follows, upper case
    std::string realPath;  // folders only: the path the disk knows the file by
};

class cArchive {
public:
    cArchive();
    virtual ~cArchive();

    // A new file for the record whose name equals the given one (case ignored), or null.
    virtual cFile* Open(const char* name);
    // Remembers the path, the working directory and the drive. Returns 1.
    virtual int SetHome(const char* path);
    // Record index of the first name containing the pattern (case ignored), -1 for none.
    virtual int FindFirst(const char* pattern, char* foundName);
    virtual int FindNext(char* foundName);
    // Deletes every record and clears the home path.
    virtual void Release();
    // Makes the drive and working directory of mounting current again.
    virtual void Restore();

    int GetCount() const { return (int)records.size(); }
    const tArchiveRecord* GetRecord(int index) const;
    const char* GetHome() const { return homePath; }

protected:
    // Appends a record: name cut to 255, upper-cased, '/' made '\'; extension
    // from extSource (the name when null). Returns the record.
    tArchiveRecord* AddRecord(const char* name, const char* extSource, int offset, const std::string& realPath);
    // Index of the first record whose name equals name (case ignored), -1 for none.
    int FindRecord(const char* name) const;
    // Makes the mounting drive current, then FindRecord; -1 for a null name, before any switch.
    int FindOnDrive(const char* name);

    char homePath[256];
    std::string savedDir;
    unsigned char drive;
    std::vector<tArchiveRecord*> records;
    char searchName[256];
    int cursor;
};

// A folder tree: one record per file below it, walked depth first in name order.
class cDiskArchive : public cArchive {
public:
    ~cDiskArchive() override;

    cFile* Open(const char* name) override;
    int SetHome(const char* path) override;
    // Lists the tree below path ('/' made '\' in place). Returns 1, also for a missing folder.
    virtual int FindRec(char* path);

private:
    void Walk(const std::string& key, const std::string& real);
};

// Upper-cases the letters a to z in place.
void UpperAscii(char* text);
