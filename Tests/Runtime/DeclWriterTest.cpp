/*
 * Checks the declaration file that ExportClasses writes. SetUp exports the statics, makes a
 * temporary directory, turns ExportScript on and clears g_linkerPath; TearDown resets those and
 * frees the import table. ReadBack parses the written bytes with cImpReader::ImportInf into
 * g_infTable. The tests then compare those trees with the live tables: the root class, the
 * replicators in class-ID order, the global variables and the functions. Other tests cover repeat
 * runs, ExportScript off, paths that cannot be written, an unknown parent name, and a write cut
 * short by a file-size limit.
 */
#include "RuntimeFixture.h"
#include "Engine/Config.h"
#include "Engine/ExportTables.h"
#include "Script/ImportInf.h"

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class DeclWriterTest : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        ExportStatics();
        dir = MakeTempDir("decl");
        path = dir + "/linker.slk";
        ExportScript = 1;
        // Cleared so each test can see whether ExportClasses stores the path.
        g_linkerPath[0] = 0;
    }
    void TearDown() override
    {
        ExportScript = 0;
        g_linkerPath[0] = 0;
        // Frees the trees that ReadBack built.
        DeleteImpTable();
        RuntimeTest::TearDown();
    }
    // Reads the written file back through the compiler's reader.
    void ReadBack()
    {
        std::string bytes = ReadWholeFile(path);
        ASSERT_FALSE(bytes.empty());
        // ImportInf returns 1 only when the whole buffer parses.
        ASSERT_EQ(cImpReader::ImportInf(bytes.data(), bytes.size()), 1);
    }
    static bool Exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }
    static cImpTree* Inf(int at) { return (*g_infTable)[at]; }

    std::string dir, path;
};

// Linear search over the first `classes` entries of g_infTable. It returns -2 when the name is
// absent, which never equals a parent number of -1 or above, so a missing parent fails the
// comparison.
int ClassNumber(const char* name, int classes)
{
    for (int i = 0; i < classes; ++i)
        if (std::strcmp((*g_infTable)[i]->m_name, name) == 0)
            return i;
    return -2;
}

}  // namespace

TEST_F(DeclWriterTest, TheFileReadsBackAsTheSameTree)
{
    ASSERT_EQ(Manager().ExportClasses(path.c_str()), 1);
    EXPECT_STREQ(g_linkerPath, path.c_str());
    ReadBack();

    // The root, then every registered class in class-ID order.
    const int n = g_replicators->GetSize();
    ASSERT_EQ(n, 20);
    // One more than the replicator count, because entry 0 is the root cBaseClass.
    const int classes = n + 1;
    // Layout: 21 classes, then 356 variables, then 126 functions, for 503 trees.
    ASSERT_EQ(g_infTable->last + 1, classes + 356 + 126);
    EXPECT_EQ(g_importFncCount, 126);
    EXPECT_EQ(g_importVarCount, 356);

    const cImpTree* root = Inf(0);
    EXPECT_STREQ(root->m_name, "cBaseClass");
    EXPECT_EQ(root->m_parent, -1);
    EXPECT_EQ(root->m_size, int32_t(sizeof(cBaseClass)));
    EXPECT_EQ(g_baseFunctionCount, 11);
    ASSERT_NE(root->m_functions, nullptr);
    ASSERT_EQ(root->m_functions->last, g_baseExportInf->functions->last);
    for (int i = 0; i <= root->m_functions->last; ++i) {
        const cExportKey* key = (*g_baseExportInf->functions)[i];
        const cImpTree* f = (*root->m_functions)[i];
        SCOPED_TRACE(key->name);
        EXPECT_STREQ(f->m_name, key->name);
        EXPECT_EQ(f->m_latent, key->latent);
        EXPECT_EQ(f->m_baseFunction, key->baseFunction);
        EXPECT_EQ(f->m_count, key->count);
    }
    EXPECT_EQ((*root->m_functions)[BASEFNC_PAUSE]->m_latent, 1);
    EXPECT_EQ((*root->m_functions)[BASEFNC_DRAW]->m_latent, 0);
    ASSERT_NE(root->m_variables, nullptr);
    EXPECT_STREQ((*root->m_variables)[0]->m_name, "m_lifeTime");

    for (int id = 0; id < n; ++id) {
        const cClassReplicator* r = (*g_replicators)[id];
        // Class ID id is stored at entry id + 1, after the root.
        const cImpTree* c = Inf(id + 1);
        SCOPED_TRACE(r->name);
        EXPECT_STREQ(c->m_name, r->name);
        EXPECT_EQ(c->m_size, r->size);
        EXPECT_EQ(c->m_parent, ClassNumber(r->parent->name, classes));
        // Every registered class must reach the root through its parents.
        EXPECT_EQ(c->m_flags & IMP_FLAG_BASE, IMP_FLAG_BASE);  // every chain reaches the root
    }
    EXPECT_EQ(Inf(ClassNumber("cObjShip", classes))->m_parent, ClassNumber("cBaseEntity", classes));

    // Globals: variables first, then functions, each in list order.
    for (int i = 0; i <= g_exportVariables->last; ++i) {
        const cExportKey* key = (*g_exportVariables)[i];
        // Variable i sits at classes + i; a key with a non-zero count is read back as
        // IMP_CONSTANT.
        const cImpTree* v = Inf(classes + i);
        ASSERT_STREQ(v->m_name, key->name);
        EXPECT_EQ(v->m_type, key->type);
        EXPECT_EQ(v->m_index, i);
        EXPECT_EQ(v->m_kind, key->count ? IMP_CONSTANT : IMP_VARIABLE);
    }
    // Spot checks of constants at fixed positions in the variable list.
    const cImpTree* cullBack = Inf(classes + 171);
    EXPECT_STREQ(cullBack->m_name, "CULL_BACK");
    EXPECT_EQ(cullBack->m_words[0], 2);
    EXPECT_EQ(Inf(classes + 59)->m_words[0], -1);  // TRGEV_HUD_MESSAGE
    for (int i = 0; i <= g_exportFunctions->last; ++i) {
        const cExportKey* key = (*g_exportFunctions)[i];
        // Functions follow all the variables, so function i is at classes + g_importVarCount + i.
        const cImpTree* f = Inf(classes + g_importVarCount + i);
        ASSERT_STREQ(f->m_name, key->name);
        EXPECT_EQ(f->m_type, key->type);
        EXPECT_EQ(f->m_index, i);
        ASSERT_EQ(f->m_count, key->count);
        for (int p = 0; p < key->count; ++p)
            EXPECT_EQ(f->m_words[p], key->values[p]);
    }
}

TEST_F(DeclWriterTest, ASecondRunWritesTheSameFile)
{
    ASSERT_EQ(Manager().ExportClasses(path.c_str()), 1);
    std::string first = ReadWholeFile(path);
    ASSERT_EQ(Manager().ExportClasses(path.c_str()), 1);
    // Two runs must produce byte-identical files.
    EXPECT_EQ(ReadWholeFile(path), first);
}

TEST_F(DeclWriterTest, WithExportScriptOffNothingIsWrittenButClassesRegister)
{
    ExportScript = 0;
    EXPECT_EQ(Manager().ExportClasses(path.c_str()), 1);
    EXPECT_FALSE(Exists(path));
    EXPECT_STREQ(g_linkerPath, path.c_str());
    ASSERT_NE(g_baseExportInf, nullptr);
    for (int id = 0; id < g_replicators->GetSize(); ++id)
        EXPECT_NE((*g_replicators)[id]->exportInf, nullptr) << (*g_replicators)[id]->name;
}

TEST_F(DeclWriterTest, PathsThatCannotBeWrittenFail)
{
    cLogCapture cap;
    std::string missing = dir + "/no such folder/linker.slk";
    EXPECT_EQ(Manager().ExportClasses(missing.c_str()), 0);
    EXPECT_NE(cap.DebugText().find("Unable to create the export file: " + missing + "\n"), std::string::npos);

    // A null path fails with its own message.
    EXPECT_EQ(Manager().ExportClasses(nullptr), 0);
    EXPECT_NE(cap.DebugText().find("NULL file name for export\n"), std::string::npos);

    // A path that does not fit g_linkerPath is refused whole, never cut to another name.
    std::string longPath = dir + "/" + std::string(300, 'x');
    std::strcpy(g_linkerPath, "kept.slk");
    EXPECT_EQ(Manager().ExportClasses(longPath.c_str()), 0);
    EXPECT_STREQ(g_linkerPath, "kept.slk");
    ExportScript = 0;
    EXPECT_EQ(Manager().ExportClasses(longPath.c_str()), 0);
    EXPECT_STREQ(g_linkerPath, "kept.slk");
}

TEST_F(DeclWriterTest, AnUnknownParentIsWrittenAsNone)
{
    ASSERT_EQ(Manager().ExportClasses(path.c_str()), 1);
    // The class before it has a parent of its own: an unmatched name must not inherit it.
    const int last = g_replicators->GetSize() - 1;
    ASSERT_STREQ((*g_replicators)[last - 1]->name, "cObjCapitalShip");
    (*g_replicators)[last]->exportInf->SetParentName("cNowhere");
    ASSERT_EQ(Manager().ExportClasses(path.c_str()), 1);
    ReadBack();
    EXPECT_GE(Inf(last)->m_parent, 1);
    EXPECT_EQ(Inf(last + 1)->m_parent, -1);
    EXPECT_EQ(Inf(last + 1)->m_flags & IMP_FLAG_BASE, 0);
}

TEST_F(DeclWriterTest, AnIncompleteFileIsReportedAndRemoved)
{
    cLogCapture cap;
    // The file system refuses writes past 2 KiB; the declarations are far longer.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 2048;
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = Manager().ExportClasses(path.c_str());
    // The limit and handler are restored before any assertion, so a failure cannot leave them in
    // place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, 0);
    // A write that fails partway leaves no file behind and logs the path.
    EXPECT_FALSE(Exists(path));
    EXPECT_NE(cap.DebugText().find("Unable to write the export file: " + path + "\n"), std::string::npos);
}
