// The player's status window: its counters text, the multi-line text that shows it, and opening
// and closing it through its visual's animation.
#include "ScriptRunFixture.h"

#include <gtest/gtest.h>

#include "HUDPDA.h"
#include "Interface/HUD.h"
#include "Interface/Visual.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"

namespace {

// Each test draws through a font that records its calls: it becomes the HUD font for the test and
// is taken away after, so no later test draws with it.
class MultiText : public ::testing::Test {
protected:
    void SetUp() override { g_HUDFont = &font; }
    void TearDown() override { g_HUDFont = nullptr; }
    cFakeRender render;
    cFakeFont font{10, 20};
    cHUDMultiText text;
};

TEST_F(MultiText, SplitsAtBreaksKeepingEmptyLines)
{
    // Two breaks in a row give an empty middle line, so three lines in all.
    text.SetText("ab\n\ncd");
    ASSERT_EQ(text.lines.size(), 3u);
    EXPECT_EQ(text.lines[1].text, "");
    text.color = 0xFFFFFFFF;
    text.x = 5, text.y = 10, text.scale = 0.5f;
    text.SetText("ab\n\ncd\n");
    text.Draw();
    // Line height 10: the first line one height down, then 1.2 heights apart; empty lines draw nothing.
    ASSERT_EQ(font.texts.size(), 2u);
    EXPECT_EQ(font.texts[0].text, "ab");
    EXPECT_EQ(font.texts[0].y, 20);
    EXPECT_EQ(font.texts[1].text, "cd");
    EXPECT_EQ(font.texts[1].y, 44);
    EXPECT_EQ(font.texts[1].x, 5);

    // Null text leaves no lines, so the next Draw records nothing.
    text.SetText(nullptr);
    EXPECT_TRUE(text.lines.empty());
    font.texts.clear();
    text.Draw();
    EXPECT_TRUE(font.texts.empty());
}

TEST_F(MultiText, AlignsEachLineInTheWidth)
{
    // "A" is 50 × 0.35 = 17.5 wide in a 100-wide box from x 200. Centred gives 200 + (100 − 17.5)
    // / 2 = 241.25 and right-aligned gives 200 + 100 − 17.5 = 282.5. With both flags the line is
    // centred.
    cFakeFont wide{50, 20}; // "A" is 50 wide, 17.5 at scale 0.35
    g_HUDFont = &wide;
    text.x = 200, text.width = 100, text.scale = 0.35f;
    const struct {
        uint32_t flags;
        float x;
    } cases[] = {{0, 200.0f}, {TEXT_CENTRED, 241.25f}, {TEXT_RIGHT, 282.5f}, {TEXT_CENTRED | TEXT_RIGHT, 241.25f}};
    for (const auto& c : cases) {
        text.textFlags = c.flags;
        text.SetText("A\n");
        ASSERT_EQ(text.lines.size(), 2u);
        EXPECT_FLOAT_EQ(text.lines[0].x, c.x) << c.flags;
    }
}

TEST(PDAStats, SumsLevelAndCampaignInOrder)
{
    tPilotCounters c;
    for (int i = 0; i < 6; ++i) {
        c.level[i] = i + 1;
        c.total[i] = 10 * (i + 1);
    }
    // Each counter shows level plus campaign: 1 + 10 = 11, 2 + 20 = 22, and so on. The pairs are
    // split by empty lines.
    EXPECT_EQ(cHUDPDA::StatsText(c), "Primary fires: 11\nPrimary hits: 22\n\nSecondary fires: 33\nSecondary Hits: 44\n\n"
                                     "Ships destroyed: 55\nSubsystems destroyed: 66");
    c.level[0] = 0x7FFFFFFF; // long campaigns: no overflowing sum
    EXPECT_LT(cHUDPDA::StatsText(c).size(), 260u);
}

// Each test gets a fresh HUD and one animated visual in the keeper, whose index the window uses.
// TearDown destroys the HUD and resets g_pdaIndex, so the next test starts with no window.
class PDAWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitHUD();
        ASSERT_NE(g_activeHUD, nullptr);
        g_HUDFont = &font;
        anim = new cVisualAnim;
        visualIndex = g_visualKeeper->AddVisualPtr(anim);
        pda.counters = &counters;
    }
    void TearDown() override
    {
        DestroyHUD();
        g_HUDFont = nullptr;
        g_pdaIndex = -1;
    }
    cFakeRender render;
    cFakeFont font{10, 20};
    cVisualAnim* anim = nullptr;
    int visualIndex = -1;
    tPilotCounters counters;
    cHUDPDA pda;
};

TEST_F(PDAWindow, ScriptLayoutThenFirstUpdateAddsTitleAndText)
{
    const int index = cHUDPDA::HUDAddPDA(visualIndex, 100, 50, 300, 200, 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(g_activeHUD->GetItem(index), g_pdaItem);
    EXPECT_TRUE(g_pdaItem->flags & QT_FLG_BOXED);
    cHUDPDA::HUDPDAProps(10, 5, 20, 30, 250, 150);
    g_activeHUD->Update(0.0f);
    // The second Update adds nothing, so the count stays at the window plus its title and text.
    g_activeHUD->Update(0.0f); // the setup runs once
    cHUDMultiText* stats = g_pdaItem->statsText;
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->parent, g_pdaItem);
    // Text place = window place + the props' text offset: 100 + 20 = 120 and 50 + 30 = 80. Its
    // width is the props' fifth value.
    EXPECT_FLOAT_EQ(stats->x, 120.0f);
    EXPECT_FLOAT_EQ(stats->y, 80.0f);
    EXPECT_FLOAT_EQ(stats->width, 250.0f);
    EXPECT_EQ(g_activeHUD->ItemCount(), index + 3);

    // Closed: the text hides with its parent's visual.
    counters.level[0] = 3;
    stats->SetText("x");
    font.texts.clear();
    stats->Draw();
    EXPECT_TRUE(font.texts.empty());
}

// Each toggle turns the window back from what it is doing, and each opening fills in the counters
// of that moment.
TEST_F(PDAWindow, EachToggleTurnsTheWindowBackAndEachOpeningHasFreshCounters)
{
    anim->SetAnimFlags(VISUAL_FANIM_BLENDIN | VISUAL_FANIM_BLENDOUT);
    anim->blendTime = 0.25f;
    // The blend time is 0.25 s, so 0.1 s after opening the window is still fading in.
    cHUDPDA::HUDAddPDA(visualIndex, 0, 0, 300, 200, 0);
    g_activeHUD->Update(0.0f);
    cHUDMultiText* stats = g_pdaItem->statsText;
    ASSERT_NE(stats, nullptr);

    counters.level[0] = 3;
    pda.Toggle();
    // Six counter lines and two empty separators make eight lines.
    ASSERT_EQ(stats->lines.size(), 8u);
    EXPECT_EQ(stats->lines[0].text, "Primary fires: 3");
    EXPECT_EQ(stats->lines[7].text, "Subsystems destroyed: 0");
    g_activeHUD->Update(0.1f);
    EXPECT_FALSE(anim->IsShown());

    pda.Toggle();
    EXPECT_TRUE(anim->IsHiding()) << "closes during its fade-in";
    g_activeHUD->Update(0.05f);
    counters.total[0] = 3, counters.level[0] = 2;
    pda.Toggle();
    EXPECT_FALSE(anim->IsHiding()) << "opens during its fade-out";
    // Reopening refills the text: level 2 + campaign 3 = 5.
    EXPECT_EQ(stats->lines[0].text, "Primary fires: 5");
    // Ten steps of 0.05 s come to 0.5 s, past the 0.25 s fade.
    for (int i = 0; i < 10; ++i)
        g_activeHUD->Update(0.05f);
    EXPECT_TRUE(anim->IsShown());

    pda.Toggle();
    EXPECT_TRUE(anim->IsHiding());
    for (int i = 0; i < 10; ++i)
        g_activeHUD->Update(0.05f);
    EXPECT_TRUE(anim->IsHidden());
}

TEST_F(PDAWindow, BadCallsCreateNothingAndLoseNothing)
{
    {
        cLogCapture log;
        // A negative visual index is refused with a logged error, and no item is made.
        EXPECT_EQ(cHUDPDA::HUDAddPDA(-1, 0, 0, 1, 1, 0), -1);
        EXPECT_NE(log.FileText().find("Errors creating PDA !"), std::string::npos);
    }
    EXPECT_EQ(g_pdaItem, nullptr);
    // With no window, these calls must simply return.
    cHUDPDA::HUDPDAProps(1, 2, 3, 4, 5, 6); // nothing to lay out
    pda.Toggle();                          // no window yet

    // A visual index past the keeper's list: a window that can never open.
    const int index = cHUDPDA::HUDAddPDA(visualIndex + 5, 0, 0, 1, 1, 0);
    ASSERT_GE(index, 0);
    g_activeHUD->Update(0.0f);
    pda.Toggle();
    // The window exists but its visual is missing, so toggling fills in no counters.
    EXPECT_TRUE(g_pdaItem->statsText->lines.empty());

    // The window goes with its HUD; the script functions must not reach it afterwards.
    DestroyHUD();
    EXPECT_EQ(g_pdaItem, nullptr);
    cHUDPDA::HUDPDAProps(1, 2, 3, 4, 5, 6);
    pda.Toggle();
}

// A level whose HUD has no status window: the key reaches no item that sits at the old index.
TEST_F(PDAWindow, TheKeyTogglesNoOtherItemOnceTheWindowIsGone)
{
    const int index = cHUDPDA::HUDAddPDA(visualIndex, 0, 0, 300, 200, 0);
    ASSERT_GE(index, 0);
    DestroyHUD();
    EXPECT_EQ(g_pdaIndex, -1);
    // The new HUD is filled with items until one sits at or past the old window's index. Each item
    // uses an already shown visual, so a stray toggle would start hiding it.
    InitHUD();
    auto* shown = new cVisualAnim;
    shown->state = 3;
    const int visual = g_visualKeeper->AddVisualPtr(shown);
    int other = -1;
    while (other < index)
        ASSERT_GE(other = cHUDBase::HUDAddItem(visual, 0, 0, 10, 10, 0), 0);
    pda.Toggle();
    EXPECT_TRUE(shown->IsShown());
}

// The script notes the index from each call, so the journal shows a good index and then the
// refusal.
const char kHUDScript[] = R"(
void MakePDA() {
  NoteInt(HUDAddPDA(0, 100.0, 50.0, 300.0, 200.0, 0));
  HUDPDAProps(10.0, 5.0, 20.0, 30.0, 250.0, 150.0);
  NoteInt(HUDAddPDA(-1, 0.0, 0.0, 1.0, 1.0, 0));
}
)";

class PDAScript : public ScriptRunTest {
protected:
    void SetUp() override
    {
        // The status window's script functions are exported before the base fixture's setup. A
        // visual is added at index 0 so the script's first HUDAddPDA has one to use.
        HUDPDAExport();
        ScriptRunTest::SetUp();
        InitHUD();
        g_visualKeeper->AddVisualPtr(new cVisualAnim);
    }
    void TearDown() override
    {
        DestroyHUD();
        g_pdaIndex = -1;
        ScriptRunTest::TearDown();
    }
};

TEST_F(PDAScript, AHUDScriptMakesAndLaysOutTheWindow)
{
    ASSERT_TRUE(Build({{"hud.prs", kHUDScript}}));
    Run("MakePDA");
    ASSERT_NE(g_pdaItem, nullptr);
    EXPECT_EQ(NativeJournal(), std::to_string(g_pdaIndex) + "\n-1\n");
    // These come from the props' fifth and second arguments and the add call's x.
    EXPECT_EQ(g_pdaItem->textW, 250.0f);
    EXPECT_EQ(g_pdaItem->titleY, 5.0f);
    EXPECT_EQ(g_pdaItem->x, 100.0f);
}

}  // namespace
