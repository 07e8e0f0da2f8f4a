// The HUD set: items and their links, common items across HUDs, message lines, delayed voiced
// messages, slots that show animations, and what survives the end of the HUDs.
#include "Core/FileManager.h"
#include "Core/PriorityQueue.h"
#include "Engine/Services.h"
#include "Interface/HUD.h"
#include "Interface/HUDText.h"
#include "Render/RenderSettings.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundNatives.h"
#include "Support/DataTree.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"
#include "Support/WaveBuilder.h"
#include "World/EventHooks.h"
#include "World/Location.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// An item that counts its deletions.
class cCountedItem : public cHUDItem {
public:
    ~cCountedItem() override { ++deleted; }
    static inline int deleted = 0;
};

class HUDTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_boldFont = &font;
        g_gameTime = 0.0f;
        g_HUDMsgDelayOffset = 0.0f;
        g_HUDMsgLastSoundLen = 0.0f;
        g_HUDMsgLastDelay = -99999.0f;
        m_msgBoxXDim = 1000;
        rdrawhud = 1;
        InitHUD();
        ASSERT_NE(g_activeHUD, nullptr);
    }
    void TearDown() override
    {
        DestroyHUD();
        g_boldFont = nullptr;
        g_HUDFont = nullptr;
        if (g_HUDShaderList)
            g_HUDShaderList->clear();
        rdrawhud = savedDrawHUD;
    }
    cHUDBase* hud() { return g_activeHUD; }
    cHUDItem* Item(int i) { return g_activeHUD->GetItem(i); }
    // An item with its own single-quad visual, added like HUDAddStatic does.
    int Static(uint32_t flags = 0, float x = 0)
    {
        return cHUDBase::HUDAddStatic(10, 10, x, 0, 0, 0, 1, 1, int(flags));
    }

    cFakeFont font{10, 16};
    cFakeRender render;
    int savedDrawHUD = rdrawhud;
};

TEST_F(HUDTest, SixMessagesFillFiveLinesAndExpiryMovesThemUp)
{
    const float step = 16 * 0.35f;
    const int first = cHUDBase::HUDAddMessage("m0");
    hud()->Update(1.0f);
    int idx[6] = {first};
    for (int i = 1; i < 6; ++i)
        idx[i] = cHUDBase::HUDAddMessage(("m" + std::to_string(i)).c_str());
    hud()->Update(0.01f);
    for (int line = 0; line < 5; ++line) {
        EXPECT_EQ(g_HUDMsgLines[line], idx[line]);
        EXPECT_FLOAT_EQ(Item(idx[line])->y, 15 + line * step);
    }
    // The sixth has no line: it stays at the top until its life ends.
    EXPECT_EQ(Item(idx[5])->y, 0.0f);
    EXPECT_EQ(Item(idx[5])->lifetime, 15.0f - 0.01f);

    hud()->Update(13.9f);
    hud()->Update(0.5f); // line 0 has 0.09 s left
    EXPECT_EQ(Item(idx[0]), nullptr);
    for (int line = 0; line < 4; ++line) {
        EXPECT_EQ(g_HUDMsgLines[line], idx[line + 1]);
        EXPECT_FLOAT_EQ(Item(idx[line + 1])->y, 15 + line * step);
    }
    EXPECT_EQ(g_HUDMsgLines[4], -1);
    // A new message takes the free line.
    const int next = cHUDBase::HUDAddMessage("m6");
    EXPECT_EQ(g_HUDMsgLines[4], next);
}

TEST_F(HUDTest, WrappedMessageTakesALinePerRowAndOnlyItsLastIsColoured)
{
    m_msgBoxXDim = 20; // four letters are 14 px at the message scale
    const int last = cHUDBase::HUDAddColMessage("aaaa bbbb cccc", int(0xFFFF0000));
    ASSERT_GE(last, 0);
    EXPECT_EQ(g_HUDMsgLines[3], -1);
    std::vector<std::string> texts;
    for (int line = 0; line < 3; ++line) {
        auto* text = dynamic_cast<cHUDText*>(Item(g_HUDMsgLines[line]));
        ASSERT_NE(text, nullptr);
        texts.push_back(text->text);
        EXPECT_EQ(text->flags & (QT_FLG_TEMPORARY | QT_FLG_MSGLINE | QT_FLG_COMMON),
                  QT_FLG_TEMPORARY | QT_FLG_MSGLINE | QT_FLG_COMMON);
        EXPECT_EQ(text->color, line == 2 ? 0xFFFF0000u : hud()->color);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"aaaa ", "bbbb ", "cccc"}));
    EXPECT_EQ(g_HUDMsgLines[2], last);

    // An empty text still takes a line for the full 15 s.
    const int empty = cHUDBase::HUDAddMessage("");
    EXPECT_EQ(g_HUDMsgLines[3], empty);
    EXPECT_EQ(Item(empty)->lifetime, 15.0f);
}

TEST_F(HUDTest, MessageLinesDrawOnlyWhileTheMessageFrameIsShown)
{
    cVisualAnim* frameVisual = new cVisualAnim;
    const int v = g_visualKeeper->AddVisualPtr(frameVisual);
    const int frame = cHUDBase::HUDAddItem(v, 0, 0, 100, 50, 0);
    cHUDBase::SetHUDMsgID(frame);
    cHUDBase::HUDAddMessage("hello");
    hud()->Draw();
    EXPECT_TRUE(font.texts.empty());
    hud()->Update(0.1f); // a visible line starts the frame's show
    EXPECT_EQ(frameVisual->state, 2);
    hud()->Draw();
    EXPECT_TRUE(font.texts.empty());
    hud()->Update(0.1f);
    ASSERT_TRUE(frameVisual->IsShown());
    hud()->Draw();
    ASSERT_EQ(font.texts.size(), 1u);
    EXPECT_EQ(font.texts[0].text, "hello");
    // With the last line gone the frame hides.
    hud()->Update(15.0f);
    EXPECT_TRUE(frameVisual->IsHiding());
}

TEST_F(HUDTest, DelayedMessagesWaitForTheVoiceBeforeThem)
{
    // Without a sound manager the bookkeeping still runs: no sound, no length.
    cHUDBase::HUDPostMessage("first", "voice.wav", 0, 0.0f, 0, -1);
    cHUDBase::HUDPostMessage("second", nullptr, 0, 1.0f, 0, -1);
    ASSERT_EQ(g_HUDMsgQueue->Count(), 2);
    EXPECT_EQ(g_HUDMsgQueue->First()->sound, -1);
    EXPECT_EQ(g_HUDMsgQueue->First()->color, hud()->color);

    // Nothing is queued for an empty text or a negative (or no number) delay.
    cHUDBase::HUDPostMessage("", nullptr, 0, 1.0f, 0, -1);
    cHUDBase::HUDPostMessage(nullptr, nullptr, 0, 1.0f, 0, -1);
    cHUDBase::HUDPostMessage("late", nullptr, 0, -0.5f, 0, -1);
    cHUDBase::HUDPostMessage("late", nullptr, 0, std::nanf(""), 0, -1);
    EXPECT_EQ(g_HUDMsgQueue->Count(), 2);

    // One message a frame, once the clock is past its time.
    g_gameTime = 0.5f;
    hud()->Update(0.5f);
    EXPECT_EQ(g_HUDMsgQueue->Count(), 1);
    EXPECT_NE(g_HUDMsgLines[0], -1);
    hud()->Update(0.5f);
    EXPECT_EQ(g_HUDMsgLines[1], -1);
    g_gameTime = 1.5f;
    hud()->Update(0.5f);
    EXPECT_EQ(g_HUDMsgQueue->Count(), 0);
    ASSERT_NE(g_HUDMsgLines[1], -1);
    EXPECT_EQ(dynamic_cast<cHUDText*>(Item(g_HUDMsgLines[1]))->text, "second");
}

TEST_F(HUDTest, ASecondHUDHoldsTheCommonItemsAtTheirIndices)
{
    hud()->color = 0xFF112233;
    const int common = cHUDBase::HUDAddText(0, 0, "all", 1, int(QT_FLG_COMMON));
    const int own = Static();
    const int frame = cHUDBase::HUDAddText(0, 0, "frame", 1, int(QT_FLG_COMMON));
    cHUDBase::SetHUDMsgID(frame);
    cHUDBase* first = hud();

    cHUDBase* second = CreateNewHUD();
    ASSERT_EQ(g_activeHUD, second);
    EXPECT_EQ(second->hudID, 1);
    EXPECT_EQ(second->color, 0xFF112233u);
    ASSERT_EQ(second->ItemCount(), 3);
    EXPECT_EQ(second->GetItem(common), first->GetItem(common));
    EXPECT_EQ(second->GetItem(own), nullptr);
    EXPECT_EQ(second->GetItem(frame), first->GetItem(frame));
    EXPECT_EQ(second->msgItem, frame);

    // An item of the second HUD takes its free entry; a common one goes where all are free.
    const int mine = Static();
    EXPECT_EQ(mine, own);
    EXPECT_NE(first->GetItem(own), second->GetItem(mine));
    const int shared = cHUDBase::HUDAddText(0, 0, "new", 1, int(QT_FLG_COMMON));
    EXPECT_EQ(shared, 3);
    EXPECT_EQ(first->GetItem(3), second->GetItem(3));

    SetActiveHUD(0);
    EXPECT_EQ(g_activeHUD, first);
    SetActiveHUD(2);
    EXPECT_EQ(g_activeHUD, first);
}

TEST_F(HUDTest, AHiddenHUDDrawsOnlyForcedItems)
{
    Static(0, 100);
    Static(QT_FLG_FORCEDRAW, 200);
    const int invisible = Static(QT_FLG_FORCEDRAW, 300);
    Item(invisible)->flags |= QT_FLG_INVISIBLE;
    hud()->Draw();
    EXPECT_EQ(render.triangles.size(), 4u);
    render.triangles.clear();
    hud()->flags |= 1;
    hud()->Draw();
    ASSERT_EQ(render.triangles.size(), 2u);
    EXPECT_FLOAT_EQ(render.triangles[0].points[0].x, 190.0f); // sizes are half-extents
    render.triangles.clear();
    rdrawhud = 0;
    hud()->Draw();
    EXPECT_TRUE(render.triangles.empty());
}

TEST_F(HUDTest, ItemsSelectTheirShaderAndTakeTheLastHUDShader)
{
    const int plain = Static();
    cHUDBase::SetHUDShader("no such shader"); // unknown: shader 0
    const int shaded = Static();
    Item(plain)->shaderID = 7;
    EXPECT_EQ(Item(shaded)->shaderID, 0);
    render.shader2D = 3;
    hud()->Draw();
    // Each switch flushes what was batched under the shader before it.
    EXPECT_EQ(render.flushes, (std::vector<int>{3, 7}));
    ASSERT_EQ(render.triangles.size(), 4u);
    EXPECT_EQ(render.triangles[0].shader, 7);
    EXPECT_EQ(render.triangles[2].shader, 0);
}

TEST_F(HUDTest, LinksNameFieldsOfTheInterfaceData)
{
    _tInterfaceData data = {};
    _tInterfaceData* saved = g_interfaceData;
    g_interfaceData = &data;
    const struct {
        int id;
        const void* field;
    } cases[] = {
        {HLK_PAR_ENGINE, &data},           {HLK_PAR_MXENGINE, &data.maxEngine},
        {HLK_PAR_ENERGY, &data.energy},    {HLK_PAR_MXENERGY, &data.maxEnergy},
        {HLK_PAR_SPEED, &data.speed},      {HLK_PAR_MXSPEED, &data.maxSpeed},
        {HLK_PAR_MNSPEED, &data.minSpeed}, {HLK_PAR_ABSPEED, &data.abSpeed},
        {HLK_PAR_SLENT, &data.selected},   {HLK_PAR_HULL, &data.hull},
        {HLK_PAR_MXHULL, &data.maxHull},   {HLK_PAR_PRITYPE, &data.primaryType},
        {HLK_PAR_SECTYPE, &data.secondaryType}, {HLK_PAR_PRIMARY, &data.primary},
        {HLK_PAR_SECONDARY, &data.secondary},   {HLK_PAR_AMMO, &data.ammo[0]},
        {HLK_PAR_TRGHULL, &data.targetHull},    {HLK_PAR_MXTRGHULL, &data.targetMaxHull},
        {HLK_PAR_MSENT, &data.mission},         {0, nullptr},
        {20, nullptr},                          {-1, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetParameter(c.id), c.field) << c.id;

    // A value alone reaches the visual as it is; with a maximum the base item hands nothing over.
    const int i = Static(QT_POS_GAUGE);
    ASSERT_NE(dynamic_cast<cHUDGauge*>(Item(i)), nullptr);
    ASSERT_EQ(dynamic_cast<cHUDColorGauge*>(Item(i)), nullptr);
    cHUDItem plain;
    plain.visual = Item(i)->visual;
    auto* quad = static_cast<cVisualGaugeBase*>(plain.visual->quad);
    data.speed = 0.25f;
    plain.Link(HUD_ELEM_VALUE, HLK_PAR_SPEED);
    plain.Draw();
    EXPECT_EQ(quad->value, 0.25f);
    plain.Link(HUD_ELEM_MAXVAL, HLK_PAR_MXSPEED);
    data.speed = 0.5f;
    plain.Draw();
    EXPECT_EQ(quad->value, 0.25f);
    // Ids 0 and 20 unlink; another "which" changes nothing.
    plain.Link(HUD_ELEM_MAXVAL, 20);
    plain.Link(3, 0);
    EXPECT_EQ(plain.maxPtr, nullptr);
    EXPECT_EQ(plain.valuePtr, &data.speed);
    plain.Link(HUD_ELEM_VALUE, 0);
    EXPECT_EQ(plain.valuePtr, nullptr);
    plain.visual = nullptr;
    g_interfaceData = saved;
}

TEST_F(HUDTest, DeletingAParentOrAChildLeavesNoStalePointer)
{
    auto* parent = new cHUDItem;
    auto* child = new cHUDItem;
    auto* other = new cHUDItem;
    EXPECT_EQ(parent->AddSubItem(nullptr), -1);
    EXPECT_EQ(parent->AddSubItem(child), 0);
    EXPECT_EQ(parent->AddSubItem(other), 1);
    EXPECT_EQ(parent->AddSubItem(child), 2); // appended again
    parent->RemSubItem(child);
    EXPECT_EQ(parent->subItems, (std::vector<cHUDItem*>{nullptr, other, child}));
    EXPECT_EQ(child->parent, nullptr);
    child->parent = parent;
    delete child; // every entry goes, not just the first
    EXPECT_EQ(parent->subItems, (std::vector<cHUDItem*>{nullptr, other, nullptr}));

    // Moving an item to a new parent takes it out of the old one.
    auto* second = new cHUDItem;
    second->AddSubItem(other);
    EXPECT_EQ(parent->subItems[1], nullptr);
    EXPECT_EQ(other->parent, second);
    delete second;
    EXPECT_EQ(other->parent, nullptr);
    delete other;
    delete parent;
}

TEST_F(HUDTest, TemporaryItemsAreDeletedOnceWhenTheirLifeEnds)
{
    CreateNewHUD();
    cCountedItem::deleted = 0;
    // Own to the second HUD, and common to both.
    auto* own = new cCountedItem;
    own->flags = QT_FLG_TEMPORARY;
    const int ownIndex = hud()->AddItem(own, 0, -1);
    auto* common = new cCountedItem;
    common->flags = QT_FLG_TEMPORARY;
    common->lifetime = 1.0f;
    const int commonIndex = AddItemToAll(common);
    hud()->Update(0.5f); // a lifetime of 0 is gone at the first update
    EXPECT_EQ(cCountedItem::deleted, 1);
    EXPECT_EQ(hud()->GetItem(ownIndex), nullptr);
    SetActiveHUD(0);
    hud()->Update(0.6f);
    EXPECT_EQ(cCountedItem::deleted, 2);
    EXPECT_EQ((*g_HUDList)[0]->GetItem(commonIndex), nullptr);
    EXPECT_EQ((*g_HUDList)[1]->GetItem(commonIndex), nullptr);

    // The HUDs' end deletes every item once, a common one included.
    auto* kept = new cCountedItem;
    AddItemToAll(kept);
    auto* second = new cCountedItem;
    (*g_HUDList)[1]->AddItem(second, 0, -1);
    DestroyHUD();
    EXPECT_EQ(cCountedItem::deleted, 4);
}

TEST_F(HUDTest, SlotsShowAnAnimationUntilItsStagesRunThrough)
{
    cShaderManager* savedManager = g_shaderManager;
    cShaderManager shaders;
    g_shaderManager = &shaders;
    auto* shader = new cShader;
    shader->stageCount = 1;
    shader->stages[0] = new cStage;
    const int id = shaders.AddShader(shader, "blink");

    const int slot = Static();
    cHUDBase::SetItemAsSlot(slot);
    cHUDBase::SetItemAsSlot(99);
    EXPECT_TRUE(Item(slot)->flags & QT_FLG_INVISIBLE);
    EXPECT_EQ(cHUDBase::AddHUDAnim("", "blink", nullptr), -1);
    EXPECT_EQ(cHUDBase::AddHUDAnim("hit", nullptr, nullptr), -1);
    const int anim = cHUDBase::AddHUDAnim("hit", "blink", "missing.wav");
    EXPECT_EQ(cHUDBase::GetHUDAnim("hit"), anim);
    EXPECT_EQ(cHUDBase::GetHUDAnim("HIT"), -1);
    EXPECT_EQ(cHUDBase::AddHUDAnim("odd", "unknown", nullptr), 1);
    EXPECT_EQ((*g_HUDAnimList)[1]->shaderID, 0);

    cHUDBase::PlayHUDAnim(anim, 0);
    EXPECT_FALSE(Item(slot)->flags & QT_FLG_INVISIBLE);
    EXPECT_EQ(Item(slot)->shaderID, id);
    EXPECT_FALSE(shader->stages[0]->flags & STAGE_FINISHED);
    hud()->Update(0.1f);
    EXPECT_FALSE(Item(slot)->flags & QT_FLG_INVISIBLE);
    shader->stages[0]->flags |= STAGE_FINISHED;
    hud()->Update(0.1f);
    EXPECT_TRUE(Item(slot)->flags & QT_FLG_INVISIBLE);
    EXPECT_EQ((*g_HUDSlotList)[0]->anim, -1);

    // A slot whose item goes takes no animation any more.
    RemItemFromAll(Item(slot));
    EXPECT_TRUE(g_HUDSlotList->empty());
    cHUDBase::PlayHUDAnim(anim, 0);
    cHUDBase::PlayHUDAnim(5, 0);
    g_shaderManager = savedManager;
}

TEST_F(HUDTest, TheEndOfTheHUDsClearsWhatPointedIntoThem)
{
    cHUDBase::HUDAddVisual(VISUAL_TIP_MULTI);
    cHUDBase::AddQuadToVisual(VQUAD_TIP_QUAD, 1, 1, 0, 0, 1, 1, 0);
    ASSERT_NE(g_HUDRefVisual, nullptr);
    ASSERT_NE(g_lastQuad, nullptr);
    static int destroyed;
    destroyed = 0;
    g_HUDHooks.destroyed = [] { ++destroyed; };
    cHUDBase::HUDPostMessage("queued", nullptr, 0, 10.0f, 0, -1);
    DestroyHUD();
    g_HUDHooks.destroyed = nullptr;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(g_HUDRefVisual, nullptr);
    EXPECT_EQ(g_lastQuad, nullptr);
    EXPECT_EQ(g_visualKeeper, nullptr);
    EXPECT_EQ(g_HUDMsgQueue, nullptr);
    EXPECT_EQ(g_activeHUD, nullptr);
    // Every function is safe now.
    EXPECT_EQ(cHUDBase::HUDAddMessage("x"), -1);
    EXPECT_EQ(cHUDBase::HUDAddVisual(0), -1);
    cHUDBase::AddQuadToVisual(0, 1, 1, 0, 0, 1, 1, 0);
    cHUDBase::HUDPostMessage("x", nullptr, 0, 0, 0, -1);
    cHUDBase::PlayHUDAnim(0, 0);
    ReloadHUD(); // nothing to reload
    EXPECT_EQ(g_activeHUD, nullptr);
    InitHUD(); // for TearDown
}

TEST_F(HUDTest, TheHUDFunctionNameKeepsItsFirst99Characters)
{
    cHUDBase::SetHUDFnc("BuildHUD");
    cHUDBase::SetHUDFnc("");
    cHUDBase::SetHUDFnc(nullptr);
    EXPECT_STREQ(g_HUDFncName, "BuildHUD");
    const std::string longName(300, 'f');
    cHUDBase::SetHUDFnc(longName.c_str());
    EXPECT_EQ(std::string(g_HUDFncName), longName.substr(0, 99));
    g_HUDFncName[0] = 0;
}

// Sounds on OpenAL's null output: a 4 s voice, and a short blip.
class HUDSoundTest : public HUDTest {
protected:
    void SetUp() override
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        tree.File("Data/Sounds/voice.wav", PcmWave(1, 8000, 8, Ramp(32000)));
        tree.File("Data/Sounds/blip.wav", PcmWave(1, 8000, 8, Ramp(400)));
        files.reset(new cFileManager(".zip", ".get"));
        ASSERT_EQ(files->AddDir(tree.Path("Data").c_str()), 1);
        g_fileManager = files.get();
        useSound = 1;
        InitSound(nullptr);
        if (!g_soundManager)
            GTEST_SKIP() << "no audio device";
        HUDTest::SetUp();
    }
    void TearDown() override
    {
        if (g_activeHUD || g_HUDList)
            HUDTest::TearDown();
        DoneSound();
        g_fileManager = nullptr;
    }
    int Owners(int index) { return g_soundManager->GetSound(index) ? g_soundManager->GetSound(index)->owners : 0; }

    cDataTree tree{"hudsound"};
    std::unique_ptr<cFileManager> files;
};

TEST_F(HUDSoundTest, VoicedMessagesAreSpacedByTheirSoundAndResetStartsOver)
{
    cHUDBase::HUDPostMessage("first", "voice.wav", 0, 0.0f, HUD_MSG_RESET, -1);
    EXPECT_FLOAT_EQ(g_HUDMsgLastSoundLen, 4.0f);
    cHUDBase::HUDPostMessage("second", nullptr, 0, 1.0f, 0, -1);
    cHUDBase::HUDPostMessage("third", nullptr, int(0xFF0000FF), 2.0f, HUD_MSG_RESET, -1);
    std::vector<std::pair<std::string, float>> due;
    while (cHUDMsg* m = g_HUDMsgQueue->Pop()) {
        due.push_back({m->text, m->dueTime});
        delete m;
    }
    // 0 + (4 - 1 + 1) + 1: after the voice and a second's pause.
    EXPECT_EQ(due, (std::vector<std::pair<std::string, float>>{{"first", 0}, {"third", 2}, {"second", 5}}));
}

TEST_F(HUDSoundTest, SoundsRespectTheHiddenHUDAndAreReleasedByOwner)
{
    cHUDBase::SetSound(HUD_SOUND_BIGMESSAGE, "blip.wav");
    cHUDBase::SetSound(7, "blip.wav");
    const int blip = g_HUDSounds[HUD_SOUND_BIGMESSAGE];
    ASSERT_GE(blip, 0);
    hud()->flags |= 1;
    cHUDBase::HUDBigMessage("quiet", 0);
    EXPECT_EQ(g_soundManager->PlayingCount(), 0);
    hud()->flags = 0;
    const int big = cHUDBase::HUDBigMessage("loud", 1);
    EXPECT_EQ(g_soundManager->PlayingCount(), 1);
    EXPECT_EQ(Item(big)->lifetime, 5.0f);
    EXPECT_EQ(dynamic_cast<cHUDText*>(Item(big))->color, 0xFFFFFFFFu);
    EXPECT_NE(g_HUDMsgLines[0], -1);
    g_soundManager->StopAllSounds();

    // Activation sounds: only when the show starts, and not while the HUD is hidden.
    auto* visual = new cVisualAnim;
    const int v = g_visualKeeper->AddVisualPtr(visual);
    const int i = cHUDBase::HUDAddItem(v, 0, 0, 10, 10, 0);
    cHUDBase::HUDItemSound(i, HUD_ITMSOUND_ACTIVATE, "blip.wav");
    cHUDBase::HUDItemSound(i, HUD_ITMSOUND_DEACTIVATE, "blip.wav");
    cHUDBase::HUDItemSound(i, 2, "blip.wav");
    EXPECT_EQ(Owners(blip), 3);
    hud()->flags |= 1;
    Item(i)->Activate();
    EXPECT_EQ(visual->state, 1);
    EXPECT_EQ(g_soundManager->PlayingCount(), 0);
    hud()->flags = 0;
    Item(i)->Activate(); // still showing: no new start, no sound
    EXPECT_EQ(g_soundManager->PlayingCount(), 0);
    Item(i)->Deactivate(); // turns back while showing: the hide starts
    EXPECT_EQ(visual->IsHiding(), 1);
    EXPECT_EQ(g_soundManager->PlayingCount(), 1);
    Item(i)->Deactivate(); // already hiding
    EXPECT_EQ(g_soundManager->PlayingCount(), 1);
    g_soundManager->StopAllSounds();

    // The item lets go of its two owners only; the HUD's sound stays.
    RemItemFromAll(Item(i));
    EXPECT_EQ(Owners(blip), 1);
    ASSERT_NE(g_soundManager->GetSound(blip), nullptr);
    DestroyHUD();
    EXPECT_EQ(g_soundManager->GetSound(blip), nullptr);
}

// What a cut-scene camera does to the HUD through the world's event hooks: hide it, chain its two
// caption lines, end them at once; a line waiting on one that is gone waits on nothing.
TEST_F(HUDTest, TheCameraHidesTheHUDAndChainsAndEndsItsCaptions)
{
    const tWorldEventHooks saved = g_eventHooks;
    InitWorldEvents();
    EXPECT_EQ(g_eventHooks.hudHidden(), 0);
    g_eventHooks.setHUDHidden(1);
    EXPECT_EQ(cHUDBase::ActiveHidden(), 1);
    g_eventHooks.setHUDHidden(0);
    EXPECT_EQ(g_eventHooks.hudHidden(), 0);

    const int first = g_eventHooks.splashText(10, 10, "AB", 1, 0, -1);
    const int second = g_eventHooks.splashText(10, 30, "CD", 1, 0, -1);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    auto* a = dynamic_cast<cHUDSplashText*>(Item(first));
    auto* b = dynamic_cast<cHUDSplashText*>(Item(second));
    ASSERT_TRUE(a && b);
    g_eventHooks.linkSplash(second, first);
    g_eventHooks.linkSplash(second, 999); // no such item: the link stays
    EXPECT_EQ(b->follows, a);
    g_eventHooks.endSplash(first);
    EXPECT_EQ(a->typed, a->length);
    hud()->Update(0.1f);
    EXPECT_EQ(Item(first), nullptr) << "ended at once";
    EXPECT_EQ(b->follows, nullptr);
    hud()->Update(0.1f);
    EXPECT_GE(b->typed, -1);

    DestroyHUD();
    EXPECT_EQ(g_eventHooks.hudHidden(), -1) << "no HUD";
    g_eventHooks.setHUDHidden(1);
    g_eventHooks.endSplash(0);
    InitHUD(); // for TearDown
    g_eventHooks = saved;
}

} // namespace
