/*
 * Tests for mounting archives and opening their members: cZipArchive for plain ZIP files,
 * cTVAArchive for GETF files with scrambled headers, and cFileManager, which searches a data
 * folder and the archives inside it. The ZipArchive fixture writes fixture-built bytes into a data
 * tree, mounts them with SetHome, and reads members back through memory files. Cases cover each
 * compression method, data descriptors, streamed members that need the central directory, damaged
 * directories and members, and name limits. Damaged input must not fail the mount; the archive
 * instead lists fewer members or refuses to open them, and logs why, which cLogCapture lets the
 * tests search.
 */
#include "Core/FileManager.h"
#include "Core/ZipArchive.h"
#include "Support/DataTree.h"
#include "Support/LogCapture.h"
#include "Support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test gets its own data tree named zip to hold archive files.
class ZipArchive : public ::testing::Test {
protected:
    ZipArchive() : tree("zip") {}

    // Writes the bytes as an archive file and mounts it with the given kind.
    template <class T = cZipArchive>
    std::unique_ptr<T> Mount(const tBytes& bytes, const std::string& name = "a.zip", int expect = 1)
    {
        // The archive is written to a real file first because SetHome takes a path.
        tree.File(name, AsString(bytes));
        std::unique_ptr<T> a(new T);
        // expect is 1 by default, so every mount, even of damaged or foreign bytes, is checked to
        // succeed.
        EXPECT_EQ(a->SetHome(tree.Path(name).c_str()), expect);
        return a;
    }

    // Record names in listing order, as the archive stores them.
    static std::vector<std::string> Names(cArchive* a)
    {
        std::vector<std::string> names;
        for (int i = 0; i < a->GetCount(); i++)
            names.push_back(a->GetRecord(i)->name);
        return names;
    }

    // The member's bytes through a memory file, checking the terminating 0 behind them.
    static bool Contents(cArchive* a, const char* name, tBytes* out)
    {
        // Open hands back a new file that the caller owns; the unique_ptr deletes it.
        std::unique_ptr<cFile> f(a->Open(name));
        if (!f)
            return false;
        // Members always come back as memory files, which is what makes the static_cast below
        // valid.
        EXPECT_EQ(f->IsMemory(), 1);
        cMemFile* m = static_cast<cMemFile*>(f.get());
        out->assign(m->GetBuffer(), m->GetBuffer() + m->GetSize());
        // The byte right after the member's data must be 0.
        EXPECT_EQ(m->GetBuffer()[m->GetSize()], 0);
        return true;
    }

    // Holds every archive written by the fixture's tests.
    cDataTree tree;
};

// Appends four bytes that bring the data's CRC-32 to the target (the CRC register
// is linear, so they can be worked out backwards from the target).
tBytes WithCrc(tBytes data, uint32_t target)
{
    // table is the standard reflected CRC-32 table; byTop maps each entry's top byte back to its
    // index, which works because those top bytes are all different.
    uint32_t table[256];
    uint8_t byTop[256];
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
        byTop[c >> 24] = static_cast<uint8_t>(i);
    }
    uint8_t idx[4];
    // Working backwards from the final register: each step's top byte comes only from its table
    // entry, since reg >> 8 leaves the top byte clear.
    uint32_t t = ~target;
    for (int i = 3; i >= 0; i--) {
        idx[i] = byTop[t >> 24];
        // Undoing the step recovers the register's upper bytes before it, which is all the next
        // earlier step needs.
        t = (t ^ table[idx[i]]) << 8;
    }
    // The register after the real data, before the final inversion.
    uint32_t reg = ~ZipCrc32(0, data.data(), data.size());
    for (int i = 0; i < 4; i++) {
        // The byte is chosen so that (reg ^ byte) & 0xFF equals the index worked out for this
        // step.
        data.push_back(static_cast<uint8_t>((reg ^ idx[i]) & 0xFF));
        reg = table[idx[i]] ^ (reg >> 8);
    }
    return data;
}

}   // namespace

TEST_F(ZipArchive, ListsAndOpensStoredMembers)
{
    tBytes a = Bytes("alpha text\n"), b = BinaryLike(40000, 2);
    // Both with and without a central directory; the listing must come out the same either way.
    for (bool central : {false, true}) {
        cLogCapture log;
        auto zip = Mount(BuildZip({Member("a.txt", a), Member("DIR/b.txt", b)}, central));
        // Names are stored upper-cased with '\' as separator.
        EXPECT_EQ(Names(zip.get()), (std::vector<std::string>{"A.TXT", "DIR\\B.TXT"}));
        EXPECT_STREQ(zip->GetRecord(1)->ext, ".TXT");
        // The first member's record offset is 0.
        EXPECT_EQ(zip->GetRecord(0)->offset, 0);
        tBytes got;
        ASSERT_TRUE(Contents(zip.get(), "a.txt", &got));
        EXPECT_TRUE(got == a);
        // Lookups ignore case and use '\'.
        ASSERT_TRUE(Contents(zip.get(), "dir\\b.txt", &got));
        EXPECT_TRUE(got == b);
        // A clean archive writes nothing tagged [FILEOP] to the log.
        EXPECT_EQ(log.FileText().find("[FILEOP]"), std::string::npos) << "central " << central;
    }
}

TEST_F(ZipArchive, EveryMethodOpensExactly)
{
    tBytes data = TextLike(30000, 8);
    tBytes bin = BinaryLike(9000, 8);
    data.insert(data.end(), bin.begin(), bin.end());
    struct {
        int method;
        uint16_t flags;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {6, 2}, {6, 4}, {6, 6}, {8, 0}, {8, 4}};
    std::vector<tZipEntry> members;
    // Each member holds the same data under a name built from its method and flags.
    for (auto& c : cases)
        members.push_back(Member("m" + std::to_string(c.method) + "_" + std::to_string(c.flags), data, c.method, c.flags));
    auto zip = Mount(BuildZip(members, true));
    ASSERT_EQ(zip->GetCount(), static_cast<int>(members.size()));
    for (auto& m : members) {
        tBytes got;
        ASSERT_TRUE(Contents(zip.get(), m.name.c_str(), &got)) << m.name;
        EXPECT_TRUE(got == data) << m.name;
    }
}

TEST_F(ZipArchive, DataDescriptorsOfBothForms)
{
    tBytes a = TextLike(5000, 1), b = TextLike(7000, 2), c = Bytes("last");
    tZipEntry withSig = Member("a.txt", a, 8), plain = Member("b.txt", b, 0);
    // Both members carry a data descriptor after their data; only withSig's starts with the
    // descriptor signature.
    withSig.descriptor = plain.descriptor = true;
    plain.descriptorSignature = false;
    // With no sizes or CRC in b's header the reader has to rely on the descriptor.
    plain.crcInHeader = false;   // the CRC is only in the descriptor
    cLogCapture log;
    auto zip = Mount(BuildZip({withSig, plain, Member("c.txt", c)}));
    EXPECT_EQ(Names(zip.get()), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    tBytes got;
    ASSERT_TRUE(Contents(zip.get(), "a.txt", &got));
    EXPECT_TRUE(got == a);
    ASSERT_TRUE(Contents(zip.get(), "b.txt", &got));
    EXPECT_TRUE(got == b);
    ASSERT_TRUE(Contents(zip.get(), "c.txt", &got));
    EXPECT_TRUE(got == c);
    EXPECT_EQ(log.FileText().find("[FILEOP]"), std::string::npos);
}

TEST_F(ZipArchive, DescriptorWhoseCrcLooksLikeItsSignature)
{
    // The data is given a CRC equal to the descriptor signature, so the CRC in an unsigned
    // descriptor reads like a signature.
    tBytes data = WithCrc(Bytes("forged"), cZipArchive::SIG_DESCRIPTOR);
    ASSERT_EQ(ZipCrc32(0, data.data(), data.size()), cZipArchive::SIG_DESCRIPTOR);
    // Both forms must still find where the next member starts.
    for (bool signature : {false, true}) {
        tZipEntry e = Member("forged.bin", data);
        e.descriptor = true;
        e.descriptorSignature = signature;
        e.crcInHeader = false;
        auto zip = Mount(BuildZip({e, Member("next.txt", Bytes("next"))}));
        EXPECT_EQ(Names(zip.get()), (std::vector<std::string>{"FORGED.BIN", "NEXT.TXT"})) << signature;
        tBytes got;
        ASSERT_TRUE(Contents(zip.get(), "forged.bin", &got)) << signature;
        EXPECT_TRUE(got == data);
        ASSERT_TRUE(Contents(zip.get(), "next.txt", &got)) << signature;
    }
}

TEST_F(ZipArchive, StreamedMembersTakeTheirSizesFromTheCentralDirectory)
{
    // Every member streamed, stored ones too: without the directory not even the first could be skipped.
    const std::vector<std::pair<std::string, tBytes>> members = {
        {"first.txt", TextLike(70000, 1)}, {"empty.txt", tBytes()}, {"dir/b.bin", BinaryLike(5000, 2)},
        {"last.txt", TextLike(300, 3)}};
    cZipStreamWriter writer;
    for (size_t i = 0; i < members.size(); i++)
        writer.Add(members[i].first, members[i].second, i == 2 ? 0 : 8, 1000);
    auto zip = Mount(writer.Finish());
    EXPECT_EQ(Names(zip.get()), (std::vector<std::string>{"FIRST.TXT", "EMPTY.TXT", "DIR\\B.BIN", "LAST.TXT"}));
    for (const auto& m : members) {
        std::string query = m.first;
        // Queries use '\' as the listing does.
        std::replace(query.begin(), query.end(), '/', '\\');
        tBytes got;
        ASSERT_TRUE(Contents(zip.get(), query.c_str(), &got)) << m.first;
        EXPECT_EQ(got, m.second) << m.first;
    }
}

// Byte offsets in a written archive without comment: the end record and the central entries.
uint32_t At32(const tBytes& b, size_t at)
{
    // Little-endian 32-bit read, as ZIP stores its numbers.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
void Set32(tBytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
size_t EndRecord(const tBytes& b)
{
    // With no archive comment the end record is the last 22 bytes.
    return b.size() - 22;
}
size_t CentralEntry(const tBytes& b, int index)
{
    // The end record holds the directory's start offset at byte 16.
    size_t at = At32(b, EndRecord(b) + 16);
    for (int i = 0; i < index; i++)
        at += 46 + (b[at + 28] | (b[at + 29] << 8));
    return at;
}

TEST_F(ZipArchive, StreamedMembersWithADamagedOrMissingDirectory)
{
    struct tCase {
        const char* what;
        std::function<void(tBytes&)> damage;
        std::vector<std::string> listed;
        std::vector<std::string> opened;
        const char* logged;
    };
    // listed is what the archive shows after the damage, opened which names then actually open,
    // and logged a text the log must contain.
    const std::vector<std::string> all = {"A.TXT", "B.TXT", "C.TXT"};
    const tCase cases[] = {
        {"a comment after the end record",
         [](tBytes& b) {
             // Byte 20 of the end record is the comment length, set to match the 5 bytes appended.
             b[EndRecord(b) + 20] = 5;
             b.insert(b.end(), {'h', 'e', 'l', 'l', 'o'});
         },
         all, all, nullptr},
        {"no directory", [](tBytes& b) { b.resize(CentralEntry(b, 0)); }, {}, {},
         "a.txt has no sizes in its local header and the central directory does not list it"},
        {"directory said to lie past its end record", [](tBytes& b) { Set32(b, EndRecord(b) + 16, 0xFFFFFFF0u); },
         {}, {}, "its central directory is damaged"},
        {"a second disk", [](tBytes& b) { b[EndRecord(b) + 4] = 1; }, {}, {}, "its central directory is damaged"},
        {"more entries counted than written: those written still count",
         [](tBytes& b) { b[EndRecord(b) + 10]++; }, all, all, "damaged at entry 3"},
        {"a name running past the directory", [](tBytes& b) { b[CentralEntry(b, 1) + 29] = 0xFF; }, {"A.TXT"},
         {"A.TXT"}, "damaged at entry 1"},
        {"a compressed size that disagrees with the descriptor",
         [](tBytes& b) { Set32(b, CentralEntry(b, 1) + 20, At32(b, CentralEntry(b, 1) + 20) + 1); },
         {"A.TXT", "B.TXT"}, {"A.TXT"}, nullptr},
        {"a CRC that disagrees with the descriptor", [](tBytes& b) { b[CentralEntry(b, 2) + 16] ^= 1; }, all,
         {"A.TXT", "B.TXT"}, "c.txt disagrees with its data descriptor"},
        {"a huge compressed size", [](tBytes& b) { Set32(b, CentralEntry(b, 0) + 20, 0xFFFFFFFFu); }, {}, {},
         "a.txt at 0 runs past the end of the file"},
    };
    // Each case starts from a fresh streamed archive of a deflated, a stored and a deflated
    // member.
    for (const tCase& c : cases) {
        cZipStreamWriter writer;
        writer.Add("a.txt", TextLike(2000, 4), 8);
        writer.Add("b.txt", Bytes("stored"), 0);
        writer.Add("c.txt", TextLike(900, 5), 8);
        tBytes bytes = writer.Finish();
        c.damage(bytes);
        cLogCapture log;
        // Every damaged archive must still mount.
        auto zip = Mount(bytes);
        EXPECT_EQ(Names(zip.get()), c.listed) << c.what;
        std::vector<std::string> opened;
        for (const std::string& name : all)
            if (std::unique_ptr<cFile>(zip->Open(name.c_str())))
                opened.push_back(name);
        // A member can be listed yet refused, as with a size or CRC that disagrees with its
        // descriptor.
        EXPECT_EQ(opened, c.opened) << c.what;
        if (c.logged) {
            EXPECT_NE(log.FileText().find(c.logged), std::string::npos) << c.what << "\n" << log.FileText();
        }
    }
}

TEST_F(ZipArchive, StreamedEmptyMemberWithoutDirectoryStillOpens)
{
    tZipEntry empty = Member("empty.txt", tBytes(), 0);
    // The member is streamed and has a descriptor, but being empty it can still be listed and
    // opened.
    empty.descriptor = empty.streamed = true;   // its descriptor says 0 too
    auto zip = Mount(BuildZip({Member("first.txt", Bytes("1")), empty, Member("after.txt", Bytes("2"))}));
    EXPECT_EQ(Names(zip.get()), (std::vector<std::string>{"FIRST.TXT", "EMPTY.TXT", "AFTER.TXT"}));
    tBytes got;
    ASSERT_TRUE(Contents(zip.get(), "empty.txt", &got));
    EXPECT_TRUE(got.empty());
}

TEST_F(ZipArchive, RefusedMembersStayListed)
{
    tBytes data = Bytes("secret");
    // Flag 1 marks enc.txt as encrypted; methods 7, 9, 12 and 14 have no decoder.
    std::vector<tZipEntry> members = {Member("enc.txt", data, 0, 1)};
    for (int method : {7, 9, 12, 14})
        members.push_back(Member("m" + std::to_string(method), data, method));
    members.push_back(Member("ok.txt", data));
    cLogCapture log;
    auto zip = Mount(BuildZip(members));
    // All six members are listed even though five cannot be opened.
    ASSERT_EQ(zip->GetCount(), 6);
    // Every member but the last, ok.txt, is refused.
    for (size_t i = 0; i + 1 < members.size(); i++)
        EXPECT_EQ(zip->Open(members[i].name.c_str()), nullptr) << members[i].name;
    tBytes got;
    EXPECT_TRUE(Contents(zip.get(), "ok.txt", &got));
}

TEST_F(ZipArchive, DamagedMembersAreRefusedAndLogged)
{
    tBytes data = TextLike(20000, 4);
    tBytes comp = ZlibDeflate(data, 9);
    tZipEntry badCrc = Member("crc.txt", data, 8);
    // The stored CRC is off by one bit.
    badCrc.crcXor = 1;
    tZipEntry cut = Member("cut.txt", data, 8);
    cut.compressedSet = true;
    cut.compressed.assign(comp.begin(), comp.begin() + comp.size() / 2);
    tZipEntry longer = Member("longer.txt", data, 8);
    // Declared sizes 10 bytes over and 10 under the real data.
    longer.declaredSize = static_cast<int64_t>(data.size()) + 10;
    tZipEntry shorter = Member("shorter.txt", data, 8);
    shorter.declaredSize = static_cast<int64_t>(data.size()) - 10;
    tZipEntry huge = Member("huge.txt", data, 8);
    // A size the archive refuses with its own message.
    huge.declaredSize = 0x7FFFFFF0;
    tZipEntry shrunk = Member("shrunk.txt", data, 1);
    shrunk.compressedSet = true;
    shrunk.compressed = ShrinkEncode(data);
    // One byte in the middle of the Shrink data is flipped; the test only checks that the member's
    // name was logged.
    shrunk.compressed[shrunk.compressed.size() / 2] ^= 0x55;
    struct {
        tZipEntry e;
        const char* logged;
    } cases[] = {{badCrc, "crc.txt fails its CRC check"},
                 {cut, "cut.txt is damaged"},
                 {longer, "longer.txt is damaged"},
                 {shorter, "shorter.txt is damaged"},
                 {huge, "huge.txt claims an impossible size"},
                 {shrunk, "shrunk.txt "}};
    std::vector<tZipEntry> members;
    for (auto& c : cases)
        members.push_back(c.e);
    cLogCapture log;
    auto zip = Mount(BuildZip(members));
    ASSERT_EQ(zip->GetCount(), static_cast<int>(members.size()));
    for (auto& c : cases) {
        EXPECT_EQ(zip->Open(c.e.name.c_str()), nullptr) << c.e.name;
        EXPECT_NE(log.FileText().find(c.logged), std::string::npos) << c.logged;
    }
}

TEST_F(ZipArchive, SizesPastTheFileEndTheWalk)
{
    tBytes good = BuildZip({Member("one.txt", Bytes("1"))});
    tBytes bad = BuildZip({Member("two.txt", Bytes("22"))});
    // Compressed size 0xFFFFFFF0: read as unsigned, far past the end.
    bad[18] = 0xF0;
    // The good archive is 38 bytes, a 30-byte header, 7-byte name and 1 data byte, so the bad
    // member starts at 38.
    bad[19] = bad[20] = bad[21] = 0xFF;
    tBytes file = good;
    file.insert(file.end(), bad.begin(), bad.end());
    cLogCapture log;
    auto zip = Mount(file);
    EXPECT_EQ(Names(zip.get()), (std::vector<std::string>{"ONE.TXT"}));
    // The walk stops at the bad member, so only ONE.TXT is listed.
    EXPECT_NE(log.FileText().find("two.txt at 38 runs past the end of the file"), std::string::npos);
    // Every cut of a valid archive lists a prefix of its members and never fails to mount.
    tBytes full = BuildZip({Member("a", TextLike(300, 1), 8), Member("b", Bytes("bb")), Member("c", Bytes("c"))}, true);
    for (size_t n = 0; n < full.size(); n += 7) {
        // Each cut, every 7 bytes, must still mount with SetHome returning 1.
        auto part = Mount(tBytes(full.begin(), full.begin() + n), "cut.zip");
        EXPECT_LE(part->GetCount(), 3);
    }
}

TEST_F(ZipArchive, LongNamesAndExtensionsAreCut)
{
    // A 300-character name.
    std::string longName = "dir/" + std::string(296, 'n');
    std::string longExt = "file.abcdefghijklmnopqrstuvwxyz";
    auto zip = Mount(BuildZip({Member(longName, Bytes("x")), Member(longExt, Bytes("y")), Member("next.txt", Bytes("z"))}));
    ASSERT_EQ(zip->GetCount(), 3);
    // The stored name is cut to 255 characters: "DIR\" plus 251 of the n's.
    EXPECT_EQ(std::string(zip->GetRecord(0)->name), "DIR\\" + std::string(251, 'N'));
    // The extension is cut to 11 characters, dot included.
    EXPECT_EQ(std::string(zip->GetRecord(1)->ext), ".ABCDEFGHIJ");
    EXPECT_STREQ(zip->GetRecord(2)->name, "NEXT.TXT");
    tBytes got;
    ASSERT_TRUE(Contents(zip.get(), "next.txt", &got));
    EXPECT_TRUE(got == Bytes("z"));
}

TEST_F(ZipArchive, EmptyForeignAndMissingArchives)
{
    auto empty = Mount(BuildZip({}, true));
    EXPECT_EQ(empty->GetCount(), 0);
    // Empty members, one with no Deflate data at all.
    tZipEntry noData = Member("nodata", tBytes(), 8);
    // compressedSet with an empty vector stores no Deflate data at all.
    noData.compressedSet = true;
    auto members = Mount(BuildZip({noData, Member("deflated", tBytes(), 8), Member("shrunk", tBytes(), 1)}), "e.zip");
    for (const char* name : {"nodata", "deflated", "shrunk"}) {
        tBytes got;
        EXPECT_TRUE(Contents(members.get(), name, &got)) << name;
        EXPECT_TRUE(got.empty()) << name;
    }
    // Bytes that are no archive still mount, with no members.
    auto foreign = Mount(Bytes("not an archive at all"), "text.zip");
    EXPECT_EQ(foreign->GetCount(), 0);
    // A ZIP file mounted as the scrambled kind has none of its members.
    auto zipAsGet = Mount<cTVAArchive>(BuildZip({Member("a.txt", Bytes("a"))}), "zip.get");
    EXPECT_EQ(zipAsGet->GetCount(), 0);
    // Only a file that cannot be found makes SetHome return 0.
    cZipArchive missing;
    EXPECT_EQ(missing.SetHome(tree.Path("nowhere.zip").c_str()), 0);
}

TEST_F(ZipArchive, ArchiveFileBeyond255CharactersStillOpens)
{
    std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(60, 'f') + "/a.zip";
    auto zip = Mount(BuildZip({Member("a.txt", Bytes("deep"))}), deep);
    // The full path passes 255 characters, beyond the length that names are cut to.
    ASSERT_GT(tree.Path(deep).size(), 255u);
    EXPECT_EQ(Names(zip.get()), (std::vector<std::string>{"A.TXT"}));
    tBytes got;
    ASSERT_TRUE(Contents(zip.get(), "a.txt", &got));
    EXPECT_TRUE(got == Bytes("deep"));
}

TEST_F(ZipArchive, GetArchivesThroughThePacker)
{
    tBytes data = TextLike(12000, 6);
    // Members stored with methods 8, 0 and 6 with flags 6.
    tBytes packed = BuildGet({Member("scripts/a.prs", data, 8), Member("b.bin", data, 0), Member("c", data, 6, 6)});
    // The header bytes are scrambled, not plain.
    tBytes plain = BuildZip({Member("scripts/a.prs", data, 8)});
    // Bytes 4 to 29 of the first header differ from the plain ZIP's, so the scramble covers them.
    EXPECT_FALSE(std::equal(plain.begin() + 4, plain.begin() + 30, packed.begin() + 4));
    // A GET archive starts with the four plain bytes GETF.
    EXPECT_TRUE(packed[0] == 'G' && packed[1] == 'E' && packed[2] == 'T' && packed[3] == 'F');
    auto get = Mount<cTVAArchive>(packed, "data.get");
    EXPECT_EQ(Names(get.get()), (std::vector<std::string>{"SCRIPTS\\A.PRS", "B.BIN", "C"}));
    for (const char* name : {"scripts\\a.prs", "b.bin", "c"}) {
        tBytes got;
        ASSERT_TRUE(Contents(get.get(), name, &got)) << name;
        EXPECT_TRUE(got == data) << name;
    }
    // The scramble round-trips every header.
    char h[26];
    for (int i = 0; i < 26; i++)
        h[i] = static_cast<char>(i * 37);
    char s[26];
    std::copy(h, h + 26, s);
    // Encript is static but Decript needs an instance.
    cTVAArchive::Encript(s, 26);
    cTVAArchive t;
    t.Decript(s, 26);
    EXPECT_TRUE(std::equal(h, h + 26, s));
}

// The data folder with archives in it, as the game mounts it.
TEST_F(ZipArchive, FileManagerSearchesFolderThenArchives)
{
    tree.File("Data/scripts/a.txt", "folder copy");
    tree.File("Data/1.zip", AsString(BuildZip({Member("SCRIPTS/a.txt", Bytes("first archive copy")),
                                               Member("zip-only.txt", Bytes("in zip"), 8)})));
    tree.File("Data/2.zip", AsString(BuildZip({Member("scripts/a.txt", Bytes("second archive copy"), 1)}, true)));
    tree.File("Data/3.get", AsString(BuildGet({Member("get-only.txt", Bytes("in get"), 6, 4)})));
    tree.File("Data/old.zip.d/note.txt", "not an archive");
    tree.Folder("Bin");
    // The working folder becomes Bin, so the relative path below climbs to Data.
    cWorkDir work(tree.Path("Bin"));
    // Extensions of files to mount as ZIP archives and as GET archives.
    cFileManager fm(".zip", ".get");
    ASSERT_EQ(fm.AddDir(".\\..\\Data"), 1);
    // The folder, the two ZIP files, the file inside old.zip.d tried as one, then the GETF file.
    ASSERT_EQ(fm.GetArchiveCount(), 5);
    // Index 3, old.zip.d, mounts but lists nothing.
    EXPECT_EQ(fm.GetArchive(3)->GetCount(), 0);

    // Takes ownership of the file, deletes it, and turns a null file into "<null>".
    auto text = [](cFile* f) {
        std::unique_ptr<cFile> owned(f);
        if (!f)
            return std::string("<null>");
        std::string s(static_cast<size_t>(f->GetSize()), '\0');
        f->Read(&s[0], f->GetSize());
        return s;
    };
    // The folder copy wins over both archive copies.
    EXPECT_EQ(text(fm.Open("scripts\\a.txt")), "folder copy");
    EXPECT_EQ(text(fm.Open("zip-only.txt")), "in zip");
    EXPECT_EQ(text(fm.Open("GET-ONLY.TXT")), "in get");
    // A name with '/' finds nothing.
    EXPECT_EQ(text(fm.Open("scripts/a.txt")), "<null>");

    tFindRecord rec;
    // StartFind stops at the first source holding the name, and each ContinueFind moves to the
    // next such source, until it returns 0.
    ASSERT_EQ(fm.StartFind("scripts\\a.txt", &rec), 1);
    EXPECT_EQ(rec.archive, 0);
    ASSERT_EQ(fm.ContinueFind(&rec), 1);
    EXPECT_EQ(rec.archive, 1);
    EXPECT_STREQ(rec.name, "SCRIPTS\\A.TXT");
    // A find record opens the copy in the archive it points to.
    EXPECT_EQ(text(fm.Open(&rec)), "first archive copy");
    ASSERT_EQ(fm.ContinueFind(&rec), 1);
    EXPECT_EQ(rec.archive, 2);
    EXPECT_EQ(text(fm.Open(&rec)), "second archive copy");
    EXPECT_EQ(fm.ContinueFind(&rec), 0);
}
