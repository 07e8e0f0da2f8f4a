// A HUD built by a level's HUD script: visuals, quads, items linked to the player's data and a
// message, drawn through the recording renderer; bad indices; every HUD native after the HUDs
// have ended (this suite runs under memcheck); the reload that runs the script again.
#include "ScriptRunFixture.h"

#include "Engine/ExportTables.h"
#include "Interface/HUD.h"
#include "Interface/HUDText.h"
#include "Render/RenderSettings.h"
#include "Script/Runtime/Scripter.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"
#include "World/Location.h"

#include <limits>

namespace {

// BuildHUD registers itself by name with SetHUDFnc so a reload can run it again, makes the frame
// item the message item, and returns the gauge's index. BadIndices passes indices that are
// negative, 99, or an item linked to itself; EveryNative calls every HUD native once.
const char kHUDScript[] = R"(
int BuildHUD()
{
    int v;
    int frame;
    int gauge;
    SetHUDFnc("BuildHUD");
    v = HUDAddVisual(VISUAL_TIP_ANIM);
    HUDAddQuadToVisual(VQUAD_TIP_QUAD, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0);
    frame = HUDAddItem(v, 10.0, 300.0, 200.0, 60.0, 0);
    SetHUDMsgID(frame);
    gauge = HUDAddStatic(100.0, 10.0, 20.0, 20.0, 0.0, 0.0, 1.0, 1.0, QT_POS_GAUGE + QT_POS_LEFTTP + QT_FLG_GAUGELR);
    LinkHUDItem(gauge, HUD_ELEM_VALUE, HLK_PAR_SPEED);
    LinkHUDItem(gauge, HUD_ELEM_MAXVAL, HLK_PAR_MXSPEED);
    HUDAddMessage("Welcome aboard");
    return gauge;
}

// A text that keeps its own colour, and the ammunition of the weapon the primary type picks.
int AddTexts()
{
    int ammo;
    HUDAddText(10.0, 10.0, "Own colour", 1.0, QT_FLG_IGNORECOL);
    ammo = HUDAddText(10.0, 40.0, "Ammo ", 1.0, QT_FLG_USEASIDX);
    LinkHUDItem(ammo, HUD_ELEM_VALUE, HLK_PAR_AMMO);
    LinkHUDItem(ammo, HUD_ELEM_MAXVAL, HLK_PAR_PRITYPE);
    return ammo;
}

void BadIndices()
{
    int i;
    i = HUDAddStatic(4.0, 4.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0);
    NoteInt(HUDAddItem(-1, 0.0, 0.0, 1.0, 1.0, 0));
    NoteInt(HUDAddVisual(7));
    NoteInt(SetAsSubitemTo(i, i));
    NoteInt(SetAsSubitemTo(99, i));
    NoteInt(SetAsSubitemTo(i, -1));
    LinkHUDItem(99, HUD_ELEM_VALUE, HLK_PAR_SPEED);
    HUDSetParam1(-1, 1.0);
    HUDSetParam2(99, 1, 2, 3, 4);
    HUDSetParam3(99, 1.0);
    HUDAnimFlags(99, 1);
    HUDAnimParam(-1, 1, 1.0, 1.0, 1.0);
    HUDItemSound(99, 0, "none.wav");
    HUDSetDim(99, 1.0, 1.0);
    HUDVisAnimFlags(99, 1);
    HUDVisAnimParam(-1, 1, 1.0, 1.0, 1.0);
    HUDVisParam3(99, 1.0);
    SetItemAsSlot(-1);
    SetHUDMsgID(99);
    NoteInt(GetHUDAnim("none"));
    NoteInt(HUDAddItem(99, 0.0, 0.0, 1.0, 1.0, 0));
}

void EveryNative()
{
    NoteInt(BuildHUD());
    BadIndices();
    SetHUDColor(255);
    SetHUDShader("none");
    SetHUDSound(0, "none.wav");
    HUDSetQuadParam(1.0, 1, 1.0);
    HUDSetMultiPar(0, 1.0);
    NoteInt(HUDAddText(0.0, 0.0, "t", 1.0, 0));
    NoteInt(HUDAddSplashText(0.0, 0.0, "t", 1.0, 0, 0));
    NoteInt(HUDAddColMessage("t", 0));
    NoteInt(HUDBigMessage("t", 1));
    HUDPostMessage("t", "none.wav", 0, 0.0, 0, 0);
    NoteInt(AddHUDAnim("a", "b", "c"));
    NoteInt(CreateNewHUD());
}
)";

class HUDScriptTest : public ScriptRunTest {
protected:
    // ExportStatics runs before the base setup and the build; then the fonts and flags are set,
    // the interface data is swapped for the fixture's own record, the script is compiled and
    // InitHUD makes the HUD.
    void SetUp() override
    {
        ExportStatics();
        ScriptRunTest::SetUp();
        g_boldFont = &font;
        rdrawhud = 1;
        m_msgBoxXDim = 1000;
        // The old pointer is restored in TearDown, so the global never outlives the fixture's
        // data.
        saved = g_interfaceData;
        g_interfaceData = &data;
        ASSERT_TRUE(Build({{"main.prs", kHUDScript}}));
        InitHUD();
    }
    void TearDown() override
    {
        // TearDown undoes SetUp in reverse; clearing the first character empties the stored HUD
        // function name.
        DestroyHUD();
        g_HUDFncName[0] = 0;
        g_boldFont = nullptr;
        g_HUDFont = nullptr;
        g_interfaceData = saved;
        ScriptRunTest::TearDown();
    }

    cFakeRender render;
    cFakeFont font{10, 16};
    // Zero-initialised, so every value a HUD item is linked to starts at 0.
    _tInterfaceData data = {};
    _tInterfaceData* saved = nullptr;
};

TEST_F(HUDScriptTest, AHUDBuiltByItsScriptDrawsThePlayersData)
{
    const int gauge = Run("BuildHUD");
    ASSERT_GE(gauge, 0);
    EXPECT_STREQ(g_HUDFncName, "BuildHUD");
    // Speed 50 of a maximum 100 should fill half the gauge.
    data.speed = 50.0f;
    data.maxSpeed = 100.0f;
    g_activeHUD->Update(0.1f);  // the message line shows its frame
    g_activeHUD->Update(0.1f);
    g_activeHUD->Draw();

    // The frame's quad over its box, then the gauge filled to half its width.
    ASSERT_EQ(render.triangles.size(), 4u);
    // Bounding box of triangles t and t + 1 as {left, top, right, bottom}.
    auto box = [&](size_t t) {
        float l = 1e9f, r = -1e9f, top = 1e9f, b = -1e9f;
        for (size_t k = t; k < t + 2; ++k)
            for (const tPoint2& p : render.triangles[k].points) {
                l = std::min(l, p.x), r = std::max(r, p.x);
                top = std::min(top, p.y), b = std::max(b, p.y);
            }
        return std::vector<float>{l, top, r, b};
    };
    // The frame item at (10, 300) sized 200 by 60 spans to 210 and 360.
    EXPECT_EQ(box(0), (std::vector<float>{10, 300, 210, 360}));
    // The gauge is 50 units wide, half its full 100, matching the speed.
    EXPECT_EQ(box(2), (std::vector<float>{20, 20, 70, 30}));
    EXPECT_EQ(render.triangles[2].colour, g_activeHUD->color);
    ASSERT_EQ(font.texts.size(), 1u);
    EXPECT_EQ(font.texts[0].text, "Welcome aboard");
    EXPECT_EQ(font.texts[0].y, 15);
    EXPECT_EQ(font.texts[0].x, 25);
}

TEST_F(HUDScriptTest, TextsKeepTheirOwnColourAndPickAValueInsideThePlayersData)
{
    // The HUD's colour is set before the script runs; the cast fits the native's int parameter.
    cHUDBase::SetHUDColor(int(0x8000FF00u)); // what the HUD gives the texts that take its colour
    ASSERT_GE(Run("AddTexts"), 0);
    for (int i = 0; i < 7; ++i)
        data.ammo[i] = float(100 + i);
    // Sets the index the ammunition text uses, clears the recorded texts and returns what one draw
    // records.
    auto drawn = [&](float type) {
        data.primaryType = type;
        font.texts.clear();
        g_activeHUD->Draw();
        return font.texts;
    };
    // Type 2 picks data.ammo[2], which is 102, shown after the "Ammo " label.
    std::vector<cFakeFont::tText> texts = drawn(2.0f);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Own colour");
    EXPECT_EQ(texts[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(texts[1].text, "Ammo 102");
    EXPECT_EQ(texts[1].colour, 0x8000FF00u);

    // The index counts fields from the first ammunition value; it never leaves the record.
    data.mission = 0;
    // 6.9 truncates to 6; 9 is past the seven ammunition values but still inside the record, and
    // shows 0; 10 and up, negatives, NaN and infinity leave the record and show the label alone.
    const struct {
        float type;
        const char* shown;
    } cases[] = {{6.0f, "Ammo 106"}, {6.9f, "Ammo 106"}, {9.0f, "Ammo 0"}, {10.0f, "Ammo "}, {5e8f, "Ammo "},
                 {-1.0f, "Ammo "}, {std::numeric_limits<float>::quiet_NaN(), "Ammo "},
                 {std::numeric_limits<float>::infinity(), "Ammo "}};
    for (const auto& c : cases) {
        texts = drawn(c.type);
        ASSERT_EQ(texts.size(), 2u) << c.type;
        EXPECT_EQ(texts[1].text, c.shown) << c.type;
    }
}

TEST_F(HUDScriptTest, BadIndicesDoNothingAndAnswerMinusOne)
{
    cLogCapture log;
    Run("BadIndices");
    // Six calls answer -1; the last HUDAddItem, with visual index 99, still makes item 1, since
    // the static took item 0.
    EXPECT_EQ(NativeJournal(), "-1\n-1\n-1\n-1\n-1\n-1\n1\n");
    // A visual index past the keeper still makes an item: updated, never drawn.
    cHUDItem* blind = g_activeHUD->GetItem(1);
    ASSERT_NE(blind, nullptr);
    EXPECT_EQ(blind->visual, nullptr);
    // SetHUDMsgID keeps 99 although no such item exists.
    EXPECT_EQ(g_activeHUD->msgItem, 99);
    g_activeHUD->Update(0.1f);
    g_activeHUD->Draw();
    // Only the static's quad is drawn; the item with no visual adds no triangles.
    EXPECT_EQ(render.triangles.size(), 2u);
    const std::string text = log.FileText();
    EXPECT_NE(text.find("[SYSTEM]: Errors creating a HUD item !\n"), std::string::npos);
    EXPECT_NE(text.find("[SYSTEM]: Unable to create visual with type: 7\n"), std::string::npos);
}

TEST_F(HUDScriptTest, EveryNativeIsSafeOnceTheHUDsHaveEnded)
{
    Run("BuildHUD");
    DestroyHUD();
    cLogCapture log;
    Run("EveryNative");
    std::string minusOnes;
    // Thirteen -1 lines: BuildHUD's result, the seven in BadIndices, and five from the texts,
    // messages and AddHUDAnim; CreateNewHUD gives the final 0.
    for (int i = 0; i < 13; ++i)
        minusOnes += "-1\n";
    EXPECT_EQ(NativeJournal(), minusOnes + "0\n");
    EXPECT_NE(log.FileText().find("[SYSTEM]: No active HUD found !\n"), std::string::npos);
    EXPECT_EQ(g_activeHUD, nullptr);
    // A fresh HUD so TearDown's DestroyHUD has one to end.
    InitHUD();
}

TEST_F(HUDScriptTest, ReloadRunsTheHUDScriptAgainAndKeepsTheGameItems)
{
    // ReloadHUD runs the HUD script through the global machine, so it points at this test's
    // machine until the reload is done.
    RunningMachine() = vm;
    cVMachine* savedVM = g_scriptVM;
    g_scriptVM = vm;
    // Static so the captureless hook can count its calls.
    static int gameItems;
    gameItems = 0;
    g_HUDHooks.addGameItems = [] {
        ++gameItems;
        AddItemToAll(new cHUDItem);
    };
    const int gauge = Run("BuildHUD");
    // The flag is set before the reload and read after it to show the HUD's flags carry over.
    g_activeHUD->flags |= 1;
    ReloadHUD();
    g_HUDHooks.addGameItems = nullptr;
    g_scriptVM = savedVM;
    EXPECT_EQ(gameItems, 1);
    ASSERT_NE(g_activeHUD, nullptr);
    EXPECT_EQ(g_activeHUD->flags, 1u);
    ASSERT_NE(g_activeHUD->GetItem(gauge), nullptr);
    // The rerun script links the gauge to the fixture's speed field again.
    EXPECT_EQ(g_activeHUD->GetItem(gauge)->valuePtr, &data.speed);
    EXPECT_EQ(g_activeHUD->ItemCount(), 4); // frame, gauge, message line, the game's item
}

} // namespace
