// The HUDs a level builds: the game's items in each, and what a HUD reload keeps.
#include "GameScriptFixture.h"
#include "PersonsHand.h"
#include "ShippedPlay.h"
#include "World/EventHooks.h"

TEST_F(GameScriptTest, ALevelLoadsWithThePlayerAtTheSpawnAndTheGameItemsInEveryHUD)
{
    Start({{"Tiny.prs", "tiny.scr\n"}, {"tiny.scr", kTinyLevel}});
    EXPECT_EQ(cMainApp::GetPlayerID(), -1) << "no player before a load";
    // The level's own Spawn stands in for the location's, which makes the HUDs.
    InitHUD();
    StoreMapName("Tiny");
    app.state = STATE_LOAD;
    app.Step();
    EXPECT_EQ(app.state, STATE_GAME);
    ASSERT_NE(g_player, nullptr) << log.FileText();
    EXPECT_GE(cMainApp::GetPlayerID(), 0);
    EXPECT_EQ(iGlVar1, cMainApp::GetPlayerID()) << "the player exists when the location is built";
    tVector3 at = g_player->GetPos();
    EXPECT_FLOAT_EQ(at.x, 10.0f);
    EXPECT_FLOAT_EQ(at.y, 20.0f);
    EXPECT_FLOAT_EQ(at.z, 30.0f);
    EXPECT_EQ(app.inputHoldOff, 3);
    ASSERT_NE(g_HUDList, nullptr);
    ASSERT_EQ(g_HUDList->size(), 2u);
    for (cHUDBase* hud : *g_HUDList) {
        int items = 0;
        for (int i = 0; i < hud->ItemCount(); ++i)
            items += hud->GetItem(i) ? 1 : 0;
        EXPECT_EQ(items, 4);
    }
    EXPECT_NE(g_hudTimer, nullptr);
    EXPECT_NE(log.FileText().find("Unable to load menu scripts !"), std::string::npos) << "no menu in this data";

    // The player record is drawn in the modes up to 5, never in those above.
    int saved = cthirdperson;
    cObjRecord* record = g_classManager->GetObject(g_player->GetObjIdx());
    for (int mode : {5, 7}) {
        cthirdperson = mode;
        size_t lines = render.lines3D.size();
        app.RenderFrame();
        EXPECT_EQ((record->flags & OBJF_NOT_DRAWN) != 0, mode > 5) << mode;
        EXPECT_EQ(render.lines3D.size() > lines, mode != 5) << "the dust, mode " << mode;
    }
    cthirdperson = saved;

    // The HUD is drawn unless the player is gone, Escape's menu shows or the level hides it.
    cFakeFont font{10, 16};
    cFont* savedFont = g_HUDFont;
    g_HUDFont = &font;
    cHUDTimer::StartHUDTimer(60.0f, TIMER_DOWN, 1);
    for (int bits : {0, int(GAME_PLAYERGONE), int(GAME_ESCMENU), int(GAME_LEVELFLAG)}) {
        g_gameFlags = bits;
        size_t texts = font.texts.size();
        app.RenderFrame();
        EXPECT_EQ(font.texts.size() > texts, bits == 0) << bits;
    }
    g_gameFlags = 0;
    g_HUDFont = savedFont;
}

TEST_F(ShippedDogfight, AHUDReloadKeepsTheClockTheStatusWindowAndTheCall)
{
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.input.ready);
    cScriptedInput& input = seat.input;
    auto frame = [&](std::vector<int> down) {
        input.Hold(down);
        app.UpdateInput();
        app.Update(0.02f);
        app.RenderFrame();
    };
    LoadLevel("Dogfight");
    auto* pilot = dynamic_cast<cObjPlayer*>(g_player);
    ASSERT_NE(pilot, nullptr) << log.FileText();
    for (int i = 0; i < 5; ++i)
        frame({});
    pilot->SetPos(-120.0f, -30.0f, 90.0f);
    for (int i = 0; i < 150 && !DockyardCall(pilot); ++i)
        frame({});
    ASSERT_TRUE(DockyardCall(pilot));
    frame({0x19});  // P
    frame({});
    ASSERT_NE(g_pdaItem, nullptr);
    ASSERT_NE(g_pdaItem->statsText, nullptr);
    ASSERT_FALSE(g_pdaItem->statsText->lines.empty());
    const std::string counters = g_pdaItem->statsText->lines[0].text;
    ASSERT_NE(g_hudTimer, nullptr);
    ASSERT_EQ(g_hudTimer->timerMode, TIMER_DOWN);
    g_hudTimer->timerTime = 2.0f;
    const int event = g_hudTimer->trigger.event;

    ReloadHUD();
    ASSERT_NE(g_hudTimer, nullptr);
    EXPECT_EQ(g_hudTimer->timerMode, TIMER_DOWN) << "the clock is not switched off";
    EXPECT_FLOAT_EQ(g_hudTimer->timerTime, 2.0f);
    EXPECT_EQ(g_hudTimer->trigger.event, event);
    ASSERT_NE(g_hudTimer->trigger.targetName, nullptr);
    frame({});
    ASSERT_NE(g_pdaItem, nullptr);
    ASSERT_NE(g_pdaItem->statsText, nullptr);
    ASSERT_FALSE(g_pdaItem->statsText->lines.empty()) << "the window comes back with its text";
    EXPECT_EQ(g_pdaItem->statsText->lines[0].text, counters);
    EXPECT_FALSE(g_pdaItem->visual->IsHiding());
    EXPECT_NE(dynamic_cast<cVisualAnim*>(g_pdaItem->visual)->state, 0) << "and open";
    ASSERT_TRUE(DockyardCall(pilot));
    int call = -1;
    for (const tSignalMsg& m : pilot->signalSlots)
        if (m.last >= 0)
            call = m.last;
    auto* callText = dynamic_cast<cHUDText*>(g_activeHUD->GetItem(call));
    ASSERT_NE(callText, nullptr);
    EXPECT_EQ(callText->text.find("Dockyard control"), 0u);

    // U answers: the call's text goes, the clock stays.
    frame({0x16});
    frame({});
    EXPECT_FALSE(DockyardCall(pilot));
    EXPECT_EQ(g_activeHUD->GetItem(call), nullptr);
    ASSERT_NE(g_hudTimer, nullptr);
    EXPECT_EQ(g_hudTimer->timerMode, TIMER_DOWN);
    for (int i = 0; i < 200 && std::string(g_mapName) != "MapMenu"; ++i)
        frame({});
    EXPECT_STREQ(g_mapName, "MapMenu") << "the clock still loses";
    EXPECT_EQ(m_loose, 1);
}

// The triangles of the shipped status window's panel in the frame drawn: over the window's box,
// 340 x 240 in the middle of the screen.
static int PanelTriangles(const cFakeRender& render)
{
    const float left = float(XRes) * 0.5f - 170.0f, top = float(YRes) * 0.5f - 120.0f;
    int n = 0;
    for (const cFakeRender::tTriangle& t : render.triangles) {
        float x0 = t.points[0].x, x1 = x0, y0 = t.points[0].y, y1 = y0;
        for (const tPoint2& p : t.points)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        n += std::fabs(x0 - left) < 1 && std::fabs(x1 - left - 340) < 1 && std::fabs(y0 - top) < 1 &&
             std::fabs(y1 - top - 240) < 1;
    }
    return n;
}

// The status window through the HUD's real drawing: nothing of its panel before the first P, the
// panel while open, and nothing again once P has closed it, in a dogfight of the shipped HUD.
TEST_F(ShippedDogfight, TheStatusWindowsPanelShowsOnlyWhileItIsOpen)
{
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.input.ready);
    cScriptedInput& input = seat.input;
    LoadLevel("Dogfight");
    ASSERT_NE(g_pdaItem, nullptr) << log.FileText();
    cVisual* window = g_pdaItem->visual;
    ASSERT_NE(window, nullptr);
    auto panelQuads = [&] { return PanelTriangles(render); };
    // Frames with the keys held; the panel's triangles drawn in the last of them.
    auto frames = [&](int n, std::vector<int> down = {}) {
        for (int i = 0; i < n; ++i) {
            input.Hold(i == 0 ? down : std::vector<int>{});
            app.UpdateInput();
            app.Update(0.02f);
            app.RenderFrame();
        }
        return panelQuads();
    };
    EXPECT_EQ(frames(10), 0) << "closed before the first P";
    frames(1, {0x19});
    int open = 0;
    for (int i = 0; i < 100 && !window->IsShown(); ++i)
        open = frames(1);
    ASSERT_TRUE(window->IsShown());
    EXPECT_GT(open, 0) << "open";
    EXPECT_GT(frames(10), 0);
    frames(1, {0x19});
    for (int i = 0; i < 100 && window->IsHiding(); ++i)
        frames(1);
    EXPECT_FALSE(window->IsHiding());
    EXPECT_EQ(frames(50), 0) << "closed again";
    EXPECT_FALSE(window->IsShown());
}

// P pressed 2, 3 or 4 times, each held 60 ms or tapped between two frames, with 0.05, 0.1 or 0.3 s
// between (inside the window's 0.25 s fades, or past them), in frames of 10 ms: every press turns
// the window back, so an even number leaves it closed and an odd number open, its panel drawn.
TEST_F(ShippedDogfight, EveryPPressTurnsTheStatusWindowBackAtAnyPace)
{
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.input.ready);
    LoadLevel("Dogfight");
    ASSERT_NE(g_pdaItem, nullptr) << log.FileText();
    cVisual* window = g_pdaItem->visual;
    ASSERT_NE(window, nullptr);
    auto frames = [&](float seconds, std::vector<int> down = {}) {
        for (int i = 0; i < int(seconds * 100.0f + 0.5f); ++i) {
            seat.input.Hold(down);
            app.UpdateInput();
            app.Update(0.01f);
            app.RenderFrame();
        }
    };
    frames(0.1f);
    for (bool tap : {false, true})
        for (float gap : {0.05f, 0.1f, 0.3f})
            for (int presses : {2, 3, 4}) {
                SCOPED_TRACE(std::to_string(presses) + (tap ? " taps " : " presses ") + std::to_string(gap) +
                             " s apart");
                ASSERT_TRUE(window->IsHidden());
                for (int i = 0; i < presses; ++i) {
                    if (i > 0)
                        frames(gap);
                    if (tap) {
                        seat.input.sys->keyboard->Key(0x19, true);
                        seat.input.sys->keyboard->Key(0x19, false);
                        frames(0.01f);
                    } else {
                        frames(0.06f, {0x19});
                    }
                }
                frames(1.0f);
                const bool odd = presses % 2 == 1;
                EXPECT_EQ(window->IsShown(), odd ? 1 : 0);
                EXPECT_EQ(window->IsHidden(), odd ? 0 : 1);
                EXPECT_EQ(PanelTriangles(render) > 0, odd);
                // Closed again for the next row.
                for (int k = 0; k < 2 && !window->IsHidden(); ++k) {
                    frames(0.06f, {0x19});
                    frames(1.0f);
                }
            }
}

// A big message that comes while the status window is open stands above the window, clear of its
// text, and back at its place once the window is closed. ("Raiders ahead" comes a second in.)
TEST_F(ShippedDogfight, TheBigMessageKeepsClearOfTheOpenStatusWindow)
{
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.input.ready);
    // The level's messages reach the HUD as in the game.
    struct tHooks {
        tWorldEventHooks saved = g_eventHooks;
        ~tHooks() { g_eventHooks = saved; }
    } hooks;
    InitWorldEvents();
    LoadLevel("Dogfight");
    ASSERT_NE(g_pdaItem, nullptr) << log.FileText();
    cHUDPDAItem* pda = g_pdaItem;
    g_HUDFont = &seat.font;  // the level's HUD took the menu's (here none)
    // Where "Raiders ahead" was last drawn, or -1.
    auto frames = [&](int n, std::vector<int> down = {}) {
        int y = -1;
        for (int i = 0; i < n; ++i) {
            seat.font.texts.clear();
            seat.input.Hold(i < 3 ? down : std::vector<int>{});
            app.UpdateInput();
            app.Update(0.02f);
            app.RenderFrame();
            for (const cFakeFont::tText& t : seat.font.texts)
                if (t.text == "Raiders ahead")
                    y = t.y;
        }
        return y;
    };
    frames(5);
    frames(5, {0x19});
    ASSERT_FALSE(pda->visual->IsHidden());
    const int above = frames(60);
    ASSERT_TRUE(pda->visual->IsShown());
    ASSERT_NE(above, -1) << "shown while the window is open";
    EXPECT_LE(float(above) + seat.font.height * 0.6f, pda->y) << "above the window's box";
    EXPECT_GE(above, 0);
    frames(3, {0x19});
    EXPECT_EQ(frames(30), int(float(YRes) * 0.35f)) << "at its place once the window is closed";
}

// A level with a HUD of its own after the shipped dogfight, whose HUD named its lead marker and
// target items and placed its radar and clock: twelve marks in a row, every third one hidden, a
// clock placed outside the HUD function, a pilot with guns and a raider ahead to select. What
// the HUD globals hold when it starts goes to the script globals.
const std::string kOwnHUDLevel = R"(
class Arena based cLocation {
    void Spawn()
    {
        cLocation.Spawn();
        SetNrFactions(2);
        SetFactionStatus(0, 1, FAC_ST_ENEMY);
        SetSpawn(0.0, 0.0, 0.0);
    }
}
)" + LancerPilot() + R"(
class Raider based cObjShip {
    void Spawn()
    {
        cObjShip.Spawn();
        SetModel("Meshes\Ships\raider.zdm");
        SetPosition(20.0, 10.0, 150.0);
        SetFaction(1, 1);
    }
}
void PlayerSetup()
{
)" + kBolt + R"(    SetPlayerClass("Pilot");
}
void OwnHUD()
{
    int i;
    int mark;
    SetHUDFnc("OwnHUD");
    for (i = 0; i < 12; i++) {
        if (i % 3 == 0) {
            mark = HUDAddStatic(8, 8, 20 + i * 20, 20, 0.0, 0.0, 0.1, 0.1, QT_POS_CENTERED | QT_FLG_INVISIBLE);
        } else {
            mark = HUDAddStatic(8, 8, 20 + i * 20, 20, 0.0, 0.0, 0.1, 0.1, QT_POS_CENTERED);
        }
    }
}
void LocationSetup()
{
    ScrCreateClass("Arena", 1);
    iGlVar1 = ScrCreateClass("Raider", 1);
    iGlVar2 = HUDtrgImage;
    iGlVar3 = HUDtrgLock;
    iGlVar4 = HUDtrgBase;
    iGlVar5 = HUDtrgGauge;
    fGlVar1 = HUDradSize;
    fGlVar2 = HUDradX;
    fGlVar3 = HUDradY;
    fGlVar4 = HUDtimerX;
    fGlVar5 = HUDtimerY;
    OwnHUD();
    HUDtimerX = 300.0;
    HUDtimerY = 20.0;
}
// The menu's Apply with a new screen mode chosen: the HUDs are rebuilt by OwnHUD.
void Resize()
{
    ApplyAll();
    StartHUDTimer(60.0, 2, 1);
}
)";

TEST_F(GameScriptTest, TheItemsAHUDNamedGoWithItAndARebuildKeepsTheLevelsPlaces)
{
    ASSERT_NO_FATAL_FAILURE(StartShippedCampaign(
        {{"Own.prs", "own.scr\n"}, {"own.scr", kOwnHUDLevel}, {"Tiny.prs", "tiny.scr\n"}, {"tiny.scr", kTinyLevel}}));
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.input.ready);
    cViewCamera view;
    view.viewportWidth = XRes;
    view.viewportHeight = YRes;
    view.focalLength = 300.0f;
    render.View(&view);
    struct tRestore {
        cFrameRender& r;
        int x = XRes, y = YRes;
        ~tRestore()
        {
            r.View(nullptr);
            XRes = x, YRes = y;
            g_displayServices = g_engineDisplay;
        }
    } restore{render};
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            app.Update(0.02f);
            app.RenderFrame();
        }
    };
    LoadLevel("Dogfight");
    frames(3);
    const int named[] = {HUDtrgImage, HUDtrgBase, HUDtrgGauge};
    for (int index : named)
        ASSERT_TRUE(index >= 0 && index < 12) << index << " is among the marks of the next level";
    ASSERT_GT(HUDradSize, 0.0f);
    ASSERT_GT(HUDtimerX, 0.0f);

    ChangeMap("Own");
    auto* pilot = dynamic_cast<cObjPlayer*>(g_player);
    ASSERT_NE(pilot, nullptr) << log.FileText();
    EXPECT_EQ((std::vector<int>{iGlVar2, iGlVar3, iGlVar4, iGlVar5}), (std::vector<int>{-1, -1, -1, -1}))
        << "the level starts with no item named";
    EXPECT_EQ((std::vector<float>{fGlVar1, fGlVar2, fGlVar3, fGlVar4, fGlVar5}), (std::vector<float>(5, 0.0f)))
        << "nor the radar or the clock placed";
    cObjRecord* record = g_classManager->GetObject(iGlVar1);
    auto* raider = record ? dynamic_cast<cObjShip*>(record->ResolveNative()) : nullptr;
    ASSERT_NE(raider, nullptr);

    // Each mark keeps its place and whether it shows, with the raider selected and without.
    struct tMark {
        float x, y;
        bool shown;
    };
    auto marks = [] {
        std::vector<tMark> out;
        for (int i = 0; i < 12; ++i)
            if (cHUDItem* item = g_activeHUD->GetItem(i))
                out.push_back({item->x, item->y, !(item->flags & QT_FLG_INVISIBLE)});
        return out;
    };
    const std::vector<tMark> made = marks();
    ASSERT_EQ(made.size(), 12u);
    auto expectMade = [&](const char* when) {
        std::vector<tMark> now = marks();
        ASSERT_EQ(now.size(), made.size()) << when;
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(now[i].shown, made[i].shown) << "mark " << i << ", " << when;
            EXPECT_EQ(now[i].x, made[i].x) << "mark " << i << ", " << when;
            EXPECT_EQ(now[i].y, made[i].y) << "mark " << i << ", " << when;
        }
    };
    pilot->SetTarget(raider);
    frames(5);
    ASSERT_EQ(pilot->GetTargetEntity(), raider);
    expectMade("the raider selected");
    pilot->SetTarget(nullptr);
    frames(5);
    expectMade("nothing selected");

    // The Apply button rebuilds the HUDs through the level's HUD function: the marks come back as
    // they were made, and the clock stays where the level put it.
    // The device's new mode is wider.
    g_displayServices = {[](int, int) { XRes += 160; }, nullptr, &ReloadHUD};
    ASSERT_EQ(g_scriptVM->Execute("Resize"), 1) << log.FileText();
    ASSERT_NE(g_hudTimer, nullptr);
    pilot->SetTarget(raider);
    frames(2);
    expectMade("after the rebuild");
    EXPECT_EQ(g_hudTimer->x, 300.0f);
    EXPECT_EQ(g_hudTimer->y, 20.0f);

    // A level that names no HUD function rebuilds its HUDs without the last level's.
    ChangeMap("Tiny");
    EXPECT_STREQ(g_HUDFncName, "");
}

namespace {

// Keeps, for each frame, the 3D lines its flushes sent: each with the frame it was drawn in, the world
// matrices it was drawn and sent under, and whether the mission object's glow was drawn before it
// in that frame (the glow's triangles under the object's own matrix, in the glow's shader).
class cLineFlushRender : public cFrameRender {
public:
    struct tSent {
        cFakeRender::tLine3D line;
        int frame;
        tMatrix4 sentUnder;
        bool afterGlow;
    };
    int StartFrame() override
    {
        ++frame;
        sent.clear();
        glowed = false;
        return cFrameRender::StartFrame();
    }
    int DrawLine3D(const tVector3& p0, const tVector3& p1, uint32_t colour0, uint32_t colour1) override
    {
        cFrameRender::DrawLine3D(p0, p1, colour0, colour1);
        queued.push_back({lines3D.back(), frame, {}, glowed});
        return 1;
    }
    void FlushLines3D() override
    {
        cFrameRender::FlushLines3D();
        for (tSent& q : queued)
            sent.push_back({q.line, q.frame, worldMatrix, q.afterGlow});
        queued.clear();
    }
    int DrawTriangle(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                     const tVector3& p2, const tPoint2& uv2, uint32_t colour) override
    {
        cFrameRender::DrawTriangle(p0, uv0, p1, uv1, p2, uv2, colour);
        glowed = glowed || (glowOwner && selected == glowShader &&
                            std::memcmp(&worldMatrix, &glowOwner->m_world, sizeof(tMatrix4)) == 0);
        return 1;
    }
    // The lines of this frame's flushes, as drawn.
    std::vector<cFakeRender::tLine3D> Sent() const
    {
        std::vector<cFakeRender::tLine3D> out;
        for (const tSent& s : sent)
            out.push_back(s.line);
        return out;
    }
    int frame = 0;
    std::vector<tSent> queued, sent;
    const cBaseEntity* glowOwner = nullptr;
    int glowShader = -1;
    bool glowed = false;
};

// The camera's view as the world matrix of what is drawn in its own space: the focal plane's x right,
// y up and depth taken to the world (rows right, up, direction, eye).
tMatrix4 ViewOf(const cCamera& c)
{
    tMatrix4 m{};
    const tVector3* rows[3] = {&c.right, &c.up, &c.direction};
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r]->x;
        m.m[r][1] = rows[r]->y;
        m.m[r][2] = rows[r]->z;
    }
    m.m[3][0] = c.eye.x;
    m.m[3][1] = c.eye.y;
    m.m[3][2] = c.eye.z;
    m.m[3][3] = 1.0f;
    return m;
}

class ShippedMarks : public ShippedPlay, public testing::WithParamInterface<const char*> {};

}  // namespace

// The target's marks agree in every frame drawn: the lead marker lies where the selected target
// leads in that frame, in its colour, and is drawn only while the target leads in front; the
// frame's lines go out in the frame they were drawn for, drawn and sent under that frame's view of
// the camera. Also in the frame right after H picks another target (pressed every third of a
// second, in frames of 1/30 s). In the Escort the Halcyon is the mission object, with a glow drawn
// as a level sets one: its magenta frame or arrow is drawn while it lies in view, and the target's
// frame drawn after the glow is under the view again.
TEST_P(ShippedMarks, TheTargetsMarksAreDrawnWhereTheTargetIsInTheSameFrame)
{
    const std::string level = GetParam();
    cLineFlushRender lines;
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.input.ready);
    tPersonsScreen screen(lines);
    Begin(level.c_str(), 5u);
    cHUDItem* marker = g_activeHUD ? g_activeHUD->GetItem(HUDtrgImage) : nullptr;
    ASSERT_NE(marker, nullptr) << log.FileText();
    const tPicture picture = PictureOf(*marker);
    cBaseEntity* mission = level == "Escort" ? g_location->GetShip("Halcyon") : nullptr;
    ASSERT_EQ(mission != nullptr, level == "Escort");
    if (mission) {
        cHUDSelection::SetMisGlow(30.0f, int(0xFFFF00FFu), "Glow");
        g_selFlags = HUD_SELECTION_DRAWFX;
        lines.glowOwner = mission;
        // A name the shader list lacks draws in the first shader.
        lines.glowShader = std::max(g_shaderManager ? g_shaderManager->GetShaderID("Glow") : -1, 0);
    }
    const int missionID = mission ? mission->m_objectID : -1;
    cBaseEntity* before = nullptr;
    int drawn = 0, picked = 0, pickedInView = 0, framed = 0, missionInView = 0, glowFrames = 0, afterGlow = 0;
    for (int frame = 0; frame < 450; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        seat.input.Hold(frame % 10 == 0 ? std::vector<int>{cPersonsHand::kH} : std::vector<int>{});
        Frame(1.0f / 30.0f);
        cBaseEntity* t = WordToPtr<cBaseEntity>(g_interfaceData->selected);
        const bool changed = t && before && t != before;
        const char* note = changed ? "just picked" : "";
        before = t;
        picked += changed;
        const tMatrix4 view = ViewOf(screen.view);
        for (const auto& l : lines.sent)
            if (l.line.p0.z == screen.view.focalLength) {
                EXPECT_EQ(l.frame, lines.frame) << "a frame's line sent a frame late " << note;
                EXPECT_EQ(std::memcmp(&l.line.world, &view, sizeof(tMatrix4)), 0)
                    << "drawn under the camera's view " << note << (l.afterGlow ? ", after the glow" : "");
                EXPECT_EQ(std::memcmp(&l.sentUnder, &view, sizeof(tMatrix4)), 0)
                    << "sent under the camera's view " << note << (l.afterGlow ? ", after the glow" : "");
                ++framed;
                afterGlow += l.afterGlow;
            }
        glowFrames += lines.glowed;
        const tDrawnFrame missionFrame = DrawnFrame(lines.Sent(), screen.view, true);
        const tDrawnArrow missionArrow = DrawnArrow(lines.triangles, true);
        if (!mission) {
            EXPECT_FALSE(missionFrame.seen || missionArrow.drawn) << "no mission object, no magenta marks";
        } else if (EntityByID(missionID) == mission && !(mission->m_flags & ENTF_DYING)) {
            const tVector3 d = Vec3Sub(mission->m_pos, screen.view.eye);
            const tPoint2 at = ProjectOffset(screen.view, mission->m_pos);
            if (Vec3Dot(screen.view.direction, d) >= 0.3f &&
                InWindow(g_screenCenterX + at.x, g_screenCenterY - at.y)) {
                EXPECT_TRUE(missionFrame.seen || missionArrow.drawn) << "the Halcyon in view, unmarked";
                ++missionInView;
            }
        }
        const tDrawnMark m = DrawnMark(lines, picture);
        tPoint2 lead;
        if (!WorldLead(screen.view, lead)) {
            EXPECT_FALSE(m.drawn) << "no lead in front, no marker";
            continue;
        }
        EXPECT_TRUE(m.drawn) << note;
        if (!m.drawn)
            continue;
        EXPECT_NEAR(m.x, lead.x, 0.5f) << note;
        EXPECT_NEAR(m.y, lead.y, 0.5f) << note;
        EXPECT_EQ(m.colour, FactionColor(t));
        ++drawn;
        pickedInView += changed;
    }
    std::printf("%s: %d frames with the marker, %d frame lines, %d targets picked (%d in view); the mission object "
                "in view in %d frames, its glow drawn in %d, %d frame lines after it\n",
                level.c_str(), drawn, framed, picked, pickedInView, missionInView, glowFrames, afterGlow);
    EXPECT_GT(drawn, 100);
    EXPECT_GT(framed, 400);
    EXPECT_GE(pickedInView, 3) << picked << " targets picked";
    if (mission) {
        EXPECT_GT(missionInView, 100);
        EXPECT_GT(glowFrames, 100);
        EXPECT_GT(afterGlow, 400) << "the target's frame drawn after the glow";
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedMarks, testing::Values("Dogfight", "Escort"),
                         [](const auto& info) { return std::string(info.param); });
