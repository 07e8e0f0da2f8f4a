/*
 * Reads files through one interface: cFile's defaults report failure, cDiskFile wraps a stdio
 * stream opened by path, and cMemFile reads a heap block that it frees with free on Close.
 * ReadLine, built on each kind's ReadStr, skips lines that start with '/'. The helpers convert '\'
 * paths for the platform, read a length-prefixed string, and open files directly.
 */
#include "Core/File.h"
#include "Core/Exceptions.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {
// Ends the text at the first CR or LF within its first n characters; the length left.
int CutAtLineEnd(char* buffer, size_t n)
{
    // Only the first line end is cut: "ab\r\n" with n 4 becomes "ab" and returns 2.
    for (size_t i = 0; i < n; ++i)
        if (buffer[i] == '\r' || buffer[i] == '\n') {
            buffer[i] = 0;
            break;
        }
    return (int)std::strlen(buffer);
}
}  // namespace

// ---------------------------------------------------------------- cFile

int cFile::Open(const char* name, int mode)
{
    TRACE_BEGIN("cFile::Open");
    // The base kind opens and reads nothing; callers treat 0 and -1 as failure.
    return 0;
    TRACE_END;
}

int cFile::Read(void* buffer, int count)
{
    TRACE_BEGIN("cFile::Read");
    return -1;
    TRACE_END;
}

int cFile::ReadStr(char* buffer, int capacity)
{
    TRACE_BEGIN("cFile::ReadStr");
    return -1;
    TRACE_END;
}

int cFile::ReadLine(char* buffer, int capacity)
{
    TRACE_BEGIN("cFile::ReadLine");
    // A capacity below 1 returns 0 and leaves the buffer untouched.
    if (!buffer || capacity < 1)
        return 0;
    int r;
    // Lines that start with '/' are skipped: "// x" then "a" gives "a". An empty line returns 0,
    // which ends the loop just as end of file does.
    do {
        r = ReadStr(buffer, capacity);
    } while (r > 0 && buffer[0] == '/');
    // A closed memory file leaves the buffer as it was: never hand that back.
    if (r < 0)
        buffer[0] = 0;
    return (int)std::strlen(buffer);
    TRACE_END;
}

int cFile::GetPos()
{
    TRACE_BEGIN("cFile::GetPos");
    return -1;
    TRACE_END;
}

int cFile::GetSize()
{
    TRACE_BEGIN("cFile::GetSize");
    return -1;
    TRACE_END;
}

int cFile::Seek(int offset, int origin)
{
    TRACE_BEGIN("cFile::Seek");
    return 0;
    TRACE_END;
}

int cFile::Eof()
{
    TRACE_BEGIN("cFile::Eof");
    return 0;
    TRACE_END;
}

void cFile::Close()
{
    TRACE_BEGIN("cFile::Close");
    TRACE_END;
}

int cFile::IsMemory()
{
    TRACE_BEGIN("cFile::IsMemory");
    return 0;
    TRACE_END;
}

void cFile::GetExtension(char* dest, size_t capacity, const char* path)
{
    TRACE_BEGIN("cFile::GetExtension");
    // A path with no '.' leaves dest as it was; "A.B.TGA" gives ".TGA", and the result is cut to
    // capacity - 1 characters.
    if (!dest || !path || capacity == 0)
        return;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return;
    size_t n = std::strlen(dot);
    if (n > capacity - 1)
        n = capacity - 1;
    std::memcpy(dest, dot, n);
    dest[n] = 0;
    TRACE_END;
}

unsigned char cFile::GetDrive(const char* path)
{
    TRACE_BEGIN("cFile::GetDrive");
    // Letters count from 1: "a:" and "A:" both give 1. A path without a letter and colon gives
    // 255.
    if (!path || !path[0] || path[1] != ':')
        return 255;
    char c = path[0];
    if (c >= 'a' && c <= 'z')
        c = (char)(c - 'a' + 'A');
    if (c < 'A' || c > 'Z')
        return 255;
    return (unsigned char)(c - 'A' + 1);
    TRACE_END;
}

unsigned char cFile::GetCurDrive()
{
    TRACE_BEGIN("cFile::GetCurDrive");
    // The current drive is always reported as 3, so SetCurDrive succeeds only for 3.
    return 3;
    TRACE_END;
}

int cFile::SetCurDrive(unsigned char drive)
{
    TRACE_BEGIN("cFile::SetCurDrive");
    return drive == GetCurDrive();
    TRACE_END;
}

void cFile::CheckPath(char* path)
{
    TRACE_BEGIN("cFile::CheckPath");
    if (!path)
        return;
    // Converts in place, so the caller's string changes.
    for (; *path; ++path)
        if (*path == '/')
            *path = '\\';
    TRACE_END;
}

// ---------------------------------------------------------------- cDiskFile

cDiskFile::~cDiskFile()
{
    TRACE_BEGIN("cDiskFile::~cDiskFile");
    Close();
    TRACE_END;
}

int cDiskFile::Open(const char* name, int mode)
{
    TRACE_BEGIN("cDiskFile::Open");
    // A null name fails before the held stream is closed.
    if (!name)
        return 0;
    // Reopening must not leak the stream held before.
    Close();
    // Always read-only and binary, whatever mode says.
    FILE* f = std::fopen(NativePath(name).c_str(), "rb");
    if (!f)
        return 0;
    // A folder opens on Linux but cannot be read; a size must fit the 32-bit field.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode) || st.st_size > INT_MAX) {
        std::fclose(f);
        return 0;
    }
    stream = f;
    size = (int)st.st_size;
    return 1;
    TRACE_END;
}

int cDiskFile::Read(void* buffer, int count)
{
    TRACE_BEGIN("cDiskFile::Read");
    if (!stream || !buffer || count <= 0)
        return 0;
    // Fewer bytes than asked means end of file or a read error.
    return (int)std::fread(buffer, 1, (size_t)count, stream);
    TRACE_END;
}

int cDiskFile::ReadStr(char* buffer, int capacity)
{
    TRACE_BEGIN("cDiskFile::ReadStr");
    if (!stream || !buffer || capacity < 1)
        return -1;
    buffer[0] = 0;
    // fgets keeps the newline and stops after it, reading at most capacity - 1 characters.
    if (!std::fgets(buffer, capacity, stream)) {
        buffer[0] = 0;
        return -1;
    }
    size_t n = std::strlen(buffer);
    if (n > (size_t)capacity - 1)
        n = (size_t)capacity - 1;
    // Only a line that starts with a zero byte reaches this point with length 0.
    if (n == 0)
        return 0;
    return CutAtLineEnd(buffer, n);
    TRACE_END;
}

int cDiskFile::GetPos()
{
    TRACE_BEGIN("cDiskFile::GetPos");
    if (!stream)
        return -1;
    long p = std::ftell(stream);
    // A position outside int range is reported as -1.
    return p < 0 || p > INT_MAX ? -1 : (int)p;
    TRACE_END;
}

int cDiskFile::GetSize()
{
    TRACE_BEGIN("cDiskFile::GetSize");
    return stream ? size : -1;
    TRACE_END;
}

int cDiskFile::Seek(int offset, int origin)
{
    TRACE_BEGIN("cDiskFile::Seek");
    if (!stream)
        return -1;
    // Origins 0, 1 and 2 map to the stdio seek modes; any other origin fails.
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0)
        return -1;
    return std::fseek(stream, offset, whence) == 0 ? 0 : -1;
    TRACE_END;
}

int cDiskFile::Eof()
{
    TRACE_BEGIN("cDiskFile::Eof");
    return stream && std::feof(stream) ? 1 : 0;
    TRACE_END;
}

void cDiskFile::Close()
{
    TRACE_BEGIN("cDiskFile::Close");
    if (stream) {
        std::fclose(stream);
        stream = nullptr;
    }
    TRACE_END;
}

// ---------------------------------------------------------------- cMemFile

cMemFile::~cMemFile()
{
    TRACE_BEGIN("cMemFile::~cMemFile");
    Close();
    TRACE_END;
}

// The block is taken over: Close releases it with free, so it must come from malloc and the caller
// must not free it. A negative size fails and leaves the file as it was.
int cMemFile::Open(const char* block, int blockSize)
{
    TRACE_BEGIN("cMemFile::Open");
    if (!block) {
        data = nullptr;
        return 0;
    }
    if (blockSize < 0)
        return 0;
    data = const_cast<char*>(block);
    size = blockSize;
    position = 0;
    return 1;
    TRACE_END;
}

int cMemFile::Read(void* buffer, int count)
{
    TRACE_BEGIN("cMemFile::Read");
    if (!buffer || !data || count <= 0 || Eof())
        return 0;
    // Copies the smaller of count and what is left, then advances.
    int n = count < size - position ? count : size - position;
    std::memcpy(buffer, data + position, (size_t)n);
    position += n;
    return n;
    TRACE_END;
}

int cMemFile::ReadStr(char* buffer, int capacity)
{
    TRACE_BEGIN("cMemFile::ReadStr");
    if (!data || !buffer || capacity < 1)
        return -1;
    // Stays at 0 when the position has been pushed to or past the end.
    int left = position < size ? size - position : 0;
    int n = capacity - 1 < left ? capacity - 1 : left;
    if (n == 0) {
        buffer[0] = 0;
        return 0;
    }
    // The line end is consumed with the line: "ab\r\ncd" first gives "ab" and moves 3 ahead; the
    // next call consumes the "\n" and returns 0. A line longer than capacity - 1 is split across
    // calls.
    for (int d = 0; d < n; ++d) {
        char c = data[position + d];
        if (c == '\r' || c == '\n') {
            n = d + 1;
            break;
        }
    }
    std::memcpy(buffer, data + position, (size_t)n);
    buffer[n] = 0;
    position += n;
    return CutAtLineEnd(buffer, (size_t)n);
    TRACE_END;
}

int cMemFile::GetPos()
{
    TRACE_BEGIN("cMemFile::GetPos");
    return data ? position : -1;
    TRACE_END;
}

int cMemFile::GetSize()
{
    TRACE_BEGIN("cMemFile::GetSize");
    return data ? size : -1;
    TRACE_END;
}

int cMemFile::Seek(int offset, int origin)
{
    TRACE_BEGIN("cMemFile::Seek");
    if (!data)
        return -1;
    // 64-bit sums keep position plus offset from overflowing. A target outside 0..size is clamped
    // to the end, an unknown origin leaves the position as it is, and the result is always 0.
    int64_t p = position;
    if (origin == 0)
        p = offset;
    else if (origin == 1)
        p = (int64_t)position + offset;
    else if (origin == 2)
        p = (int64_t)size + offset;
    if (p < 0 || p > size)
        p = size;
    position = (int)p;
    return 0;
    TRACE_END;
}

int cMemFile::Eof()
{
    TRACE_BEGIN("cMemFile::Eof");
    return data && position >= size ? 1 : 0;
    TRACE_END;
}

void cMemFile::Close()
{
    TRACE_BEGIN("cMemFile::Close");
    std::free(data);
    data = nullptr;
    // A position of -1 with null data makes GetPos and GetSize return -1.
    position = -1;
    TRACE_END;
}

int cMemFile::IsMemory()
{
    TRACE_BEGIN("cMemFile::IsMemory");
    return 1;
    TRACE_END;
}

char* cMemFile::GetBuffer()
{
    TRACE_BEGIN("cMemFile::GetBuffer");
    return data;
    TRACE_END;
}

// ---------------------------------------------------------------- helpers

int LoadStringAlligned(cFile* file, char** text)
{
    TRACE_BEGIN("LoadStringAlligned");
    if (!file || !text)
        return 0;
    unsigned char b[4];
    if (file->Read(b, 4) != 4)
        return 0;
    // A little-endian 32-bit length: bytes 05 00 00 00 mean 5.
    uint32_t n = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    // The length comes from the file: it must fit in what is left, or nothing is allocated.
    if (n > 0) {
        int pos = file->GetPos(), fileSize = file->GetSize();
        // Size 100, position 4 and length 97 is rejected, because only 96 bytes remain.
        if (pos < 0 || fileSize < pos || n > (uint32_t)(fileSize - pos))
            return 0;
    }
    // The old text is released before reading; a zero length leaves *text null and counts as
    // success.
    std::free(*text);
    *text = nullptr;
    if (n == 0)
        return 1;
    char* buf = (char*)std::malloc((size_t)n + 1);
    if (!buf)
        return 0;
    *text = buf;
    // *text already holds the buffer, so the caller frees it even when this read comes up short.
    if (file->Read(buf, (int)n) != (int)n)
        return 0;
    buf[n] = 0;
    return 1;
    TRACE_END;
}

std::string NativePath(const char* path)
{
    // A null path gives an empty string.
    std::string p(path ? path : "");
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

FILE* OpenDirect(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    // The mode goes to fopen as given; only the separators are converted.
    return std::fopen(NativePath(name).c_str(), mode);
}
