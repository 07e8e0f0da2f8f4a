// RIFF WAVE chunk walking: finds the format record and the data chunk of a wave held in any
// byte source (a file on disk, or a file object of the engine through an adapter).
#pragma once
#include <cstdint>
#include <vector>

// Random-access bytes. Positions are absolute offsets from the start.
class cRiffSource {
public:
    virtual ~cRiffSource() {}
    // Bytes copied into the buffer (fewer at the end or on an error).
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    // 1 when the position could be set.
    virtual int Seek(uint32_t position) = 0;
    virtual uint32_t Tell() = 0;
    virtual uint32_t Size() = 0;
};

// A file of the disk, where the specified platform used its buffered multimedia file I/O.
class cRiffDiskSource : public cRiffSource {
public:
    cRiffDiskSource();
    ~cRiffDiskSource() override;
    // 1 when the path (native separators) opened for reading.
    int Open(const char* path);
    void Close();
    int IsOpen() const { return stream != nullptr; }

    uint32_t Read(void* buffer, uint32_t count) override;
    int Seek(uint32_t position) override;
    uint32_t Tell() override;
    uint32_t Size() override;

private:
    void* stream;  // FILE*
    uint32_t size;
};

enum {
    WAVE_FORMAT_PCM_TAG = 1,
    WAVE_FORMAT_EXTENSIBLE_TAG = 0xFFFE,  // the sample format is the sub-format in the extra bytes
    WAVE_FORMAT_EXTENSIBLE_EXTRA = 22,
    WAVE_FORMAT_FIXED_SIZE = 18,  // the record up to and including the extra size
};

// The standard wave-format record, field by field.
struct tWaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
    std::vector<uint8_t> extra;  // extraSize bytes
};

// The plain tag a record stands for: an extensible record's sub-format (1 PCM, 3 float, ...) when it
// carries one in the standard form, 0 when it does not; any other record's own tag.
uint16_t WaveFormatTag(const tWaveFormat& format);

enum eRiffResult {
    RIFF_OK = 0,
    RIFF_NOT_WAVE,     // no "RIFF" header with the form type "WAVE"
    RIFF_BAD_FORMAT,   // no "fmt " chunk, one shorter than 16 bytes, extra bytes beyond it, or rate/align 0
    RIFF_NO_DATA,      // no "data" chunk
};

struct tRiffWave {
    tWaveFormat format;
    uint32_t dataStart = 0;  // offset of the first data byte
    uint32_t dataSize = 0;   // cut to the bytes the source holds after dataStart
};

// Walks the chunks after the 12-byte header; odd-sized chunks are followed by their pad byte.
// checkHeader tests "RIFF" and "WAVE" first. Stops once both "fmt " and "data" are found.
eRiffResult RiffReadWave(cRiffSource& source, tRiffWave* wave, bool checkHeader);
