// Ship templates as level scripts describe them, and their end with the location.
#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "Support/LogCapture.h"
#include "World/BulletExport.h"
#include "World/ShipTemplates.h"

namespace {

// Scripts see the functions through the bullet manager's registration, as in the game.
class ShipTemplateScript : public WorldTest {
protected:
    void SetUp() override
    {
        BulletManExport();
        WorldTest::SetUp();
    }
};

TEST_F(ShipTemplateScript, FromALevelScriptTheyEndWithTheLocation)
{
    ASSERT_TRUE(Build({{"level.prs", R"(
void Early() {
  SetWeaponOnDummy("gun0", 1);
}
void Describe() {
  AddShipTemplate("Hawk", "hawk.x");
  SetWeaponOnDummy("gun0", 3);
  AddShipTemplate("Hawk", "hawk2.x");
  SetWeaponOnDummy("gun0", 4);
  SetWeaponOnDummy("gun1", 5);
}
)"}}));
    cLogCapture capture;
    Run("Early");
    EXPECT_EQ(g_shipTemplates, nullptr) << "nothing stored before a template";
    EXPECT_NE(capture.DebugText().find("Ship templates list not initialized!\n"), std::string::npos);

    WithLocation();
    Run("Describe");
    ASSERT_NE(g_shipTemplates, nullptr);
    ASSERT_EQ(g_shipTemplates->templates->Count(), 2) << "the same name twice keeps both";
    cShipSetup* first = g_shipTemplates->templates->items[0];
    cShipSetup* second = g_shipTemplates->templates->items[1];
    EXPECT_STREQ(first->name, "Hawk");
    EXPECT_STREQ(first->model, "hawk.x");
    ASSERT_EQ(first->weapons->Count(), 1);
    EXPECT_EQ(first->weapons->items[0]->weapon, 3);
    EXPECT_STREQ(second->model, "hawk2.x");
    ASSERT_EQ(second->weapons->Count(), 2) << "weapons go to the last template added";
    EXPECT_STREQ(second->weapons->items[1]->dummy, "gun1");
    EXPECT_EQ(second->weapons->items[1]->weapon, 5);

    // A map change: the old location takes the list with it, and the next level is told again.
    WithLocation();
    EXPECT_EQ(g_shipTemplates, nullptr);
    capture.ClearDebug();
    Run("Early");
    EXPECT_EQ(g_shipTemplates, nullptr);
    EXPECT_NE(capture.DebugText().find("Ship templates list not initialized!\n"), std::string::npos);
}

TEST(ShipTemplates, NullTextsAndAWeaponWithoutATemplate)
{
    cLogCapture capture;
    cShipTemplates list;
    list.SetWeaponOnDummy("gun", 1);
    EXPECT_NE(capture.DebugText().find("No template to add weapon!\n"), std::string::npos);
    EXPECT_EQ(list.templates, nullptr);

    list.AddShipTemplate(nullptr, nullptr);
    list.SetWeaponOnDummy(nullptr, 2);
    cShipSetup* s = list.current;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, nullptr);
    EXPECT_EQ(s->model, nullptr);
    EXPECT_EQ(s->weapons->items[0]->dummy, nullptr);
    // Renaming frees the old copy (memcheck sees a leak otherwise) and copies the text.
    char text[] = "Kite";
    s->SetName(text);
    s->SetName(text);
    text[0] = 'X';
    EXPECT_STREQ(s->name, "Kite");
    s->ClearList();
    EXPECT_EQ(s->weapons, nullptr);
    s->ClearList();
}

}  // namespace
