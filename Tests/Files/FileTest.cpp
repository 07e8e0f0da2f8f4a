/*
 * Tests for the file layer, run against two kinds of file: a stream over a temporary disk file
 * (cDiskFile) and a block in memory (cMemFile). The kind-parameterised tests check behaviour the
 * two share: reads, seeks, line reading, counted strings and answers after Close. The plain tests
 * check where the kinds deliberately differ, such as line endings, when the end is known and
 * out-of-range seeks, plus the path helpers and OpenDirect. cKindFile builds each file from a byte
 * string, and ReadAll collects ReadStr results so whole line sequences can be compared at once.
 */
#include "Core/File.h"
#include "Support/DataTree.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

enum eKind { DISK, MEM };

// Opens the bytes as a file of the given kind: a temporary disk file or a malloc'd block.
class cKindFile {
public:
    // For DISK the bytes are written to f.bin inside a fresh data tree and opened by path; for MEM
    // they are copied into a heap block handed to a memory file. Either way Open must return 1.
    cKindFile(eKind kind, const std::string& bytes) : tree("file")
    {
        if (kind == DISK) {
            tree.File("f.bin", bytes);
            auto* d = new cDiskFile;
            EXPECT_EQ(d->Open(tree.Path("f.bin").c_str(), -1), 1);
            file.reset(d);
        } else {
            // One byte more than the content is allocated, and cKindFile keeps no pointer to the
            // block; only the memory file holds it.
            char* block = (char*)std::malloc(bytes.size() + 1);
            std::memcpy(block, bytes.data(), bytes.size());
            auto* m = new cMemFile;
            EXPECT_EQ(m->Open(block, (int)bytes.size()), 1);
            file.reset(m);
        }
    }
    cFile* operator->() { return file.get(); }
    cFile* get() { return file.get(); }

private:
    // Declared before file, so the file is destroyed before the tree that holds its disk copy.
    cDataTree tree;
    std::unique_ptr<cFile> file;
};

// Every ReadStr result and text until the file says -1 or max calls were made.
std::vector<std::pair<int, std::string>> ReadAll(cFile* f, int capacity, int max = 12)
{
    std::vector<std::pair<int, std::string>> out;
    // ReadStr writes at most capacity bytes, terminator included.
    std::vector<char> buf((size_t)capacity);
    for (int i = 0; i < max; ++i) {
        int r = f->ReadStr(buf.data(), capacity);
        // Text is only taken when the call succeeded, because a -1 result leaves the buffer
        // meaningless.
        out.push_back({r, r >= 0 ? std::string(buf.data()) : std::string()});
        // Stops on an error, or on an empty read once the end is reached; for example, a memory
        // file over "ab\ncd" yields {2,"ab"}, {2,"cd"}, {0,""} and then stops.
        if (r < 0 || (r == 0 && f->Eof()))
            break;
    }
    return out;
}

using tLines = std::vector<std::pair<int, std::string>>;

// Each TEST_P below runs once for DISK and once for MEM.
class FileKind : public ::testing::TestWithParam<eKind> {};

}  // namespace

// Names the two instances Disk and Mem in test output.
INSTANTIATE_TEST_SUITE_P(Kinds, FileKind, ::testing::Values(DISK, MEM),
                         [](const ::testing::TestParamInfo<eKind>& i) { return i.param == DISK ? "Disk" : "Mem"; });

// The two kinds end lines differently on purpose: callers rely on each.
TEST(File, LineEndingsDifferByKind)
{
    // Expected sequences per kind: a disk file treats CR LF as one line end and reports -1 at the
    // end, while a memory file ends the line at CR, returns the LF as an empty line, and finishes
    // with 0.
    struct tCase {
        const char* bytes;
        tLines disk, mem;
    } cases[] = {
        {"ab\r\ncd\r\n", {{2, "ab"}, {2, "cd"}, {-1, ""}}, {{2, "ab"}, {0, ""}, {2, "cd"}, {0, ""}}},
        {"ab\ncd", {{2, "ab"}, {2, "cd"}, {-1, ""}}, {{2, "ab"}, {2, "cd"}, {0, ""}}},
        // A lone CR ends a memory line; the disk stream reads on to the LF and keeps only the start.
        {"a\rb\n", {{1, "a"}, {-1, ""}}, {{1, "a"}, {1, "b"}, {0, ""}}},
        {"\n\nx", {{0, ""}, {0, ""}, {1, "x"}, {-1, ""}}, {{0, ""}, {0, ""}, {1, "x"}, {0, ""}}},
    };
    for (const tCase& c : cases) {
        cKindFile d(DISK, c.bytes), m(MEM, c.bytes);
        // 260 is far longer than any case, so lines are never split here.
        EXPECT_EQ(ReadAll(d.get(), 260), c.disk) << c.bytes;
        EXPECT_EQ(ReadAll(m.get(), 260), c.mem) << c.bytes;
    }
}

TEST_P(FileKind, LongLineComesBackInPieces)
{
    // With a 260-byte buffer a line comes back as at most 259 characters, so 300 characters arrive
    // as 259 and then 41.
    std::string line(300, 'q');
    cKindFile f(GetParam(), line + "\n");
    char buf[260];
    EXPECT_EQ(f->ReadStr(buf, 260), 259);
    EXPECT_EQ(std::string(buf), std::string(259, 'q'));
    EXPECT_EQ(f->ReadStr(buf, 260), 41);
    EXPECT_EQ(std::string(buf), std::string(41, 'q'));
}

TEST_P(FileKind, ReadLineSkipsComments)
{
    // Both the // lines and the line starting with a single '/' are skipped: after "x" the next
    // line returned is "name.prs".
    cKindFile f(GetParam(), "//one\n//two\nx\n/ single\nname.prs\n// last\n");
    char buf[64];
    EXPECT_EQ(f->ReadLine(buf, 64), 1);
    EXPECT_STREQ(buf, "x");
    EXPECT_EQ(f->ReadLine(buf, 64), 8);
    EXPECT_STREQ(buf, "name.prs");
    // A listing that ends on a comment: 0, an empty buffer, and the end reached.
    EXPECT_EQ(f->ReadLine(buf, 64), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(f->Eof(), 1);
}

// Unlike comments, an empty line is not skipped: it is returned with length 0.
TEST_P(FileKind, ReadLineReturnsEmptyLinesAsZero)
{
    cKindFile f(GetParam(), "a\n\nb\n");
    char buf[16];
    EXPECT_EQ(f->ReadLine(buf, 16), 1);
    EXPECT_EQ(f->ReadLine(buf, 16), 0);
    EXPECT_EQ(f->ReadLine(buf, 16), 1);
    EXPECT_STREQ(buf, "b");
}

TEST(File, EndTestDiffersByKind)
{
    cKindFile d(DISK, "abcd"), m(MEM, "abcd");
    char buf[8];
    EXPECT_EQ(d->Read(buf, 4), 4);
    EXPECT_EQ(m->Read(buf, 4), 4);
    EXPECT_EQ(m->Eof(), 1);
    // The stream only knows its end after a read ran into it.
    EXPECT_EQ(d->Eof(), 0);
    EXPECT_EQ(d->Read(buf, 1), 0);
    EXPECT_EQ(d->Eof(), 1);
}

TEST_P(FileKind, ReadAndSeek)
{
    cKindFile f(GetParam(), "0123456789");
    char buf[100] = {};
    // Seek origins are 0 from the start, 1 from the current position and 2 from the end, and Seek
    // returns 0 on success.
    EXPECT_EQ(f->GetSize(), 10);
    EXPECT_EQ(f->Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "012");
    EXPECT_EQ(f->GetPos(), 3);
    // From the end of 10 bytes, -2 gives 8; then -5 from 8 gives 3.
    EXPECT_EQ(f->Seek(-2, 2), 0);
    EXPECT_EQ(f->GetPos(), 8);
    EXPECT_EQ(f->Seek(-5, 1), 0);
    EXPECT_EQ(f->GetPos(), 3);
    // Asking for 100 bytes from position 3 returns only the 7 that remain.
    EXPECT_EQ(f->Read(buf, 100), 7);
    EXPECT_EQ(std::string(buf, 7), "3456789");
    EXPECT_EQ(f->Read(buf, 100), 0);
    // Negative counts read nothing rather than everything.
    EXPECT_EQ(f->Seek(0, 0), 0);
    EXPECT_EQ(f->Read(buf, -1), 0);
    // A null buffer also reads nothing and leaves the position at 0.
    EXPECT_EQ(f->Read(nullptr, 4), 0);
    EXPECT_EQ(f->GetPos(), 0);
    EXPECT_EQ(f->IsMemory(), GetParam() == MEM ? 1 : 0);
}

TEST(MemFile, SeekOutsideGoesToTheEnd)
{
    cKindFile f(MEM, "abcd");
    // A target past the end puts the position at the end, 4.
    EXPECT_EQ(f->Seek(10, 0), 0);
    EXPECT_EQ(f->GetPos(), 4);
    EXPECT_EQ(f->Seek(0, 0), 0);
    // A target before the start also goes to the end, not to 0.
    EXPECT_EQ(f->Seek(-1, 1), 0);
    EXPECT_EQ(f->GetPos(), 4);
    EXPECT_EQ(f->Seek(1, 0), 0);
    EXPECT_EQ(f->Seek(2, 7), 0);  // unknown origin: unchanged
    EXPECT_EQ(f->GetPos(), 1);
    // A huge forward offset from position 1 still lands at the end instead of wrapping.
    EXPECT_EQ(f->Seek(0x7fffffff, 1), 0);
    EXPECT_EQ(f->GetPos(), 4);
}

TEST(MemFile, LentBlockIsDetachedNotFreed)
{
    // Not from the heap: freeing it would abort the test.
    static char block[] = "lent\nblock";
    // The block is on the heap-free static area, so the file must give it back rather than release
    // it.
    auto* f = new cMemFile;
    EXPECT_EQ(f->Open(block, 10), 1);
    EXPECT_EQ(f->GetBuffer(), block);
    char buf[16];
    EXPECT_EQ(f->ReadStr(buf, 16), 4);
    // Opening with a null block returns 0 and detaches the lent block; only after that are Close
    // and delete run.
    EXPECT_EQ(f->Open(nullptr, -1), 0);
    EXPECT_EQ(f->GetBuffer(), nullptr);
    f->Close();
    delete f;
    EXPECT_STREQ(block, "lent\nblock");
}

TEST(MemFile, NegativeSizeAttachesNothing)
{
    static char block[4] = {};
    cMemFile f;
    // A negative size is refused: nothing is attached and the size reads as -1.
    EXPECT_EQ(f.Open(block, -5), 0);
    EXPECT_EQ(f.GetBuffer(), nullptr);
    EXPECT_EQ(f.GetSize(), -1);
}

TEST_P(FileKind, ClosedFileAnswersAsClosed)
{
    cKindFile f(GetParam(), "text\n");
    // Closing twice must be harmless.
    f->Close();
    f->Close();
    char buf[8] = "zzz";
    EXPECT_EQ(f->Read(buf, 4), 0);
    // After Close, Read reports 0 bytes but ReadStr reports -1, and ReadLine empties the buffer.
    EXPECT_EQ(f->ReadStr(buf, 8), -1);
    std::strcpy(buf, "zzz");
    EXPECT_EQ(f->ReadLine(buf, 8), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(f->GetPos(), -1);
    EXPECT_EQ(f->GetSize(), -1);
    EXPECT_EQ(f->Seek(0, 0), -1);
    // A closed file is not at its end: Eof answers 0.
    EXPECT_EQ(f->Eof(), 0);
}

TEST(DiskFile, OpenFailsAndSeparators)
{
    cDataTree tree("disk");
    tree.File("sub/x.txt", "hello");
    tree.Folder("dir");
    cDiskFile f;
    // A missing path and a folder both fail to open, after which the size reads as -1.
    EXPECT_EQ(f.Open(tree.Path("missing").c_str(), -1), 0);
    EXPECT_EQ(f.Open(tree.Path("dir").c_str(), -1), 0);
    EXPECT_EQ(f.GetSize(), -1);
    // '\' is the system's separator; the disk is opened with '/'.
    std::string back = tree.Path() + "\\sub\\x.txt";
    EXPECT_EQ(f.Open(back.c_str(), -1), 1);
    EXPECT_EQ(f.GetSize(), 5);
    // Reopening replaces the stream.
    EXPECT_EQ(f.Open(tree.Path("sub/x.txt").c_str(), -1), 1);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 5);
    EXPECT_STREQ(buf, "hello");
    // On disk an unknown origin fails with -1, whereas a memory file returns 0 and leaves the
    // position unchanged.
    EXPECT_EQ(f.Seek(0, 5), -1);
}

TEST(DiskFile, OpenDirectWritesWithSystemSeparators)
{
    cDataTree tree("direct");
    tree.Folder("out");
    std::string name = tree.Path() + "\\out\\list.txt";
    // Backslashes in the name are accepted, and the file lands at out/list.txt.
    FILE* f = OpenDirect(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_EQ(ReadWholeFile(tree.Path("out/list.txt")), "x");
    // NativePath turns each backslash into a slash and leaves the rest alone.
    EXPECT_EQ(NativePath("..\\Data\\a.b"), "../Data/a.b");
    EXPECT_EQ(OpenDirect(nullptr, "rb"), nullptr);
}

TEST_P(FileKind, CountedStrings)
{
    using B = std::string;
    // Each case is a 4-byte little-endian length followed by text; result is LoadStringAlligned's
    // return value.
    struct tCase {
        B bytes;
        int result;
        const char* text;  // nullptr: null text; "<old>": left untouched
    } cases[] = {
        {B("\x03\0\0\0abc", 7), 1, "abc"},
        {B("\0\0\0\0", 4), 1, nullptr},
        {B("\x03\0\0\0abcdef", 10), 1, "abc"},
        {B("\x05\0\0\0ab", 6), 0, "<old>"},
        {B("\x01\0\0", 3), 0, "<old>"},
        {B(""), 0, "<old>"},
        // Hostile lengths: nothing is allocated and nothing is read past the end.
        {B("\xff\xff\xff\xff" "ab", 6), 0, "<old>"},
        {B("\xfe\xff\xff\x7f" "ab", 6), 0, "<old>"},
        {B("\x00\x00\x01\x00" "ab", 6), 0, "<old>"},
    };
    for (const tCase& c : cases) {
        cKindFile f(GetParam(), c.bytes);
        // The text starts as a heap copy so the tests can see whether the call replaced it or left
        // it.
        char* text = strdup("<old>");
        EXPECT_EQ(LoadStringAlligned(f.get(), &text), c.result) << c.bytes.size();
        if (c.text)
            EXPECT_STREQ(text, c.text) << c.bytes.size();
        else
            EXPECT_EQ(text, nullptr);
        // Freed here whether the call replaced it, cleared it or left the old copy.
        std::free(text);
    }
}

TEST(File, CountedStringsInSequence)
{
    // Three counted strings back to back, 6 + 4 + 5 = 15 bytes: the second length starts at byte
    // 6, so no padding is read between strings.
    cKindFile f(MEM, std::string("\x02\0\0\0hi\0\0\0\0\x01\0\0\0!", 15));
    char* text = nullptr;
    EXPECT_EQ(LoadStringAlligned(f.get(), &text), 1);
    EXPECT_STREQ(text, "hi");
    EXPECT_EQ(LoadStringAlligned(f.get(), &text), 1);
    // A zero length yields a null pointer, not an empty string.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(LoadStringAlligned(f.get(), &text), 1);
    EXPECT_STREQ(text, "!");
    // At the end of the data the call fails and leaves the previous text.
    EXPECT_EQ(LoadStringAlligned(f.get(), &text), 0);
    EXPECT_STREQ(text, "!");
    std::free(text);
    // A null file fails with 0.
    EXPECT_EQ(LoadStringAlligned(nullptr, &text), 0);
}

TEST(File, PathHelpers)
{
    // A leading letter and colon give the drive number from 1 for A, so c gives 3 and Z gives 26,
    // case ignored; anything else gives 255.
    EXPECT_EQ(cFile::GetDrive("c:\\data"), 3);
    EXPECT_EQ(cFile::GetDrive("Z:"), 26);
    EXPECT_EQ(cFile::GetDrive("data"), 255);
    EXPECT_EQ(cFile::GetDrive("c"), 255);
    EXPECT_EQ(cFile::GetDrive(""), 255);
    EXPECT_EQ(cFile::GetDrive("1:x"), 255);
    EXPECT_EQ(cFile::GetDrive(nullptr), 255);

    // Without a dot the destination is not written at all.
    char ext[12] = "untouched";
    cFile::GetExtension(ext, "noext");
    EXPECT_STREQ(ext, "untouched");
    // The extension starts at the last dot, and its case is kept.
    cFile::GetExtension(ext, "a.b.txt");
    EXPECT_STREQ(ext, ".txt");
    // Cut to the destination, never past it.
    cFile::GetExtension(ext, "a.verylongextension");
    EXPECT_STREQ(ext, ".verylongex");
    char big[64];
    cFile::GetExtension(big, "Scripts\\x.Prs");
    EXPECT_STREQ(big, ".Prs");

    char path[] = "a/b\\c/d";
    cFile::CheckPath(path);
    // CheckPath turns every '/' into '\' in place; a null path is ignored.
    EXPECT_STREQ(path, "a\\b\\c\\d");
    cFile::CheckPath(nullptr);
}
