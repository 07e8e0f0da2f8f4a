/*
 * Keeps an archive's file records as heap entries in a vector and searches them, and fills that
 * list for a folder by walking the disk. SetHome records the mount path, working directory and
 * drive; the disk kind then walks the tree, and AddRecord turns each file into an upper-cased key
 * with '\' separators while keeping the path the disk uses. FindRecord matches whole names with an
 * a-to-z-only case fold, and FindFirst and FindNext share a cursor for substring matches. Release
 * deletes every record, so record pointers must not be kept past it.
 */
#include "Core/Archive.h"
#include "Core/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies at most 255 characters and terminates.
void Copy255(char (&dest)[256], const char* src)
{
    // strncpy leaves no terminator when src has 255 or more characters, hence the explicit end; a
    // null source gives an empty string.
    std::strncpy(dest, src ? src : "", 255);
    dest[255] = 0;
}

std::string CurrentDir()
{
    // getcwd fails with ERANGE while the buffer is short, so the buffer doubles from 4096; any
    // other error, or a miss once past 1 MiB, yields an empty string, which Restore reads as no
    // directory to return to.
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() > (1u << 20))
            return std::string();
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data());
}

// Upper-cases a copy the way names are compared.
std::string UpperCopy(const std::string& s)
{
    // The sort key in Walk, folded exactly like UpperAscii so that the order follows the stored
    // keys.
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return u;
}

// Case ignored for a to z only, whatever locale the process runs in.
bool EqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        // Subtracting 32 maps 'a'..'z' onto 'A'..'Z' and leaves every other byte as it is; "abc"
        // equals "ABC", while "ab" and "abc" differ at the terminator against 'C'.
        char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? (char)(*b - 32) : *b;
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

}  // namespace

void UpperAscii(char* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z')
            *text = (char)(*text - 'a' + 'A');
}

// ---------------------------------------------------------------- cArchive

cArchive::cArchive() : drive(255), cursor(-1)
{
    // Drive 255 stands for no drive known. A cursor of -1 makes FindNext return -1 until FindFirst
    // has run.
    TRACE_BEGIN("cArchive::cArchive");
    homePath[0] = 0;
    searchName[0] = 0;
    records.reserve(20);
    TRACE_END;
}

cArchive::~cArchive()
{
    TRACE_BEGIN("cArchive::~cArchive");
    // The qualified call runs the base Release, which deletes every record owned here.
    cArchive::Release();
    TRACE_END;
}

cFile* cArchive::Open(const char* name)
{
    TRACE_BEGIN("cArchive::Open");
    return nullptr;
    TRACE_END;
}

int cArchive::SetHome(const char* path)
{
    TRACE_BEGIN("cArchive::SetHome");
    // The home path is cut to 255 characters, but the working directory is saved whole for
    // Restore.
    Copy255(homePath, path);
    savedDir = CurrentDir();
    // GetDrive gives 1 for "A:" and 3 for "C:", and 255 when there is no drive letter; then the
    // current drive is taken instead.
    drive = cFile::GetDrive(path);
    if (drive == 255)
        drive = cFile::GetCurDrive();
    return 1;
    TRACE_END;
}

int cArchive::FindFirst(const char* pattern, char* foundName)
{
    TRACE_BEGIN("cArchive::FindFirst");
    if (!pattern || !pattern[0] || !foundName)
        return -1;
    // Stored names are already upper case, so upper-casing the pattern once lets the plain strstr
    // ignore a-z case: "tex" finds "DATA\TEXTURES\A.TGA".
    Copy255(searchName, pattern);
    UpperAscii(searchName);
    cursor = 0;
    return FindNext(foundName);
    TRACE_END;
}

int cArchive::FindNext(char* foundName)
{
    TRACE_BEGIN("cArchive::FindNext");
    if (!foundName || cursor < 0)
        return -1;
    // The cursor sits just past the last hit, so each call resumes there; once nothing more
    // matches, the cursor stays put and every further call returns -1 until FindFirst restarts.
    for (int i = cursor; i < (int)records.size(); ++i) {
        if (std::strstr(records[i]->name, searchName)) {
            // Stored names hold at most 255 characters.
            std::memcpy(foundName, records[i]->name, std::strlen(records[i]->name) + 1);
            cursor = i + 1;
            return i;
        }
    }
    return -1;
    TRACE_END;
}

void cArchive::Release()
{
    TRACE_BEGIN("cArchive::Release");
    // Drive and saved directory are kept, so Restore still works after Release; the reset cursor
    // makes FindNext return -1.
    for (tArchiveRecord* r : records)
        delete r;
    records.clear();
    homePath[0] = 0;
    cursor = -1;
    TRACE_END;
}

void cArchive::Restore()
{
    TRACE_BEGIN("cArchive::Restore");
    // Each step stops at its first failure, so the directory is changed only on the right drive;
    // an empty saved directory leaves it as it is.
    if (cFile::GetCurDrive() != drive && !cFile::SetCurDrive(drive))
        return;
    if (!savedDir.empty() && chdir(savedDir.c_str()) != 0)
        return;
    TRACE_END;
}

const tArchiveRecord* cArchive::GetRecord(int index) const
{
    // An index out of range gives null.
    return index >= 0 && index < (int)records.size() ? records[index] : nullptr;
}

tArchiveRecord* cArchive::AddRecord(const char* name, const char* extSource, int offset, const std::string& realPath)
{
    TRACE_BEGIN("cArchive::AddRecord");
    // From here the archive owns the record; Release deletes it.
    tArchiveRecord* r = new tArchiveRecord;
    r->offset = offset;
    Copy255(r->name, name);
    // extSource lets the walk take the extension from the bare file name rather than the key;
    // upper-casing follows for both.
    cFile::GetExtension(r->ext, extSource ? extSource : r->name);
    UpperAscii(r->name);
    UpperAscii(r->ext);
    // '/' becomes '\', so keys compare the same whichever separator the caller used.
    cFile::CheckPath(r->name);
    r->realPath = realPath;
    records.push_back(r);
    return r;
    TRACE_END;
}

int cArchive::FindRecord(const char* name) const
{
    TRACE_BEGIN("cArchive::FindRecord");
    if (!name)
        return -1;
    // A linear scan, so with duplicate names the first one added is found.
    for (int i = 0; i < (int)records.size(); ++i)
        if (EqualNoCase(records[i]->name, name))
            return i;
    return -1;
    TRACE_END;
}

int cArchive::FindOnDrive(const char* name)
{
    TRACE_BEGIN("cArchive::FindOnDrive");
    if (!name)
        return -1;
    // The drive is switched only when it is known and differs. The lookup goes ahead whatever
    // SetCurDrive returns.
    if (drive != 255 && cFile::GetCurDrive() != drive)
        cFile::SetCurDrive(drive);
    return FindRecord(name);
    TRACE_END;
}

// ---------------------------------------------------------------- cDiskArchive

cDiskArchive::~cDiskArchive()
{
    TRACE_BEGIN("cDiskArchive::~cDiskArchive");
    TRACE_END;
}

cFile* cDiskArchive::Open(const char* name)
{
    TRACE_BEGIN("cDiskArchive::Open");
    int i = FindOnDrive(name);
    if (i < 0)
        return nullptr;
    // The stored name is only the match key; the disk knows the file by its real path.
    cDiskFile* f = new cDiskFile;
    if (!f->Open(records[i]->realPath.c_str(), -1)) {
        delete f;
        return nullptr;
    }
    return f;
    TRACE_END;
}

int cDiskArchive::SetHome(const char* path)
{
    TRACE_BEGIN("cDiskArchive::SetHome");
    if (!path)
        return 0;
    // The base call runs first so that drive is known before the switch; when the switch fails,
    // the home path is already set but nothing is listed.
    cArchive::SetHome(path);
    if (cFile::GetCurDrive() != drive && !cFile::SetCurDrive(drive))
        return 0;
    // The key is cut to 255 characters like every stored path; the walk uses the whole path.
    char key[256];
    Copy255(key, path);
    cFile::CheckPath(key);
    // The key uses '\' separators, while NativePath gives the '/' path that opendir needs.
    Walk(key, NativePath(path));
    return 1;
    TRACE_END;
}

int cDiskArchive::FindRec(char* path)
{
    TRACE_BEGIN("cDiskArchive::FindRec");
    // A null path returns 1, as a missing folder does.
    if (!path)
        return 1;
    cFile::CheckPath(path);
    Walk(path, NativePath(path));
    return 1;
    TRACE_END;
}

void cDiskArchive::Walk(const std::string& key, const std::string& real)
{
    TRACE_BEGIN("cDiskArchive::Walk");
    // An empty real path means the current directory.
    const std::string base = real.empty() ? "." : real;
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        // Skipping "." and ".." keeps the recursion from revisiting the same folder or its parent.
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    closedir(dir);
    // The platform returns entries in no fixed order; sorting makes "first match" the same everywhere.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string ua = UpperCopy(a), ub = UpperCopy(b);
        // Names that differ only in a-z case fall back to byte order, so both are kept in a fixed
        // order: "A.TXT" sorts before "a.txt".
        return ua != ub ? ua < ub : a < b;
    });
    for (const std::string& n : names) {
        std::string childReal = base + "/" + n;
        // Cut to 255 characters like the names AddRecord stores; the real path stays whole.
        std::string childKey = key + "\\" + n;
        if (childKey.size() > 255)
            childKey.resize(255);
        struct stat st;
        // lstat reports a link as a link, so folder links are not entered; entries that cannot be
        // queried are skipped.
        if (lstat(childReal.c_str(), &st) != 0)
            continue;
        // A folder is walked before its later siblings: with "A" (a folder) and "B.TXT", the files
        // in A come first.
        if (S_ISDIR(st.st_mode)) {
            Walk(childKey, childReal);
            continue;
        }
        // Symlinked folders are not followed; a link to a plain file is listed.
        if (S_ISLNK(st.st_mode) && stat(childReal.c_str(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode))
            continue;
        // Offset 0 is used because a folder has no local headers, and the extension is taken from
        // the bare name n.
        AddRecord(childKey.c_str(), n.c_str(), 0, childReal);
    }
    TRACE_END;
}
