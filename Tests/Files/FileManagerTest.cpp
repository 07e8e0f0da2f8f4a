/*
 * Tests cFileManager over a temporary tree. Mounting a folder walks it once and stores each file
 * as a record named with the mount path as given, uppercased and with backslashes, sorted
 * depth-first with case ignored. StartFind and ContinueFind walk those records in mount order for
 * a case-insensitive substring match, and Open reads the match through its on-disk path. Files
 * whose stored path contains one of the two extensions given to the constructor are then mounted
 * as further archives through per-kind factories, which the fake kinds replace.
 */
#include "Core/FileManager.h"
#include "Support/DataTree.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Every byte value 0..255, including NUL, CR and LF, so any truncation or text translation would
// show.
std::string AllBytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += (char)i;
    return s;
}

// Reads exactly GetSize bytes and then checks that one more Read returns 0 at end of file.
std::string ReadAllOf(cFile* f)
{
    std::string s((size_t)f->GetSize(), '\0');
    EXPECT_EQ(f->Read(&s[0], (int)s.size()), (int)s.size());
    char extra;
    EXPECT_EQ(f->Read(&extra, 1), 0);
    return s;
}

// The game's layout: the programs run in Bin and mount ".\..\Data".
class FileManager : public ::testing::Test {
protected:
    // The first extension selects the first archive kind and the second the second kind, as the
    // mount tests below show.
    FileManager() : tree("fm"), fm(".zip", ".get")
    {
        tree.File("Data/Scripts/menu/menu.prs", "menu source");
        tree.File("Data/Scripts/submenu.prs", "submenu source");
        tree.File("Data/Scripts/linker.slk", "linker");
        tree.File("Data/data.txt", "data\r\n");
        tree.File("Data/bin/all.bin", AllBytes());
        tree.File("Data/empty.dat", "");
        // In byte order Zeta would come first; names sort with case ignored.
        tree.File("Data/Zeta/x.prs", "zeta");
        tree.File("Data/alpha/x.prs", "alpha");
        // The listing below includes the file link ALIAS.TXT but neither the directory link nor
        // the dangling one.
        tree.Link("Data/linked", "Scripts");
        tree.Link("Data/alias.txt", "data.txt");
        tree.Link("Data/dangling.txt", "nowhere");
        tree.Folder("Bin");
        // AddDir's path is relative, so the working directory must already be Bin when it runs.
        work.reset(new cWorkDir(tree.Path("Bin")));
        EXPECT_EQ(fm.AddDir(".\\..\\Data"), 1);
    }

    cDataTree tree;
    std::unique_ptr<cWorkDir> work;
    cFileManager fm;
};

}  // namespace

TEST_F(FileManager, ListsTheTreeSortedDepthFirst)
{
    ASSERT_EQ(fm.GetArchiveCount(), 1);
    cArchive* a = fm.GetArchive(0);
    std::vector<std::string> names;
    for (int i = 0; i < a->GetCount(); ++i)
        names.push_back(a->GetRecord(i)->name);
    // Stored names are uppercased with backslashes, and ALPHA and BIN come before DATA.TXT because
    // case is ignored in sorting.
    std::vector<std::string> expected = {
        ".\\..\\DATA\\ALIAS.TXT",
        ".\\..\\DATA\\ALPHA\\X.PRS",
        ".\\..\\DATA\\BIN\\ALL.BIN",
        ".\\..\\DATA\\DATA.TXT",
        ".\\..\\DATA\\EMPTY.DAT",
        ".\\..\\DATA\\SCRIPTS\\LINKER.SLK",
        ".\\..\\DATA\\SCRIPTS\\MENU\\MENU.PRS",
        ".\\..\\DATA\\SCRIPTS\\SUBMENU.PRS",
        ".\\..\\DATA\\ZETA\\X.PRS",
    };
    EXPECT_EQ(names, expected);
    EXPECT_STREQ(a->GetRecord(6)->ext, ".PRS");
    EXPECT_EQ(a->GetRecord(6)->offset, 0);
    // realPath keeps the disk's case and forward slashes; Open uses it and not the stored name.
    EXPECT_EQ(a->GetRecord(6)->realPath, "./../Data/Scripts/menu/menu.prs");
    EXPECT_STREQ(a->GetHome(), ".\\..\\Data");
}

// A match is a case-insensitive substring of the stored name: "a.txt" hits DATA.TXT and "zeta\\"
// hits a folder part. Forward slashes are not converted, so those queries find nothing.
TEST_F(FileManager, QueryTable)
{
    struct tRow {
        const char* query;
        const char* found;  // stored path of the first match, or nullptr for none
        const char* bytes;
    } rows[] = {
        {"scripts\\menu\\menu.prs", ".\\..\\DATA\\SCRIPTS\\MENU\\MENU.PRS", "menu source"},
        {".\\..\\Data\\Scripts\\linker.slk", ".\\..\\DATA\\SCRIPTS\\LINKER.SLK", "linker"},
        {"ScRiPtS\\LINKER.slk", ".\\..\\DATA\\SCRIPTS\\LINKER.SLK", "linker"},
        {"menu.prs", ".\\..\\DATA\\SCRIPTS\\MENU\\MENU.PRS", "menu source"},
        {"a.txt", ".\\..\\DATA\\DATA.TXT", "data\r\n"},
        {"x.prs", ".\\..\\DATA\\ALPHA\\X.PRS", "alpha"},
        {"zeta\\", ".\\..\\DATA\\ZETA\\X.PRS", "zeta"},
        {"alias.txt", ".\\..\\DATA\\ALIAS.TXT", "data\r\n"},
        {"empty.dat", ".\\..\\DATA\\EMPTY.DAT", ""},
        {"scripts/menu/menu.prs", nullptr, nullptr},
        {"./../Data", nullptr, nullptr},
        {"linked\\", nullptr, nullptr},
        {"dangling", nullptr, nullptr},
        {"nothing", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const tRow& r : rows) {
        SCOPED_TRACE(r.query);
        tFindRecord rec;
        EXPECT_EQ(fm.StartFind(r.query, &rec), r.found ? 1 : 0);
        if (r.found) {
            EXPECT_STREQ(rec.name, r.found);
            EXPECT_EQ(rec.archive, 0);
        }
        std::unique_ptr<cFile> f(fm.Open(r.query));
        ASSERT_EQ(f != nullptr, r.found != nullptr);
        if (f) {
            EXPECT_EQ(f->IsMemory(), 0);
            // Folder records are read straight from disk, not from memory.
            EXPECT_EQ(ReadAllOf(f.get()), r.bytes);
        }
    }
    EXPECT_EQ(fm.Open((const char*)nullptr), nullptr);
}

TEST_F(FileManager, ContentsByteForByte)
{
    std::unique_ptr<cFile> f(fm.Open("all.bin"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetSize(), 256);
    EXPECT_EQ(ReadAllOf(f.get()), AllBytes());
}

TEST_F(FileManager, FindFirstThenContinue)
{
    tFindRecord rec;
    ASSERT_EQ(fm.StartFind("menu.prs", &rec), 1);
    EXPECT_STREQ(rec.name, ".\\..\\DATA\\SCRIPTS\\MENU\\MENU.PRS");
    // position is the record's index in the listing above, where MENU.PRS is index 6.
    EXPECT_EQ(rec.position, 6);
    // An empty query is refused without touching the running search.
    EXPECT_EQ(fm.Open(""), nullptr);
    tFindRecord other;
    // A null query fails, and the next ContinueFind shows that it left the running search intact.
    EXPECT_EQ(fm.StartFind(nullptr, &other), 0);
    // The search resumes after index 6, and SUBMENU.PRS at index 7 also contains MENU.PRS.
    ASSERT_EQ(fm.ContinueFind(&rec), 1);
    EXPECT_STREQ(rec.name, ".\\..\\DATA\\SCRIPTS\\SUBMENU.PRS");
    std::unique_ptr<cFile> f(fm.Open(&rec));
    ASSERT_TRUE(f);
    EXPECT_EQ(ReadAllOf(f.get()), "submenu source");
    EXPECT_EQ(fm.ContinueFind(&rec), 0);
    EXPECT_EQ(rec.position, -1);
    // Once exhausted it stays exhausted.
    EXPECT_EQ(fm.ContinueFind(&rec), 0);
    // A new search ends the previous one.
    ASSERT_EQ(fm.StartFind("x.prs", &rec), 1);
    // The first match was ALPHA\X.PRS at index 1; the next is ZETA\X.PRS at index 8.
    ASSERT_EQ(fm.ContinueFind(&rec), 1);
    EXPECT_STREQ(rec.name, ".\\..\\DATA\\ZETA\\X.PRS");
}

TEST(FileManagerEmpty, NothingStartedNothingFound)
{
    cFileManager fm(".zip", ".get");
    tFindRecord rec;
    EXPECT_EQ(fm.ContinueFind(&rec), 0);
    EXPECT_EQ(fm.StartFind("x", &rec), 0);
    EXPECT_EQ(fm.Open("x"), nullptr);
    rec.archive = 3;
    // An archive index with nothing mounted yields no file.
    EXPECT_EQ(fm.Open(&rec), nullptr);
    EXPECT_EQ(fm.AddDir(nullptr), 0);
    EXPECT_EQ(fm.AddDir(""), 0);
    fm.Restore();
}

TEST(FileManagerMount, MissingFolderMountsEmpty)
{
    cDataTree tree("fm_missing");
    cFileManager fm(".zip", ".get");
    // A missing folder still counts as mounted, with zero records.
    EXPECT_EQ(fm.AddDir((tree.Path() + "/nope").c_str()), 1);
    ASSERT_EQ(fm.GetArchiveCount(), 1);
    EXPECT_EQ(fm.GetArchive(0)->GetCount(), 0);
    EXPECT_EQ(fm.Open("nope"), nullptr);
}

TEST_F(FileManager, RecordsAreNeverRefreshed)
{
    // Records are captured at AddDir: the new file is unknown, and the removed one is still found
    // but cannot be opened.
    tree.File("Data/later.txt", "later");
    tree.Remove("Data/Scripts/linker.slk");
    EXPECT_EQ(fm.Open("later.txt"), nullptr);
    tFindRecord rec;
    EXPECT_EQ(fm.StartFind("linker.slk", &rec), 1);
    EXPECT_EQ(fm.Open(&rec), nullptr);
}

TEST_F(FileManager, RestoreGoesBackToTheMountDirectory)
{
    std::string mountDir = CurrentWorkDir();
    {
        cWorkDir elsewhere(tree.Path("Data/Scripts"));
        // realPath is relative to the mount directory, so it does not resolve from here until
        // Restore returns there.
        EXPECT_EQ(fm.Open("data.txt"), nullptr);
        fm.Restore();
        EXPECT_EQ(CurrentWorkDir(), mountDir);
        std::unique_ptr<cFile> f(fm.Open("data.txt"));
        EXPECT_TRUE(f);
    }
}

TEST(FileManagerMount, LongPathsKeepTheirRealPath)
{
    cDataTree tree("fm_long");
    // The path runs to over 300 characters. The stored name is cut to 255, which still contains
    // the 120 E's, and Open succeeds through the full realPath.
    std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(60, 'f');
    tree.File(deep + "/file.txt", "deep");
    cWorkDir work(tree.Path());
    cFileManager fm(".zip", ".get");
    ASSERT_EQ(fm.AddDir("."), 1);
    const tArchiveRecord* r = fm.GetArchive(0)->GetRecord(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(std::strlen(r->name), 255u);
    tFindRecord rec;
    ASSERT_EQ(fm.StartFind(std::string(100, 'E').c_str(), &rec), 1);
    std::unique_ptr<cFile> f(fm.Open(&rec));
    ASSERT_TRUE(f);
    EXPECT_EQ(ReadAllOf(f.get()), "deep");
}

namespace {

// Stands for an archive-file kind: two members served from memory, and the path it was mounted from.
std::vector<std::string> g_mounted;

// Each mount records "kind:path" and, unless the path contains "bad", adds a shared DATA.TXT and a
// kind-specific ONLY.TXT. Open serves the text "kind NAME" from memory.
class cFakeArchive : public cArchive {
public:
    explicit cFakeArchive(const char* kind) : kind(kind) {}
    int SetHome(const char* path) override
    {
        cArchive::SetHome(path);
        g_mounted.push_back(std::string(kind) + ":" + path);
        if (std::strstr(path, "bad"))
            return 0;
        AddRecord("data.txt", nullptr, 0, "");
        AddRecord((std::string(kind) + "/only.txt").c_str(), nullptr, 30, "");
        return 1;
    }
    cFile* Open(const char* name) override
    {
        int i = FindRecord(name);
        if (i < 0)
            return nullptr;
        std::string text = std::string(kind) + " " + records[i]->name;
        char* block = (char*)std::malloc(text.size() + 1);
        std::memcpy(block, text.c_str(), text.size() + 1);
        cMemFile* f = new cMemFile;
        f->Open(block, (int)text.size());
        return f;
    }
    const char* kind;
};

cArchive* MakeFirst() { return new cFakeArchive("first"); }
cArchive* MakeSecond() { return new cFakeArchive("second"); }

// Puts the fake kinds in place and the registered ones back afterwards.
class cFakeKinds {
public:
    // Keeps the factories that were registered so the destructor can put them back.
    cFakeKinds()
        : first(cFileManager::GetArchiveFactory(cFileManager::FIRST_KIND)),
          second(cFileManager::GetArchiveFactory(cFileManager::SECOND_KIND))
    {
        g_mounted.clear();
        cFileManager::SetArchiveFactory(cFileManager::FIRST_KIND, &MakeFirst);
        cFileManager::SetArchiveFactory(cFileManager::SECOND_KIND, &MakeSecond);
    }
    ~cFakeKinds()
    {
        cFileManager::SetArchiveFactory(cFileManager::FIRST_KIND, first);
        cFileManager::SetArchiveFactory(cFileManager::SECOND_KIND, second);
    }

private:
    tArchiveFactory first, second;
};

}  // namespace

TEST(FileManagerMount, ArchiveFilesMountAfterTheFolderInKindOrder)
{
    cFakeKinds kinds;
    cDataTree tree("fm_arch");
    tree.File("Data/z.get", "");
    tree.File("Data/b.zip", "");
    tree.File("Data/a.ZIP", "");
    tree.File("Data/bad.zip", "");
    tree.File("Data/old.zip.d/inner.txt", "");
    tree.File("Data/plain.txt", "plain");
    cWorkDir work(tree.Path());
    cFileManager fm(".zip", ".get");
    // Every stored path containing an extension is tried, including a folder part like old.zip.d
    // and the refused bad.zip; "./Data/..." shows the disk path is passed.
    ASSERT_EQ(fm.AddDir(".\\Data"), 1);
    // Every stored path containing the extension is tried, with the path the disk knows.
    std::vector<std::string> expected = {
        "first:./Data/a.ZIP", "first:./Data/b.zip", "first:./Data/bad.zip",
        "first:./Data/old.zip.d/inner.txt", "second:./Data/z.get",
    };
    EXPECT_EQ(g_mounted, expected);
    // bad.zip returned 0 and is not counted.
    ASSERT_EQ(fm.GetArchiveCount(), 5);  // the folder, three of the first kind, one of the second
    EXPECT_STREQ(fm.GetArchive(1)->GetHome(), "./Data/a.ZIP");

    struct tRow {
        const char* query;
        int archive;
        const char* bytes;
    } rows[] = {
        {"data.txt", 1, "first DATA.TXT"},   // the member of the first archive in walk order
        {"plain.txt", 0, "plain"},            // the folder's own file
        {"a.zip", 0, ""},                     // archive files stay in the folder's records
        {"second\\only.txt", 4, "second SECOND\\ONLY.TXT"},
        {"second/only.txt", -1, nullptr},
    };
    for (const tRow& r : rows) {
        SCOPED_TRACE(r.query);
        tFindRecord rec;
        ASSERT_EQ(fm.StartFind(r.query, &rec), r.archive >= 0 ? 1 : 0);
        if (r.archive < 0)
            continue;
        EXPECT_EQ(rec.archive, r.archive);
        std::unique_ptr<cFile> f(fm.Open(r.query));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->IsMemory(), r.archive > 0 ? 1 : 0);
        EXPECT_EQ(ReadAllOf(f.get()), r.bytes);
    }

    // FindFirst/ContinueFind walks on into the later archives.
    tFindRecord rec;
    std::vector<int> hits;
    for (int ok = fm.StartFind("only.txt", &rec); ok; ok = fm.ContinueFind(&rec))
        hits.push_back(rec.archive);
    // FIRST\ONLY.TXT is in archives 1 to 3 and SECOND\ONLY.TXT in archive 4.
    EXPECT_EQ(hits, (std::vector<int>{1, 2, 3, 4}));
}

TEST(FileManagerMount, WithoutArchiveKindsOnlyTheFolderMounts)
{
    cDataTree tree("fm_nokind");
    tree.File("a.zip", "PK");
    tArchiveFactory first = cFileManager::GetArchiveFactory(cFileManager::FIRST_KIND);
    // With no factory for the first kind, a.zip is only a plain folder file and reads back its own
    // bytes.
    cFileManager::SetArchiveFactory(cFileManager::FIRST_KIND, nullptr);
    cFileManager fm(".zip", "");
    EXPECT_EQ(fm.AddDir(tree.Path().c_str()), 1);
    cFileManager::SetArchiveFactory(cFileManager::FIRST_KIND, first);
    EXPECT_EQ(fm.GetArchiveCount(), 1);
    std::unique_ptr<cFile> f(fm.Open("a.zip"));
    ASSERT_TRUE(f);
    EXPECT_EQ(ReadAllOf(f.get()), "PK");
}
