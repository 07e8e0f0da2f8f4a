// The wave reader over arbitrary bytes: the chunk walk, both header rules, reads and rewinds
// must stay inside the data, and whatever it accepts must be a usable format.
#include "Core/File.h"
#include "Sound/Sound.h"
#include "Sound/WaveFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Serves the wave reader a fixed byte range: Read hands back only what remains, and Seek refuses
// any position past the end, so the position never passes the size.
class cBytes : public cRiffSource {
public:
    cBytes(const uint8_t* d, size_t n) : data(d), size((uint32_t)n), at(0) {}
    uint32_t Read(void* buffer, uint32_t count) override
    {
        // Because the position never passes the size, size - at cannot wrap; with size 10, at 8
        // and count 5, two bytes are copied.
        uint32_t n = count < size - at ? count : size - at;
        std::memcpy(buffer, data + at, n);
        at += n;
        return n;
    }
    int Seek(uint32_t position) override
    {
        if (position > size)
            return 0;
        at = position;
        return 1;
    }
    uint32_t Tell() override { return at; }
    uint32_t Size() override { return size; }

private:
    const uint8_t* data;
    uint32_t size, at;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // Both header rules, each on a fresh source starting at position zero.
    for (bool strict : {true, false}) {
        cBytes src(data, size);
        tRiffWave wave;
        if (RiffReadWave(src, &wave, strict) == RIFF_OK) {
            // The data range is summed in 64 bits so a huge offset plus size cannot wrap below the
            // input length.
            if (wave.format.blockAlign == 0 || wave.format.samplesPerSec == 0 ||
                (uint64_t)wave.dataStart + wave.dataSize > size || wave.format.extra.size() != wave.format.extraSize)
                std::abort();
        }
    }

    char* block = (char*)std::malloc(size ? size : 1);
    if (size)
        std::memcpy(block, data, size);
    cMemFile file;
    file.Open(block, (int)size);
    cWaveFile w;
    if (w.OpenFromMemory(&file)) {
        std::vector<uint8_t> all;
        if (!cSound::ReadWaveData(&w, &all) || all.size() < w.GetSize())
            std::abort();
        uint8_t chunk[97];
        uint32_t got = 0, total = 0;
        // After ResetFile, reads in 97-byte pieces must add up to exactly GetSize, while the whole
        // read need only reach it.
        w.ResetFile();
        while (w.Read(chunk, sizeof chunk, &got) == 1 && got)
            total += got;
        if (total != w.GetSize())
            std::abort();
    }
    return 0;
}
