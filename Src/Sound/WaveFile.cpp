/*
 * Parses RIFF WAVE headers with RiffReadWave, then reads only the data chunk. The walk runs over
 * either a disk source this object creates and owns, or an adapter around a caller's cFile. Walk
 * records the format, data start, data size and bytes per second. Read clamps each request to the
 * chunk through Remaining, and ResetFile seeks back to its first byte so a looping stream can
 * restart.
 */
#include "Sound/WaveFile.h"

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/Log.h"

namespace {

// The RIFF reader's view of an engine file object.
class cFileObjectSource : public cRiffSource {
public:
    explicit cFileObjectSource(cFile* f) : file(f) {}
    uint32_t Read(void* buffer, uint32_t count) override
    {
        // cFile takes an int count, so requests are capped; a failed or negative read counts as 0
        // bytes.
        if (count > 0x7FFFFFFFu)
            count = 0x7FFFFFFFu;
        int got = file->Read(buffer, (int)count);
        return got > 0 ? (uint32_t)got : 0;
    }
    int Seek(uint32_t position) override
    {
        return position <= 0x7FFFFFFFu && file->Seek((int)position, 0) == 0;
    }
    uint32_t Tell() override
    {
        int at = file->GetPos();
        return at > 0 ? (uint32_t)at : 0;
    }
    uint32_t Size() override
    {
        int size = file->GetSize();
        return size > 0 ? (uint32_t)size : 0;
    }

private:
    cFile* file;
};

}  // namespace

cWaveFile::cWaveFile()
    : format(nullptr), disk(nullptr), fileSource(nullptr), source(nullptr), dataSize(0), fileObjectMode(0),
      dataStart(0), bytesPerSecond(0)
{
}

cWaveFile::~cWaveFile()
{
    Close();
    delete fileSource;
    delete format;
}

// Clears the previous result first, so after a failed walk Read, ResetFile and GetAudioFormat all
// fail.
int cWaveFile::Walk(cRiffSource* src, bool checkHeader)
{
    source = nullptr;
    delete format;
    format = nullptr;
    dataSize = dataStart = bytesPerSecond = 0;
    tRiffWave wave;
    eRiffResult r = RiffReadWave(*src, &wave, checkHeader);
    if (r != RIFF_OK)
        return r;
    format = new tWaveFormat(wave.format);
    dataStart = wave.dataStart;
    dataSize = wave.dataSize;
    // Example: 16-bit stereo has blockAlign 4, so at 44100 Hz one second is 176400 bytes.
    bytesPerSecond = (uint32_t)format->blockAlign * format->samplesPerSec;
    source = src;
    return RIFF_OK;
}

int cWaveFile::Open(const char* path)
{
    TRACE_BEGIN("cWaveFile::Open");
    fileObjectMode = 0;
    if (!path || !*path)
        return 0;
    Close();
    disk = new cRiffDiskSource;
    // A disk file that cannot be opened counts as not a wave and is logged.
    int r = disk->Open(path) ? Walk(disk, true) : RIFF_NOT_WAVE;
    if (r != RIFF_OK) {
        Close();
        if (r != RIFF_NO_DATA)
            g_log.Print(LOG_SYSTEM, "Failed Loading MMIO!!!\n");
        return 0;
    }
    return 1;
    TRACE_END;
}

int cWaveFile::OpenFromMemory(cFile* file)
{
    TRACE_BEGIN("cWaveFile::OpenFromMemory");
    Close();
    source = nullptr;
    delete fileSource;
    fileSource = nullptr;
    if (!file)
        return 0;
    fileSource = new cFileObjectSource(file);
    // The header is not tested here: the chunk walk alone decides.
    if (Walk(fileSource, false) != RIFF_OK)
        return 0;
    fileObjectMode = 1;
    return 1;
    TRACE_END;
}

int cWaveFile::ResetFile()
{
    return source && source->Seek(dataStart) ? 1 : 0;
}

uint32_t cWaveFile::Remaining()
{
    if (!source)
        return 0;
    // Summed in 64 bits so the end cannot wrap. Example: dataStart 44, dataSize 1000 and position
    // 500 leave 544.
    uint64_t end = (uint64_t)dataStart + dataSize;
    uint32_t at = source->Tell();
    return at < dataStart || at >= end ? 0 : (uint32_t)(end - at);
}

int cWaveFile::Read(void* buffer, uint32_t length, uint32_t* got)
{
    if (got)
        *got = 0;
    if (!source || !buffer || !got)
        return -1;
    uint32_t left = Remaining();
    // At the end of the data nothing is read, and the result is 1 with got 0.
    if (length > left)
        length = left;
    *got = length ? source->Read(buffer, length) : 0;
    return *got == length ? 1 : 0;
}

int cWaveFile::Close()
{
    // Only a disk source is dropped; a file-object source stays selected.
    if (source == disk)
        source = nullptr;
    delete disk;
    disk = nullptr;
    return 1;
}

int cWaveFile::GetAudioFormat(tAudioFormat* out) const
{
    if (!format || !out)
        return 0;
    // Players take an extensible record's PCM or float as the plain tags.
    out->formatTag = WaveFormatTag(*format);
    out->channels = format->channels;
    out->samplesPerSec = (int)format->samplesPerSec;
    out->bitsPerSample = format->bitsPerSample;
    out->blockAlign = format->blockAlign;
    return 1;
}
