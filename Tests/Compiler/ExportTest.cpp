/*
 * Checks the export recipes: cExportKey records, made empty or by ExportFnc from a list of
 * parameter types ended by -1; the global function and variable lists they are appended to; and
 * the per-class cExportInf tables searched by name. The ExportLists fixture builds the global
 * lists before each test and frees them after, so positions start at 0 in every test that uses it.
 */
#include "Script/Runtime/Export.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Core/StrHash.h"

namespace {

struct ExportLists : ::testing::Test {
    void SetUp() override { InitExportLists(); }
    void TearDown() override { FreeExportLists(); }
};

}  // namespace

TEST(ExportKey, InitialValues)
{
    cExportKey* key = cExportKey::GetExportKey();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->type, TYPE_VOID);
    EXPECT_EQ(key->name, nullptr);
    EXPECT_EQ(key->index, 0);
    EXPECT_EQ(key->address, nullptr);
    EXPECT_EQ(key->count, 0);
    EXPECT_EQ(key->values, nullptr);
    EXPECT_EQ(key->baseFunction, -1);
    EXPECT_EQ(key->latent, 0);
    cExportKey::Destroy(key);
    cExportKey::Destroy(nullptr);
    cExportInf::Destroy(nullptr);
}

TEST(ExportKey, ExportFncParameterTypes)
{
    // The arguments are name, latent flag, return type and index, then parameter types ended by
    // -1; "Two" below shows each landing in its own field.
    cExportKey* none = cExportKey::ExportFnc("Nothing", 0, TYPE_VOID, -1, -1);
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none->name, "Nothing");
    EXPECT_EQ(none->count, 0);
    EXPECT_NE(none->values, nullptr);  // an empty array, not a missing one
    cExportKey::Destroy(none);

    cExportKey* two = cExportKey::ExportFnc("Two", 1, TYPE_FLOAT, -1, TYPE_INT, TYPE_STRING, -1);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->type, TYPE_FLOAT);
    EXPECT_EQ(two->latent, 1);
    EXPECT_EQ(two->index, -1);
    ASSERT_EQ(two->count, 2);
    EXPECT_EQ(two->values[0], TYPE_INT);
    EXPECT_EQ(two->values[1], TYPE_STRING);
    cExportKey::Destroy(two);

    // 18 types and no terminator read: 17 are kept.
    cExportKey* many = cExportKey::ExportFnc("Many", 0, TYPE_INT, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                             15, 16, 17, 18);
    ASSERT_NE(many, nullptr);
    ASSERT_EQ(many->count, 17);
    EXPECT_EQ(many->values[16], 17);
    cExportKey::Destroy(many);
}

TEST_F(ExportLists, RecipesFillTheGlobalLists)
{
    static int32_t storage = 5;
    // AppendGlobalFunction gives each function its list position as its index, so Second, appended
    // after First, gets 1.
    AppendGlobalFunction(cExportKey::ExportFnc("First", 0, TYPE_VOID, -1, -1));
    cExportKey* f = cExportKey::ExportFnc("Second", 0, TYPE_INT, -1, TYPE_INT, -1);
    f->address = reinterpret_cast<void*>(&storage);
    EXPECT_EQ(AppendGlobalFunction(f), 1);
    EXPECT_EQ(f->index, 1);

    // Constants and variables share one list and are numbered in the order they are exported:
    // C_ONE 0, g_var 1, C_HALF 2.
    cExportKey* c = ExportConstant("C_ONE", TYPE_INT, 1);
    cExportKey* v = ExportGlobalVariable("g_var", TYPE_INT, &storage);
    // The float overload stores the bits of 0.5f in values[0]; they are read back below with
    // memcpy, not converted as an integer.
    cExportKey* fc = ExportConstant("C_HALF", 0.5f);
    ASSERT_TRUE(c && v && fc);
    EXPECT_EQ(c->index, 0);
    EXPECT_EQ(v->index, 1);
    EXPECT_EQ(fc->index, 2);
    EXPECT_EQ(g_exportVariables->Count(), 3);
    EXPECT_EQ(g_exportVariables->Get(1), v);

    // Constants are found by position only; variables through the hash too.
    EXPECT_EQ(g_exportVarHash->Find("g_var"), 1);
    EXPECT_EQ(g_exportVarHash->Find("C_ONE"), -1);
    // A constant carries its value in a one-entry values array and has no address. A variable
    // carries only its address.
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(c->values[0], 1);
    EXPECT_EQ(c->address, nullptr);
    EXPECT_EQ(v->count, 0);
    EXPECT_EQ(v->values, nullptr);
    EXPECT_EQ(v->address, &storage);
    float half;
    std::memcpy(&half, &fc->values[0], 4);
    EXPECT_EQ(fc->type, TYPE_FLOAT);
    EXPECT_EQ(half, 0.5f);
}

TEST_F(ExportLists, ClassTableSearches)
{
    cExportInf* inf = cExportInf::GetExportInf();
    ASSERT_NE(inf, nullptr);
    EXPECT_EQ(inf->size, 0);
    EXPECT_EQ(inf->parentClassId, -1);
    EXPECT_EQ(inf->flags, 0);
    ASSERT_TRUE(inf->SetParentName("cBaseClass"));
    EXPECT_STREQ(inf->parentName, "cBaseClass");

    // Variables and no functions: the variable search is not bounded by the functions.
    const char* vars[] = {"m_a", "m_b", "m_c", "m_b"};
    for (int i = 0; i < 4; ++i)
        inf->AddVariable(vars[i], TYPE_INT, 4 + 4 * i);
    EXPECT_EQ(inf->SearchVar("m_c"), 2);
    EXPECT_EQ(inf->SearchVar("m_b"), 1);  // the first of two
    EXPECT_EQ(inf->variables->Get(3)->index, 16);  // byte offset, not the position
    EXPECT_EQ(inf->SearchFnc("m_a"), -1);

    // AddFunction returns the position the function took in the table.
    EXPECT_EQ(inf->AddFunction(cExportKey::ExportFnc("Update", 0, TYPE_VOID, -1, -1)), 0);
    EXPECT_EQ(inf->AddFunction(cExportKey::ExportFnc("Draw", 0, TYPE_VOID, -1, -1)), 1);
    EXPECT_EQ(inf->SearchFnc("Draw"), 1);
    EXPECT_EQ(inf->SearchFnc("draw"), -1);  // exact case
    EXPECT_EQ(inf->SearchFnc("Dra"), -1);   // whole text
    EXPECT_EQ(inf->SearchVar(nullptr), -1);

    // The root table lives in its global and goes with the lists.
    g_baseExportInf = inf;
}
