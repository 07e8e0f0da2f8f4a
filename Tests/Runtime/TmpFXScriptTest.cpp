// A temporary effect object made from script source: without an effect it removes itself at the
// end of its first frame, and the count of live ones follows.
#include "ScriptRunFixture.h"

#include "Engine/ExportTables.h"
#include "Mesh/TmpFX.h"

namespace {

const char kScript[] = R"(
int MakeHits()
{
    int a;
    int b;
    a = ScrCreateClass("cObjTmpFX", 1);
    b = ScrCreateClass("cObjTmpFX", 1);
    return a * 10 + b;
}
)";

class TmpFXScriptTest : public ScriptRunTest {
protected:
    void SetUp() override
    {
        ExportStatics();
        ScriptRunTest::SetUp();
    }
};

}  // namespace

TEST_F(TmpFXScriptTest, AnObjectWithoutEffectLeavesAfterItsFirstFrame)
{
    ASSERT_TRUE(Build({{"main.prs", kScript}}));
    int before = g_tmpFXCount;
    int ids = Run("MakeHits");
    int a = ids / 10, b = ids % 10;
    ASSERT_NE(Manager().GetObject(a), nullptr);
    ASSERT_NE(Manager().GetObject(b), nullptr);
    EXPECT_NE(dynamic_cast<cObjTmpFX*>(Manager().GetObject(a)->native), nullptr);
    EXPECT_EQ(g_tmpFXCount, before + 2);
    Manager().UpdateAll(0.1f);
    EXPECT_NE(Manager().GetObject(a), nullptr) << "removed at the end of the frame, not during it";
    Manager().Update();
    EXPECT_EQ(Manager().GetObject(a), nullptr);
    EXPECT_EQ(Manager().GetObject(b), nullptr);
    EXPECT_EQ(g_tmpFXCount, before);
}
