/*
 * Reads the chunk layout of a RIFF WAVE from any cRiffSource. RiffReadWave seeks to the start,
 * optionally checks the 12-byte header, then hops from chunk to chunk by their little-endian
 * sizes. It parses the first "fmt " chunk with ReadFormat and records where the first "data" chunk
 * starts and how long it is. On success the source is left at the first sample byte.
 * cRiffDiskSource serves the same interface over a stdio file whose size is measured once, at
 * Open.
 */
#include "Platform/Riff.h"

#include <cstdio>
#include <cstring>

cRiffDiskSource::cRiffDiskSource() : stream(nullptr), size(0) {}

cRiffDiskSource::~cRiffDiskSource()
{
    Close();
}

// Any earlier file is closed first, so a failed Open leaves the source closed; a null or empty
// path fails.
int cRiffDiskSource::Open(const char* path)
{
    Close();
    if (!path || !*path)
        return 0;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    // end stays -1 when seeking to the end fails, and the test below then refuses the file.
    long end = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        end = std::ftell(f);
    // Wave offsets are 32-bit: a larger file is not a wave this reader can serve.
    if (end < 0 || (unsigned long)end > 0xFFFFFFFFul || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    stream = f;
    size = (uint32_t)end;
    return 1;
}

void cRiffDiskSource::Close()
{
    if (stream)
        std::fclose((FILE*)stream);
    stream = nullptr;
    size = 0;
}

uint32_t cRiffDiskSource::Read(void* buffer, uint32_t count)
{
    // A closed source or a null buffer reads nothing; at the end of the file fread returns a short
    // count.
    if (!stream || !buffer)
        return 0;
    return (uint32_t)std::fread(buffer, 1, count, (FILE*)stream);
}

int cRiffDiskSource::Seek(uint32_t position)
{
    return stream && std::fseek((FILE*)stream, (long)position, SEEK_SET) == 0;
}

uint32_t cRiffDiskSource::Tell()
{
    // A closed source or an ftell error reports position 0.
    long at = stream ? std::ftell((FILE*)stream) : 0;
    return at < 0 ? 0 : (uint32_t)at;
}

uint32_t cRiffDiskSource::Size()
{
    return size;
}

namespace {

// Little-endian, the byte order of every RIFF field.
uint16_t U16(const uint8_t* p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The "fmt " chunk of size bytes at the source's position.
eRiffResult ReadFormat(cRiffSource& source, uint32_t size, tWaveFormat* format)
{
    // 18 bytes: the 16 fixed fields plus the 2-byte extra size.
    uint8_t head[WAVE_FORMAT_FIXED_SIZE];
    if (size < 16 || source.Read(head, 16) != 16)
        return RIFF_BAD_FORMAT;
    tWaveFormat f;
    f.formatTag = U16(head);
    f.channels = U16(head + 2);
    f.samplesPerSec = U32(head + 4);
    f.avgBytesPerSec = U32(head + 8);
    f.blockAlign = U16(head + 12);
    f.bitsPerSample = U16(head + 14);
    // Only a non-PCM record carries the extra size, and only when its chunk has room for it.
    if (f.formatTag != WAVE_FORMAT_PCM_TAG && size >= WAVE_FORMAT_FIXED_SIZE) {
        if (source.Read(head + 16, 2) != 2)
            return RIFF_BAD_FORMAT;
        f.extraSize = U16(head + 16);
        // The extra bytes must fit in the chunk after the 18 fixed bytes, e.g. a 40-byte chunk
        // allows up to 22 and refuses 23.
        if (f.extraSize > size - WAVE_FORMAT_FIXED_SIZE)
            return RIFF_BAD_FORMAT;
        f.extra.resize(f.extraSize);
        if (f.extraSize && source.Read(f.extra.data(), f.extraSize) != f.extraSize)
            return RIFF_BAD_FORMAT;
    }
    // Nothing can be timed or cut into frames without these.
    if (f.samplesPerSec == 0 || f.blockAlign == 0)
        return RIFF_BAD_FORMAT;
    *format = std::move(f);
    return RIFF_OK;
}

}  // namespace

uint16_t WaveFormatTag(const tWaveFormat& format)
{
    if (format.formatTag != WAVE_FORMAT_EXTENSIBLE_TAG)
        return format.formatTag;
    // Valid bits (2), channel mask (4), then the sub-format: a 2-byte tag and the fixed rest of its GUID.
    static const uint8_t kGuidRest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // The extra bytes must hold at least 22 bytes; the sub-format tag is read at offset 6 and the
    // rest of the identifier is compared from offset 8.
    if (format.extra.size() < WAVE_FORMAT_EXTENSIBLE_EXTRA ||
        std::memcmp(format.extra.data() + 8, kGuidRest, sizeof kGuidRest) != 0)
        return 0;
    return U16(format.extra.data() + 6);
}

eRiffResult RiffReadWave(cRiffSource& source, tRiffWave* wave, bool checkHeader)
{
    uint8_t head[12];
    const uint32_t total = source.Size();
    if (!source.Seek(0) || source.Read(head, 12) != 12)
        return checkHeader ? RIFF_NOT_WAVE : RIFF_NO_DATA;
    if (checkHeader && (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0))
        return RIFF_NOT_WAVE;

    bool haveFormat = false, haveData = false;
    tRiffWave found;
    // 64-bit, so adding a chunk size close to 4 GiB cannot wrap the offset back to the start of
    // the file.
    uint64_t at = 12;
    while (!(haveFormat && haveData) && at + 8 <= total) {
        uint8_t chunk[8];
        if (!source.Seek((uint32_t)at) || source.Read(chunk, 8) != 8)
            break;
        const uint32_t size = U32(chunk + 4);
        const uint64_t body = at + 8;
        // A second "fmt " or "data" chunk is stepped over like any unknown chunk; a bad format
        // chunk ends the walk with its own error.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            eRiffResult r = ReadFormat(source, size, &found.format);
            if (r != RIFF_OK)
                return r;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            found.dataStart = (uint32_t)body;
            // A size that claims more than the file holds is cut to what is there.
            found.dataSize = (uint32_t)(size < total - body ? size : total - body);
            haveData = true;
        }
        // Skips the body and its pad byte: at 12 with size 16 gives 36, and with size 17 gives 38.
        at = body + size + (size & 1);
    }
    // Data is checked first, so a file with neither chunk reports RIFF_NO_DATA.
    if (!haveData)
        return RIFF_NO_DATA;
    if (!haveFormat)
        return RIFF_BAD_FORMAT;
    *wave = std::move(found);
    // Leaves the source at the first sample so the caller can read the data straight away.
    source.Seek(wave->dataStart);
    return RIFF_OK;
}
