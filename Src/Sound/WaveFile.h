// Reads RIFF WAVE sounds: from a path on disk, or from a file object of the file manager
// (archive members and every streamed sound). Both walk the chunks with one reader.
#pragma once
#include "Platform/Audio.h"
#include "Platform/Riff.h"

#include <cstdint>

class cFile;

class cWaveFile {
public:
    cWaveFile();
    ~cWaveFile();
    cWaveFile(const cWaveFile&) = delete;
    cWaveFile& operator=(const cWaveFile&) = delete;

    // A wave file on disk (native path). 1, or 0 with "Failed Loading MMIO!!!" for a file that
    // cannot be opened or has no usable format (silently for one without a "data" chunk).
    int Open(const char* path);
    // A wave inside an opened file object, which stays the caller's. 1, or 0 without a
    // usable format and "data" chunk. Leaves the file at the first data byte.
    int OpenFromMemory(cFile* file);
    // Back to the first data byte: 1, or 0 when nothing is open.
    int ResetFile();
    // Reads up to length bytes of the data chunk, never past its end. 1 when all of the
    // (cut) length came, 0 on a short read, -1 with nothing open or no buffer; got receives
    // the bytes delivered either way.
    int Read(void* buffer, uint32_t length, uint32_t* got);
    // Data bytes after the current position.
    uint32_t Remaining();
    uint32_t GetSize() const { return dataSize; }
    uint32_t GetDataStart() const { return dataStart; }
    // Block alignment × sample rate: the bytes of one second.
    uint32_t GetBytesPerSecond() const { return bytesPerSecond; }
    // Null until a successful open.
    const tWaveFormat* GetFormat() const { return format; }
    // The format as the audio layer takes it: 1, or 0 before a successful open.
    int GetAudioFormat(tAudioFormat* out) const;
    int IsFileObjectMode() const { return fileObjectMode; }
    // Releases the disk file; a file object stays open (it is the caller's). 1.
    int Close();

private:
    int Walk(cRiffSource* src, bool checkHeader);

    tWaveFormat* format;
    cRiffDiskSource* disk;
    cRiffSource* fileSource;  // adapter over the caller's file object
    cRiffSource* source;      // the one in use
    uint32_t dataSize;
    int fileObjectMode;
    uint32_t dataStart;
    uint32_t bytesPerSecond;
};
