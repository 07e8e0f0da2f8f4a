// The wave reader over both of its sources: a path on disk and a file object.
#include "Core/File.h"
#include "Core/FileManager.h"
#include "Sound/WaveFile.h"
#include "Support/DataTree.h"
#include "Support/LogCapture.h"
#include "Support/WaveBuilder.h"
#include "Support/ZipFixtures.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// One fixture and what the reader should make of it; when ok is false only the open result is
// checked. dataStart is the offset of the samples from the start of the file, firstBytes the first
// 8 of them and extra the format's bytes after its extra-size field.
struct tWaveCase {
    const char* what;
    std::string bytes;
    bool ok;
    uint16_t tag;
    uint32_t dataSize;
    uint32_t dataStart;
    std::string firstBytes;
    std::string extra;
};

std::vector<tWaveCase> Cases()
{
    const std::string tone = Ramp(40);
    const std::string list = Chunk("LIST", "INFOISFT" + Le32(6) + "maker\0", true);
    const std::string fmt = Chunk("fmt ", FmtBody(1, 1, 8000, 8));
    std::vector<tWaveCase> c;
    // dataStart adds the 12-byte RIFF header, the whole fmt and LIST chunks and the 8-byte header
    // of the data chunk.
    c.push_back({"PCM, LIST, data", Riff(fmt + list + Chunk("data", tone)), true, 1, 40,
                 (uint32_t)(12 + fmt.size() + list.size() + 8), tone.substr(0, 8), ""});
    // 48 = 12 (RIFF header) + 8 (fmt chunk header) + 20 (16 base bytes, the 2-byte extra size and
    // the 2 extra bytes) + 8 (data chunk header).
    c.push_back({"non-PCM keeps its extra bytes", Riff(Chunk("fmt ", FmtBody(2, 1, 8000, 8, "\x07\x09")) +
                                                       Chunk("data", tone)),
                 true, 2, 40, 12 + 8 + 20 + 8, tone.substr(0, 8), "\x07\x09"});
    // The pad byte after the 3-byte chunk belongs to it; a walk that ignores it misses "data".
    c.push_back({"odd-sized chunk before data", Riff(fmt + Chunk("junk", "abc") + Chunk("data", tone)), true, 1,
                 40, (uint32_t)(12 + fmt.size() + 12 + 8), tone.substr(0, 8), ""});
    // Without a data chunk the open fails, even though the format chunk is valid.
    c.push_back({"no data chunk", Riff(fmt + list), false, 0, 0, 0, "", ""});
    // The size claims 1000 bytes; 40 are there, followed by nothing.
    c.push_back({"lying data size", Riff(fmt) + "data" + Le32(1000) + tone, true, 1, 40,
                 (uint32_t)(12 + fmt.size() + 8), tone.substr(0, 8), ""});
    std::string zeroAlign = FmtBody(1, 1, 8000, 8);
    // Bytes 12 and 13 of the format body hold its block align field, zeroed here.
    zeroAlign[12] = zeroAlign[13] = 0;
    c.push_back({"block align 0", Riff(Chunk("fmt ", zeroAlign) + Chunk("data", tone)), false, 0, 0, 0, "", ""});
    c.push_back({"rate 0", Riff(Chunk("fmt ", FmtBody(1, 1, 0, 8)) + Chunk("data", tone)), false, 0, 0, 0, "", ""});
    // Cutting the body to 14 bytes drops the bits-per-sample field, so the body is shorter than
    // the base format.
    c.push_back({"format chunk shorter than 16", Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8).substr(0, 14)) +
                                                      Chunk("data", tone)),
                 false, 0, 0, 0, "", ""});
    // Extra bytes claimed beyond the chunk.
    std::string lying = FmtBody(3, 1, 8000, 32, "ab");
    // Byte 16 is the low byte of the extra-size field, raised to 50 while only 2 extra bytes
    // follow.
    lying[16] = 50;
    c.push_back({"extra size beyond its chunk", Riff(Chunk("fmt ", lying) + Chunk("data", tone)), false, 0, 0, 0,
                 "", ""});
    // Ten bytes in all: the RIFF tag, a size and half of the form type, so no chunk can be read.
    c.push_back({"truncated header", std::string("RIFF\x10\0\0\0WA", 10), false, 0, 0, 0, "", ""});
    return c;
}

// Copies the bytes into a malloc'd block and opens a cMemFile over it; the caller owns the
// returned file.
cFile* MemoryFile(const std::string& bytes)
{
    char* block = (char*)std::malloc(bytes.size() + 1);
    std::memcpy(block, bytes.data(), bytes.size());
    cMemFile* f = new cMemFile;
    f->Open(block, (int)bytes.size());
    return f;
}

// opened is the result of the open call, which must be 1 exactly when the case is ok; everything
// after that holds only for readable cases.
void Check(const tWaveCase& c, cWaveFile& w, int opened, const char* path)
{
    SCOPED_TRACE(std::string(c.what) + " via " + path);
    ASSERT_EQ(opened, c.ok ? 1 : 0);
    if (!c.ok)
        return;
    ASSERT_NE(w.GetFormat(), nullptr);
    EXPECT_EQ(w.GetFormat()->formatTag, c.tag);
    EXPECT_EQ(std::string(w.GetFormat()->extra.begin(), w.GetFormat()->extra.end()), c.extra);
    EXPECT_EQ(w.GetSize(), c.dataSize);
    EXPECT_EQ(w.GetDataStart(), c.dataStart);
    // A read past the data is cut at its end, and a rewind starts it again.
    std::string all(c.dataSize + 100, '\0');
    // Preset to 99 so that a read which never stores the count is caught.
    uint32_t got = 99;
    EXPECT_EQ(w.Read(&all[0], (uint32_t)all.size(), &got), 1);
    EXPECT_EQ(got, c.dataSize);
    EXPECT_EQ(all.substr(0, c.firstBytes.size()), c.firstBytes);
    // At the end of the data a read still succeeds, but it delivers 0 bytes.
    EXPECT_EQ(w.Read(&all[0], 4, &got), 1);
    EXPECT_EQ(got, 0u);
    // After the rewind the first 8 bytes come back; firstBytes is 8 long in every readable case.
    ASSERT_EQ(w.ResetFile(), 1);
    std::string again(8, '\0');
    EXPECT_EQ(w.Read(&again[0], 8, &got), 1);
    EXPECT_EQ(again, c.firstBytes);
}

}  // namespace

TEST(WaveFile, FixturesReadAlikeFromDiskAndFromAFileObject)
{
    cLogCapture log;
    cDataTree tree("wave");
    // Each case rewrites the same w.wav. The disk reader is destroyed before the file-object
    // reader runs and before the next write.
    for (const tWaveCase& c : Cases()) {
        tree.File("w.wav", c.bytes);
        {
            cWaveFile disk;
            Check(c, disk, disk.Open(tree.Path("w.wav").c_str()), "disk");
        }
        std::unique_ptr<cFile> file(MemoryFile(c.bytes));
        cWaveFile mem;
        // The same bytes through a memory file must give the same results as the disk path for
        // every case.
        Check(c, mem, mem.OpenFromMemory(file.get()), "file object");
    }
    // Only the disk path tests the header; a file it cannot use is logged.
    EXPECT_NE(log.FileText().find("Failed Loading MMIO!!!"), std::string::npos);
}

TEST(WaveFile, OnlyTheDiskPathTestsTheRiffHeader)
{
    std::string bytes = PcmWave(1, 8000, 8, Ramp(10));
    // Bytes 8 to 11 hold the RIFF form type; replacing it leaves the chunks after it intact.
    bytes.replace(8, 4, "AVI ");
    cDataTree tree("wave");
    tree.File("w.wav", bytes);
    cWaveFile disk, mem;
    EXPECT_EQ(disk.Open(tree.Path("w.wav").c_str()), 0);
    EXPECT_EQ(disk.Open(""), 0);
    EXPECT_EQ(disk.Open(tree.Path("missing.wav").c_str()), 0);
    std::unique_ptr<cFile> file(MemoryFile(bytes));
    // The memory path accepts these bytes because it does not check the form type.
    EXPECT_EQ(mem.OpenFromMemory(file.get()), 1);
    EXPECT_EQ(mem.OpenFromMemory(nullptr), 0);
    uint32_t got = 5;
    char b[4];
    // A read on a reader whose last open failed returns -1 and zeroes the count.
    EXPECT_EQ(mem.Read(b, 4, &got), -1);
    EXPECT_EQ(got, 0u);
}

TEST(WaveFile, ReadsAWaveInsideAZipThroughTheFileManager)
{
    const std::string tone = Ramp(300);
    cDataTree tree("wavezip");
    tree.File("Data/sounds.zip", AsString(BuildZip({Member("Sounds/boom.wav", Bytes(PcmWave(2, 11025, 16, tone)), 8)},
                                                   true)));
    cFileManager fm(".zip", ".get");
    ASSERT_EQ(fm.AddDir(tree.Path("Data").c_str()), 1);
    // The lookup uses lowercase and a backslash where the member's path has "Sounds/", and the
    // test expects the two to match.
    std::unique_ptr<cFile> file(fm.Open("sounds\\boom.wav"));
    ASSERT_NE(file, nullptr);
    // A file taken from an archive reports itself as a memory file.
    EXPECT_EQ(file->IsMemory(), 1);
    cWaveFile w;
    ASSERT_EQ(w.OpenFromMemory(file.get()), 1);
    EXPECT_EQ(w.GetFormat()->channels, 2);
    // 2 channels of 16 bits make 4 bytes per frame, so the rate is 11025 * 4 = 44100 bytes per
    // second.
    EXPECT_EQ(w.GetBytesPerSecond(), 11025u * 4);
    EXPECT_EQ(w.GetSize(), 300u);
    std::string first(6, '\0');
    uint32_t got = 0;
    EXPECT_EQ(w.Read(&first[0], 6, &got), 1);
    EXPECT_EQ(first, tone.substr(0, 6));
}
