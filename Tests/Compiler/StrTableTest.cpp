/*
 * Tests the string table, the per-file compile information and the external link operands. The
 * table hands out indices in call order and keeps empty and null entries without text. AddHash can
 * add a hash to it for lookups. The file info owns its output name, remap and memory file. The
 * link encodes class and function numbers as negative operands.
 */
#include "Script/Compiler/FileInfo.h"
#include "Core/File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

TEST(StrTable, AddAndSearchWithAndWithoutHash)
{
    // Both modes must give the same answers, so every check runs once with the hash and once
    // without it.
    for (bool hashed : {false, true}) {
        SCOPED_TRACE(hashed ? "hashed" : "plain");
        cStrTable table;
        if (hashed)
            table.AddHash();
        EXPECT_EQ(table.Add("alpha"), 0);
        EXPECT_EQ(table.Add(""), 1);  // an entry without text
        EXPECT_EQ(table.Add(nullptr), 2);
        EXPECT_EQ(table.Add("beta"), 3);
        EXPECT_EQ(table.Add("alpha"), 4);  // never merged: a second index

        EXPECT_EQ(table.Text(1), nullptr);
        EXPECT_EQ(table.Text(2), nullptr);
        EXPECT_EQ(table.Text(5), nullptr);
        EXPECT_EQ(table.Text(-1), nullptr);
        EXPECT_STREQ(table.Text(4), "alpha");

        EXPECT_EQ(table.Search("alpha"), 0);  // the first one added
        EXPECT_EQ(table.Search("beta"), 3);
        EXPECT_EQ(table.Search("gamma"), -1);
        EXPECT_EQ(table.Search(""), -1);  // entries without text never match
        EXPECT_EQ(table.Search(nullptr), -1);
    }
}

TEST(StrTable, HashIndexComparesNamesUpToABlank)
{
    cStrTable table;
    table.AddHash();
    table.Add("name");
    // The hashed lookup stops reading the query at its first blank, so "name and more" matches
    // "name", while the shorter "nam" matches nothing.
    EXPECT_EQ(table.Search("name and more"), 0);
    EXPECT_EQ(table.Search("nam"), -1);
}

TEST(StrTable, TextsAddedBeforeTheHashAreNotFound)
{
    cStrTable table;
    table.Add("early");
    table.AddHash();
    table.Add("late");
    // Only texts added after AddHash enter the hash, so "early" stays in the list but cannot be
    // searched, while "late" is found at index 1.
    EXPECT_EQ(table.Search("early"), -1);
    EXPECT_EQ(table.Search("late"), 1);
    EXPECT_EQ(table.hash->count, 256);
}

TEST(StrTable, GrowsBySixteenAndKeepsIndices)
{
    cStrTable table;
    EXPECT_EQ(table.capacity, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(table.Add(std::to_string(i).c_str()), i);
    EXPECT_EQ(table.capacity, 16);
    // Sixteen adds fill the first 16 slots. The seventeenth grows the capacity by 16 to 32, and
    // every earlier text keeps its index.
    EXPECT_EQ(table.Add("16"), 16);
    EXPECT_EQ(table.capacity, 32);
    for (int i = 0; i <= 16; ++i)
        EXPECT_EQ(std::string(table.Text(i)), std::to_string(i));
}

TEST(StrTable, ResetStartsAgainAtZero)
{
    cStrTable plain, hashed;
    hashed.AddHash();
    for (cStrTable* t : {&plain, &hashed})
        for (int i = 0; i < 20; ++i)
            t->Add("x");
    plain.Reset();
    hashed.Reset();
    EXPECT_EQ(plain.hash, nullptr);
    ASSERT_NE(hashed.hash, nullptr);
    // Reset empties the entries and the hash but keeps the slots and a hash object, so both tables
    // start again at index 0.
    EXPECT_EQ(hashed.hash->count, 128);
    EXPECT_EQ(hashed.Search("x"), -1);
    EXPECT_EQ(plain.capacity, 32);  // the slots stay
    EXPECT_EQ(plain.Add("y"), 0);
    EXPECT_EQ(hashed.Add("y"), 0);
    EXPECT_EQ(hashed.Search("y"), 0);
}

TEST(FileInfo, StartsEmpty)
{
    cFileInfo info;
    EXPECT_EQ(info.codeStart, 0);
    EXPECT_EQ(info.codeCount, 0);
    EXPECT_EQ(info.unit, -1);
    EXPECT_EQ(info.strStart, 0);
    EXPECT_EQ(info.strCount, 0);
    EXPECT_EQ(info.defRemap, nullptr);
    EXPECT_EQ(info.outName, nullptr);
    EXPECT_EQ(info.firstCode, nullptr);
    EXPECT_EQ(info.tree, nullptr);
    EXPECT_EQ(info.memFile, nullptr);
}

TEST(FileInfo, OutputNameIsCutAtTheLastPoint)
{
    struct {
        const char* source;
        const char* out;
    } cases[] = {
        {"menu.prs", "menu.csc"},
        {"dir.x\\menu.prs", "dir.x\\menu.csc"},
        {"dir.x\\menu", "dir.csc"},  // the point of the folder name counts
        {"menu", "menu.csc"},
        {".prs", ".prs.csc"},  // the only point leads the name
        {"a.b.c", "a.b.csc"},
        {"", ".csc"},
    };
    // MakeOutName replaces everything after the last point of the whole path with ".csc", or
    // appends ".csc" when there is no point: "a.b.c" gives "a.b.csc" and "dir.x\\menu" gives
    // "dir.csc". The caller owns the result, freed here with delete[].
    for (const auto& c : cases) {
        std::unique_ptr<char[]> name(cFileInfo::MakeOutName(c.source));
        EXPECT_STREQ(name.get(), c.out) << c.source;
    }
    EXPECT_EQ(cFileInfo::MakeOutName(nullptr), nullptr);

    cFileInfo info;
    // A second SetOutName replaces the first name.
    info.SetOutName("x.prs");
    info.SetOutName("y.prs");
    EXPECT_STREQ(info.outName, "y.csc");
}

TEST(FileInfo, OwnsItsMemoryUnit)
{
    cFileInfo info;
    info.defRemap = new int[3]{0, 0, 1};
    info.memFile = new cMemFile;
    char* block = static_cast<char*>(std::malloc(12));
    std::memcpy(block, "RS unit data", 12);
    ASSERT_EQ(info.memFile->Open(block, 12), 1);
    info.ReleaseMemFile();  // frees the block once; the destructor finds nothing left
    EXPECT_EQ(info.memFile, nullptr);
    // This second unit, like defRemap, is left for the destructor to free.
    info.memFile = new cMemFile;
    info.memFile->Open(static_cast<char*>(std::malloc(4)), 4);
}

TEST(ExternLink, OperandsAndName)
{
    cExternLink link;
    EXPECT_EQ(link.unit, -1);
    EXPECT_EQ(link.operand, 0);
    EXPECT_EQ(link.name, nullptr);
    link.SetName("cShip");
    EXPECT_STREQ(link.name, "cShip");
    link.SetName(nullptr);
    EXPECT_EQ(link.name, nullptr);
    // A class number n becomes -0x10000 - n, and a function number n becomes -(n + 1), so function
    // 0 is -1.
    EXPECT_EQ(cExternLink::ClassOperand(0), -0x10000);
    EXPECT_EQ(cExternLink::ClassOperand(3), -0x10003);
    EXPECT_EQ(cExternLink::FunctionOperand(0), -1);
    EXPECT_EQ(cExternLink::FunctionOperand(5), -6);
}
