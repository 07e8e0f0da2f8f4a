// The read-only byte stream every loader reads through, its disk and memory
// kinds, the path helpers and the counted-string reader.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

class cFile {
public:
    cFile() : size(-1) {}
    virtual ~cFile() {}

    // 1 on success, 0 on failure. Callers pass -1 as the mode.
    virtual int Open(const char* name, int mode);
    // Bytes copied into the buffer; 0 when nothing could be read.
    virtual int Read(void* buffer, int count);
    // One text line without its terminator; the length left in the buffer, -1 when closed.
    virtual int ReadStr(char* buffer, int capacity);
    // ReadStr that skips lines beginning with '/'; the one shared implementation.
    virtual int ReadLine(char* buffer, int capacity);
    virtual int GetPos();
    virtual int GetSize();
    // origin 0 start, 1 current, 2 end; 0 on success, -1 on failure.
    virtual int Seek(int offset, int origin);
    virtual int Eof();
    virtual void Close();
    virtual int IsMemory();

    // Copies path from its last '.' (included) into dest, cut to fit; dest untouched without a '.'.
    static void GetExtension(char* dest, size_t capacity, const char* path);
    template <size_t N>
    static void GetExtension(char (&dest)[N], const char* path)
    {
        GetExtension(dest, N, path);
    }
    // 1 for drive A, 2 for B...; 255 for a null path or one without a drive.
    static unsigned char GetDrive(const char* path);
    // No drives here: every path lies on the one drive C.
    static unsigned char GetCurDrive();
    // Makes drive current; fails (0) for any drive but the one there is.
    static int SetCurDrive(unsigned char drive);
    // Turns every '/' into '\' in place.
    static void CheckPath(char* path);

protected:
    int size;
};

// A file of the disk, read through a buffered stream.
class cDiskFile : public cFile {
public:
    cDiskFile() : stream(nullptr) {}
    ~cDiskFile() override;

    // Opens for binary reading whatever the mode; '\' in the name is taken as '/'.
    int Open(const char* name, int mode) override;
    int Read(void* buffer, int count) override;
    int ReadStr(char* buffer, int capacity) override;
    int GetPos() override;
    int GetSize() override;
    int Seek(int offset, int origin) override;
    // The stream's end indicator: set only after a read ran into the end.
    int Eof() override;
    void Close() override;

private:
    FILE* stream;
};

// A block of the run-time heap read as a file; the memory file owns and frees it.
class cMemFile : public cFile {
public:
    cMemFile() : data(nullptr), position(-1) {}
    ~cMemFile() override;

    // Attaches the block (from malloc) and owns it: 1. A null block detaches
    // without freeing: 0. A negative size attaches nothing: 0.
    int Open(const char* block, int blockSize) override;
    int Read(void* buffer, int count) override;
    // A CR LF pair comes back as the line, then an empty line.
    int ReadStr(char* buffer, int capacity) override;
    int GetPos() override;
    int GetSize() override;
    // Positions outside 0..size become size.
    int Seek(int offset, int origin) override;
    // 1 as soon as the position reaches the size.
    int Eof() override;
    void Close() override;
    int IsMemory() override;
    // The attached block (still owned by the memory file), or null.
    virtual char* GetBuffer();

private:
    char* data;
    int position;
};

// Reads one counted string (u32 length, then the text) into a new malloc'd,
// terminated buffer; a length of 0 gives a null text. 1 on success, 0 on failure.
int LoadStringAlligned(cFile* file, char** text);

// Data and scripts spell paths with '\'; the disk wants '/'.
std::string NativePath(const char* path);
// Opens a file named the system's way ('\' separators) directly with the run-time library.
FILE* OpenDirect(const char* name, const char* mode);
