// The game menu and its elements against the recording renderer, a grid font and a mouse whose
// state the test writes.
#include "Core/FileManager.h"
#include "Engine/Services.h"
#include "Input/Input.h"
#include "Interface/InterfaceFX.h"
#include "Interface/Menu.h"
#include "Interface/MenuText.h"
#include "Render/RenderSettings.h"
#include "Script/Runtime/ScriptHost.h"
#include "Script/ScriptTypes.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundNatives.h"
#include "Support/DataTree.h"
#include "Support/FakeInput.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"
#include "Support/WaveBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_posted;

void Post(const char* text)
{
    g_posted.push_back(text);
}

// A grid font that also records the lines of text boxes.
class cLineFont : public cFakeFont {
public:
    cLineFont() : cFakeFont(8, 10) {}
    float DrawStringLn(int x, int y, const char* text, int count, float, uint32_t colour, float) override
    {
        texts.push_back({x, y, std::string(text, size_t(count)), colour});
        return float(x);
    }
};

// A show and hide animation that takes a set number of frames, with a journal of its calls.
class cStepVisual : public cVisual {
public:
    cStepVisual(std::string name, std::vector<std::string>& journal, int frames = 2)
        : name(std::move(name)), journal(journal), frames(frames)
    {
    }
    int Show() override
    {
        journal.push_back("show " + name);
        state = SHOWING, left = frames;
        return 1;
    }
    int Hide() override
    {
        journal.push_back("hide " + name);
        state = HIDING, left = frames;
        return 1;
    }
    void Update(float) override
    {
        if ((state == SHOWING || state == HIDING) && --left <= 0)
            state = state == SHOWING ? SHOWN : HIDDEN;
    }
    int IsShown() override { return state == SHOWN; }
    int IsHiding() override { return state == HIDING; }

    enum { HIDDEN, SHOWING, SHOWN, HIDING };
    int state = HIDDEN, left = 0;
    std::string name;
    std::vector<std::string>& journal;
    int frames;
};

// Sound files named "Sounds\\<name>.wav" and the sound manager on the null output, while it lives.
class cSoundRig {
public:
    explicit cSoundRig(const std::vector<std::string>& names) : tree("menusound"), files(".zip", ".get")
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        for (const std::string& name : names)
            tree.File("Data/Sounds/" + name + ".wav", PcmWave(1, 8000, 8, Ramp(16000)));
        if (files.AddDir(tree.Path("Data").c_str()) != 1)
            return;
        g_fileManager = &files;
        useSound = 1;
        InitSound(nullptr);
    }
    ~cSoundRig()
    {
        DoneSound();
        useSound = savedUse;
        g_fileManager = nullptr;
    }

private:
    cDataTree tree;
    cFileManager files;
    int savedUse = useSound;
};

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        XRes = 640, YRes = 480;
        savedHooks = g_menuHooks;
        g_menuHooks.postCommand = &Post;
        g_posted.clear();
        g_input = new cInput;
        g_gameMenu = new cMenuBase;
        g_gameMenu->font = &font;
        menu = g_gameMenu;
    }
    void TearDown() override
    {
        DestroyGameMenu();
        delete g_input;
        g_input = nullptr;
        g_menuHooks = savedHooks;
        XRes = xres, YRes = yres;
    }

    // A page whose elements are live at once.
    int ShownPage(int id = 0)
    {
        auto* v = new cStepVisual("p" + std::to_string(id), journal, 0);
        const int page = cMenuBase::CreateMenuPage(nullptr, id, menu->visuals.AddVisualPtr(v), 0, 0, 640, 480);
        v->state = cStepVisual::SHOWN;
        return page;
    }
    // A visual that draws nothing; elements with a visual record where they were drawn.
    int PlainVisual() { return cMenuBase::MenuAddVisual(VISUAL_TIP_MULTI); }
    // A slider with a knob 20 wide, its track from 110 to 270 on the screen, on the current page.
    cMenuSlider* VolumeSlider()
    {
        cMenuBase::MenuAddVisual(VISUAL_TIP_MULTI); // the knob
        cMenuBase::AddQuadToVisual(VQUAD_TIP_QUAD, 1, 1, 0, 0, 1, 1, 0);
        cMenuBase::CreateMenuSlider("Volume", 3, -1, 1, 100, 50, 200, 20);
        cMenuBase::SetParams1(1, 1, 20);  // scales and the knob's width
        cMenuBase::SetParams1(10, 10, 0); // the track's ends in the box
        return static_cast<cMenuSlider*>(menu->SearchItem(3));
    }
    // One menu frame with the mouse at (x, y), its first button down or up.
    void Frame(float x, float y, bool down)
    {
        HandRead(g_input, int32_t(x), int32_t(y), down);
        menu->Update(0.1f);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame(0, 0, false);
    }
    void OpenOn(int pageId)
    {
        menu->OpenTo(pageId);
    }
    // Rows or lines the font was asked to draw, in order.
    std::vector<std::string> Drawn()
    {
        std::vector<std::string> out;
        for (const auto& t : font.texts)
            out.push_back(t.text);
        return out;
    }

    int xres = XRes, yres = YRes;
    tMenuHooks savedHooks;
    cFakeRender render;
    cLineFont font;
    cMenuBase* menu = nullptr;
    std::vector<std::string> journal;
};

std::vector<int> Stack(const cMenuBase* m)
{
    return m->pageStack;
}

TEST_F(MenuTest, ActivatingSwapsPagesOnlyOnceTheShownOneHasHidden)
{
    auto* va = new cStepVisual("A", journal), *vb = new cStepVisual("B", journal);
    const int a = cMenuBase::CreateMenuPage("A", 0, menu->visuals.AddVisualPtr(va), 0, 0, 640, 480);
    cMenuBase::SetCallback(MENU_CBACK_ACTIVATE, "OnA()");
    const int b = cMenuBase::CreateMenuPage("B", 7, menu->visuals.AddVisualPtr(vb), 0, 0, 640, 480);
    cMenuBase::SetCallback(MENU_CBACK_ACTIVATE, "OnB()");
    cMenuBase::SetMenuFlag(MENU_FLAG_NODEBRIEF);
    cMenuBase::OpenMenu();
    EXPECT_EQ(Stack(menu), (std::vector<int>{a}));
    EXPECT_EQ(menu->flags, uint32_t(MENU_FLAG_OPEN)); // the no-debrief bit is used once
    for (int i = 0; i < 3; ++i)
        Frame(0, 0, false);
    ASSERT_TRUE(va->IsShown());

    cMenuBase::ActivateElement(7);
    EXPECT_EQ(Stack(menu), (std::vector<int>{b, a})); // the shown page stays on top while it hides
    Frame(0, 0, false);
    EXPECT_EQ(Stack(menu), (std::vector<int>{b, a}));
    EXPECT_EQ(journal.back(), "hide A");
    Frame(0, 0, false); // the hide ends in this frame's page update
    Frame(0, 0, false);
    EXPECT_EQ(Stack(menu), (std::vector<int>{a, b}));
    EXPECT_EQ(journal, (std::vector<std::string>{"show A", "hide A", "show B"}));
    EXPECT_EQ(g_posted, (std::vector<std::string>{"OnA()", "OnB()"}));

    // Closing the top page: once hidden it leaves, and the page below is activated again.
    cMenuBase::CloseCurrent();
    for (int i = 0; i < 3; ++i)
        Frame(0, 0, false);
    EXPECT_EQ(Stack(menu), (std::vector<int>{a}));
    EXPECT_EQ(g_posted.back(), "OnA()");
    EXPECT_EQ(journal.back(), "show A");

    // A page on the stack that is not hiding moves to the top without callbacks.
    menu->pageStack = {a, b};
    const size_t calls = journal.size();
    menu->InternActivatePage(a);
    EXPECT_EQ(Stack(menu), (std::vector<int>{b, a}));
    EXPECT_EQ(journal.size(), calls);
}

TEST_F(MenuTest, PagesWithoutAnAnimationSwapAtTheNextUpdate)
{
    const int a = cMenuBase::CreateMenuPage(nullptr, 0, -1, 0, 0, 640, 480);
    const int b = cMenuBase::CreateMenuPage(nullptr, 1, -1, 0, 0, 640, 480);
    OpenOn(0);
    cMenuBase::ActivateElement(1);
    cMenuBase::ActivateElement(99); // no such page
    Frame(0, 0, false);
    EXPECT_EQ(Stack(menu), (std::vector<int>{a, b}));
}

TEST_F(MenuTest, OpeningWithAndWithoutAStack)
{
    cInterfaceFX fx;
    g_interfaceFX = &fx;
    ShownPage(0);
    const int ingame = ShownPage(MENU_INGAME_PAGE);
    const int debrief = ShownPage(MENU_DEBRIEF_PAGE);

    // In the game: the in-game page at once, a running fade finished, no new one.
    fx.FadeOut(2.0f, 0, 0xFF0000FFu, 1.0f);
    menu->OpenTo(MENU_INGAME_PAGE);
    EXPECT_EQ(Stack(menu), (std::vector<int>{ingame}));
    EXPECT_EQ(fx.fxFlags, uint32_t(IFX_OVERLAY));
    EXPECT_TRUE(menu->IsOpen());

    // After a level: the debriefing over the saved stack, fading in from black.
    menu->pageStack = {0};
    menu->SaveMenu();
    cMenuBase::CloseMenu();
    EXPECT_FALSE(menu->IsOpen());
    menu->Open();
    EXPECT_EQ(fx.fxFlags, uint32_t(IFX_FADING | IFX_FADEIN | IFX_OVERLAY));
    EXPECT_EQ(fx.color, 0xFF000000u);
    EXPECT_EQ(Stack(menu), (std::vector<int>{debrief, 0}));
    Frame(0, 0, false);
    Frame(0, 0, false);
    EXPECT_EQ(Stack(menu), (std::vector<int>{0, debrief}));
    g_interfaceFX = nullptr;
}

TEST_F(MenuTest, CursorStaysOnTheScreenWithTheWholeCursorVisual)
{
    ShownPage(0);
    cMenuBase::MenuAddVisual(VISUAL_TIP_SINGLE);
    cMenuBase::AddQuadToVisual(VQUAD_TIP_TPLF, 32, 24, 0, 0, 1, 1, 0);
    const int saved = mouseID;
    mouseID = 1;
    OpenOn(0);
    struct tCase {
        int x, y;
        float wantX, wantY;
    };
    const tCase cases[] = {{5, 6, 5, 6}, {639, 479, 608, 456}, {610, 0, 608, 0}};
    for (const tCase& c : cases) {
        Frame(float(c.x), float(c.y), false);
        EXPECT_EQ(menu->cursorX, c.wantX) << c.x;
        EXPECT_EQ(menu->cursorY, c.wantY) << c.y;
    }
    mouseID = saved;
}

// A click is a press and a let-go on one element, read through the input object from a mouse: each gesture
// on a button, a check box, a list row and a slider, the cursor on the element or off every one.
TEST_F(MenuTest, AnElementActsOnlyOnAClickMadeOnIt)
{
    cFakeInpDevice* mouse = AddFakeMouse(g_input);
    ShownPage(0);
    cMenuBase::CreateMenuButton("Go", 1, PlainVisual(), -1, 100, 100, 80, 20);
    cMenuBase::SetCommand("Go()");
    cMenuBase::CreateMenuCheck("Tick", 5, -1, -1, 300, 100, 16, 16);
    cMenuBase::SetCommand("Tick()");
    cMenuBase::CreateMenuList("Rows", 4, -1, 0, 100, 300, 200, 40);
    cMenuBase::SetParams1(1, 1, 1);
    cMenuBase::SetParams1(0, 0, 4);
    for (const char* row : {"a", "b", "c", "d"})
        cMenuBase::SetParams3(MENU_LIST_ADD, row, 0);
    cMenuBase::SetCommand("Pick()");
    cMenuSlider* slider = VolumeSlider(); // a press at x 190 puts the knob at 0.5
    ShownPage(1);

    enum eDo { UP, DOWN, TAP, ESCAPE, REOPEN, OTHER_PAGE, PAGE_AGAIN };
    enum eAt { ON, OFF };
    struct tStep {
        eDo what;
        eAt at;
    };
    struct tGesture {
        const char* name;
        std::vector<tStep> steps;
        bool clicks;       // the button's, check box's and list's command ran
        float sliderValue; // the knob, from 0
    };
    const tGesture gestures[] = {
        {"a click", {{UP, ON}, {DOWN, ON}, {UP, ON}}, true, 0.5f},
        {"a click quicker than a frame", {{UP, ON}, {TAP, ON}, {UP, ON}}, true, 0.5f},
        {"moved off and back on while held", {{DOWN, ON}, {DOWN, OFF}, {DOWN, ON}, {UP, ON}}, true, 0.5f},
        {"taken back, then hovered", {{DOWN, ON}, {DOWN, OFF}, {UP, OFF}, {UP, ON}, {UP, OFF}, {UP, ON}}, false, 0.0f},
        {"begun off it, let go on it", {{DOWN, OFF}, {DOWN, ON}, {UP, ON}}, false, 0.0f},
        {"held as Escape closes the menu, then reopened",
         {{DOWN, ON}, {ESCAPE, ON}, {UP, ON}, {REOPEN, ON}, {UP, ON}, {UP, ON}},
         false, 0.5f},
        {"held as another page opens, the page back",
         {{DOWN, ON}, {OTHER_PAGE, ON}, {UP, ON}, {PAGE_AGAIN, ON}, {UP, ON}, {UP, ON}, {UP, ON}},
         false, 0.5f},
    };
    struct tTarget {
        const char* name;
        float x, y;
        const char* command; // null: the slider
    };
    const tTarget targets[] = {
        {"button", 120, 110, "Go()"}, {"check box", 305, 108, "Tick()"}, {"list row", 150, 315, "Pick()"},
        {"slider", 190, 60, nullptr}};
    const float offX = 20, offY = 60; // on no element, and before the slider's track

    for (const tTarget& target : targets)
        for (const tGesture& gesture : gestures) {
            OpenOn(0);
            bool held = false;
            auto frame = [&](eAt at) {
                g_input->cursor[0] = int32_t(at == ON ? target.x : offX);
                g_input->cursor[1] = int32_t(at == ON ? target.y : offY);
                g_input->Update();
                menu->Update(0.1f);
                menu->Draw();
            };
            frame(OFF);
            slider->SetValue(0.0f);
            g_posted.clear();
            for (const tStep& step : gesture.steps) {
                switch (step.what) {
                case UP:
                case DOWN:
                    if ((step.what == DOWN) != held)
                        mouse->Record(INP_MOUSE_BUTTON0, step.what == DOWN ? 0x80 : 0);
                    held = step.what == DOWN;
                    break;
                case TAP:
                    mouse->Record(INP_MOUSE_BUTTON0, 0x80);
                    mouse->Record(INP_MOUSE_BUTTON0, 0);
                    break;
                case ESCAPE: // as the game's Escape closes the menu: the pages stay
                    menu->flags &= ~uint32_t(MENU_FLAG_OPEN);
                    continue;
                case REOPEN:
                    cMenuBase::OpenMenu();
                    continue;
                case OTHER_PAGE:
                    menu->OpenTo(1);
                    break;
                case PAGE_AGAIN:
                    cMenuBase::ActivateElement(0);
                    break;
                }
                frame(step.at);
            }
            frame(OFF);
            const std::string what = std::string(target.name) + ", " + gesture.name;
            if (target.command)
                EXPECT_EQ(g_posted, gesture.clicks ? std::vector<std::string>{target.command}
                                                   : std::vector<std::string>{})
                    << what;
            else
                EXPECT_FLOAT_EQ(slider->value, gesture.sliderValue) << what;
            ASSERT_EQ(menu->TopPage()->id, 0) << what;
            if (held)
                mouse->Record(INP_MOUSE_BUTTON0, 0);
            frame(OFF);
        }

    // The box's edge is outside it.
    OpenOn(0);
    g_posted.clear();
    Frame(100, 110, false);
    Frame(100, 110, true);
    Frame(100, 110, false);
    EXPECT_TRUE(g_posted.empty());
}

// A read may hold the cursor's motion before and after a button's record: the press belongs to where the button
// went down and the release to where it came up, not to where the read leaves the cursor.
TEST_F(MenuTest, APressCountsWhereTheButtonWentDownAndAReleaseWhereItCameUp)
{
    cFakeInpDevice* mouse = AddFakeMouse(g_input);
    const tPixelMouse pixelMouse;
    ShownPage(0);
    cMenuBase::CreateMenuButton("Back", 1, PlainVisual(), -1, 100, 100, 80, 20);
    cMenuBase::SetCommand("Back()");
    cMenuBase::CreateMenuButton("Launch", 2, PlainVisual(), -1, 180, 100, 80, 20);
    cMenuBase::SetCommand("Launch()");
    cMenuBase::CreateMenuList("Rows", 4, -1, 0, 100, 300, 200, 40);
    cMenuBase::SetParams1(1, 1, 1);
    cMenuBase::SetParams1(0, 0, 4); // rows 10 high from y 300
    for (const char* row : {"a", "b", "c", "d"})
        cMenuBase::SetParams3(MENU_LIST_ADD, row, 0);
    cMenuBase::SetCommand("Pick()");
    auto* list = static_cast<cMenuList*>(menu->SearchItem(4));
    cMenuSlider* slider = VolumeSlider(); // its track from 110 to 270, y 50 to 70
    OpenOn(0);

    struct tPoint {
        int x, y;
    };
    const tPoint off{20, 200}, backEdge{178, 110}, launch{220, 110}, back{140, 110}, rowA{150, 305},
        rowB{150, 315}, track{190, 60}, pastTrack{230, 90};
    const tPoint DOWN{-1, 0}, UP{-2, 0}; // a button record among the motion
    struct tGesture {
        const char* name;
        tPoint start;
        std::vector<std::vector<tPoint>> reads; // each read's records in order: motion to a point, or the button
        std::vector<std::string> commands;
        int row;            // the list's selection after, -1 none
        float sliderValue;  // the knob, from 0
    };
    const tGesture gestures[] = {
        {"down on Back's edge, motion onto Launch, let go there", backEdge, {{DOWN, launch}, {UP}}, {}, -1, 0.0f},
        {"motion onto Launch, then down", off, {{launch, DOWN}, {UP}}, {"Launch()"}, -1, 0.0f},
        {"down on Back, off it in the same read, back on and let go", back, {{DOWN, off}, {back, UP}}, {"Back()"},
         -1, 0.0f},
        {"down on Back, off it and back on and up in one read", back, {{DOWN, off, back, UP}}, {"Back()"}, -1, 0.0f},
        {"down on row a, then motion to row b and up", rowA, {{DOWN}, {rowB, UP}}, {"Pick()"}, 1, 0.0f},
        {"down on row a, then up and motion to row b", rowA, {{DOWN}, {UP, rowB}}, {"Pick()"}, 0, 0.0f},
        {"down on row a, up, motion off the list", rowA, {{DOWN, UP, off}}, {"Pick()"}, 0, 0.0f},
        {"down on the track, motion off the slider in the same read", track, {{DOWN, pastTrack}, {UP}}, {}, -1,
         0.75f},
        {"down on the track, motion off it and up in one read", track, {{DOWN, pastTrack, UP, off}}, {}, -1,
         0.75f},
        {"down off the slider, motion onto its track", off, {{DOWN, track}, {UP}}, {}, -1, 0.0f},
    };
    for (const tGesture& g : gestures) {
        tPoint at = g.start;
        auto read = [&](const std::vector<tPoint>& records) {
            for (const tPoint& r : records) {
                if (r.x < 0) {
                    mouse->Record(INP_MOUSE_BUTTON0, r.x == DOWN.x ? 0x80 : 0);
                    continue;
                }
                mouse->Record(INP_MOUSE_X, r.x - at.x);
                mouse->Record(INP_MOUSE_Y, r.y - at.y);
                at = r;
            }
            g_input->Update();
            menu->Update(0.1f);
            menu->Draw();
        };
        g_input->cursor[0] = g.start.x, g_input->cursor[1] = g.start.y;
        read({});
        list->selected = -1;
        slider->SetValue(0.0f);
        g_posted.clear();
        for (const auto& records : g.reads)
            read(records);
        read({});
        read({});
        ASSERT_EQ(g_input->cursor[0], at.x) << g.name;
        ASSERT_EQ(g_input->cursor[1], at.y) << g.name;
        EXPECT_EQ(g_posted, g.commands) << g.name;
        EXPECT_EQ(list->selected, g.row) << g.name;
        EXPECT_FLOAT_EQ(slider->value, g.sliderValue) << g.name;
        EXPECT_FALSE(g_input->buttons[INPUT_MOUSE_BUTTON0] & 0x80) << g.name;
    }
}

TEST_F(MenuTest, SliderDragFollowsTheCursorAlongItsTrack)
{
    ShownPage(0);
    cMenuSlider* slider = VolumeSlider();
    float variable = 0.0f;
    slider->varPtr = &variable, slider->varType = TYPE_FLOAT;
    OpenOn(0);
    Frame(0, 0, false);
    menu->Draw();

    struct tStep {
        float x, y;
        bool down;
        float value;
    };
    const tStep steps[] = {
        {150, 60, true, 0.25f},  // pressed off the knob: the knob's start comes under the cursor
        {190, 60, true, 0.5f},   // dragged
        {290, 60, true, 1.0f},   // past the track's end
        {105, 60, true, 0.0f},   // before its start
        {190, 90, true, 0.5f},   // off the box, held: the knob still follows
        {400, 10, true, 1.0f},   // far past its end
        {0, 60, true, 0.0f},     // far before its start
        {0, 90, false, 0.0f},    // let go off the box: the drag ends
        {250, 60, false, 0.0f},  // back over it, the button up
        {115, 60, true, 0.0f},   // pressed on the knob 5 past its start: that place stays under the cursor
        {155, 60, true, 0.25f},
        {235, 60, true, 0.75f},
    };
    for (const tStep& s : steps) {
        menu->Draw();
        Frame(s.x, s.y, s.down);
        EXPECT_FLOAT_EQ(slider->value, s.value) << s.x << "," << s.y;
    }
    EXPECT_FLOAT_EQ(variable, 0.75f);
    Frame(235, 60, false);

    // The variable leads: the slider follows it in its update.
    variable = 0.125f;
    Frame(0, 0, false);
    EXPECT_FLOAT_EQ(slider->value, 0.125f);
}

// A drag ends when its page shows again or the mouse is lost: the button let go meanwhile was not seen.
// Back on the page with the button down over another element, the knob stays; the press is that element's
// when the page was shown as it was made, and nothing's when the page was still showing.
TEST_F(MenuTest, ASlidersDragEndsWhenItsPageShowsAgainOrTheMouseIsLost)
{
    cFakeInpDevice* platformMouse = AddFakeMouse(g_input); // a mouse the test can lose
    ShownPage(0);
    ShownPage(1);
    cMenuSlider* slider = VolumeSlider();
    cMenuBase::CreateMenuButton("Back", 4, PlainVisual(), -1, 100, 200, 80, 20);
    cMenuBase::SetCommand("Back()");
    auto frame = [&](float x, float y, bool down) {
        menu->Draw();
        Frame(x, y, down);
    };

    struct tWay {
        const char* what;
        std::function<void()> leave, back; // the button let go between them
        bool shownAtOnce;                  // the page is shown as the press is made
    };
    const tWay ways[] = {
        {"Escape closes the menu; Escape opens it on the page",
         [&] { menu->flags &= ~uint32_t(MENU_FLAG_OPEN); }, [&] { menu->OpenTo(1); }, false},
        {"Escape closes the menu; a script opens it over its pages",
         [&] { menu->flags &= ~uint32_t(MENU_FLAG_OPEN); }, [&] { cMenuBase::OpenMenu(); }, true},
        {"another page opened; the page activated again", [&] { menu->OpenTo(0); },
         [&] { cMenuBase::ActivateElement(1); }, false},
        {"the page closed; activated again",
         [&] {
             cMenuBase::CloseCurrent();
             Frames(3);
         },
         [&] { cMenuBase::ActivateElement(1); }, false},
        {"the mouse lost to another window",
         [&] {
             ReadLost(platformMouse);
             menu->Update(0.1f);
         },
         [] {}, true},
    };
    for (const tWay& way : ways) {
        OpenOn(1);
        slider->SetValue(0.0f);
        frame(0, 0, false);
        frame(150, 60, true); // pressed off the knob: the knob's start comes under the cursor
        frame(230, 60, true);
        ASSERT_TRUE(slider->HoldsMouse()) << way.what;
        ASSERT_FLOAT_EQ(slider->value, 0.75f) << way.what;
        way.leave();
        g_input->buttons[INPUT_MOUSE_BUTTON0] = 0;
        way.back();
        g_posted.clear();
        for (int i = 0; i < 3; ++i)
            frame(140, 210, true);
        EXPECT_FLOAT_EQ(slider->value, 0.75f) << way.what << ": the knob stays";
        frame(140, 210, false);
        EXPECT_EQ(g_posted, way.shownAtOnce ? std::vector<std::string>{"Back()"} : std::vector<std::string>{})
            << way.what << ": the press was the button's only when made on the shown page";
        frame(140, 210, true);
        frame(140, 210, false);
        EXPECT_EQ(g_posted.back(), "Back()") << way.what << ": a click after";
        frame(0, 0, false);
    }
}

TEST_F(MenuTest, ListShowsItsScrolledRowsAndClicksSelectByPosition)
{
    ShownPage(0);
    cMenuBase::CreateMenuList("Levels", 4, -1, 0, 100, 100, 200, 40);
    cMenuBase::SetParams1(1, 1, 1);     // row height: one character, 10
    cMenuBase::SetParams1(0, 0, 4);     // four rows from y 100
    cMenuBase::SetParams2(0x808080, 0x00FF00, 0);
    for (int i = 0; i < 10; ++i)
        cMenuBase::SetParams3(MENU_LIST_ADD, ("row" + std::to_string(i)).c_str(), 0);
    cMenuBase::SetParams3(MENU_LIST_ADD, "", 0); // no empty rows
    auto* list = static_cast<cMenuList*>(menu->SearchItem(4));
    ASSERT_EQ(list->RowCount(), 10);
    ASSERT_EQ(list->visibleLines, 4);

    // Selecting scrolls by the fraction of the rows out of view.
    list->SetSelection(3);
    EXPECT_FLOAT_EQ(list->scroll, 0.5f);
    OpenOn(0);
    Frame(0, 0, false);
    menu->Draw();
    ASSERT_EQ(Drawn(), (std::vector<std::string>{"Levels", "row3", "row4", "row5", "row6"}));
    EXPECT_EQ(font.texts[1].colour, 0xFF00FF00u); // the selected row
    EXPECT_EQ(font.texts[2].colour, 0xFF808080u);

    int32_t chosen = -1;
    list->varPtr = &chosen, list->varType = TYPE_INT;
    struct tClick {
        float scroll;
        float y;
        int row;
    };
    const tClick clicks[] = {
        {0.5f, 125, 5},  // third row shown
        {0.0f, 101, 0},
        {1.0f, 139, 9},  // rows 6 to 9: the last one
    };
    for (const tClick& c : clicks) {
        list->SetValue(c.scroll);
        Frame(150, c.y, true);
        Frame(150, c.y, false);
        EXPECT_EQ(list->selected, c.row) << c.y;
        EXPECT_EQ(chosen, c.row);
    }
    // Below the last row shown, inside the box: one past it, which may be the row count.
    list->bottom = list->top + 45;
    list->height = 60;
    list->SetValue(1.0f);
    Frame(150, 155, true);
    Frame(150, 155, false);
    EXPECT_EQ(list->selected, 10);
    EXPECT_EQ(chosen, 10);
}

// A list linked to its variable opens at the selected row; a scroll bar linked to it afterwards, as
// the menu script makes it, or before it, starts there too.
TEST_F(MenuTest, AScrollBarLinkedToAListStartsWhereTheListIsScrolled)
{
    ShownPage(0);
    auto addList = [](int id) {
        cMenuBase::CreateMenuList(nullptr, id, -1, 0, 0, 0, 100, 40);
        cMenuBase::SetParams1(1, 1, 1);
        cMenuBase::SetParams1(0, 0, 0); // four rows shown
        for (int i = 0; i < 10; ++i)
            cMenuBase::SetParams3(MENU_LIST_ADD, "row", 0);
        return static_cast<cMenuList*>(g_menuCurItem);
    };
    struct tCase {
        int selected;
        bool barFirst;
        float scroll;
    };
    for (const tCase& c : {tCase{9, false, 1.0f}, tCase{3, false, 0.5f}, tCase{0, false, 0.0f}, tCase{9, true, 1.0f}}) {
        cMenuList* list = nullptr;
        if (c.barFirst) {
            const int bar = cMenuBase::CreateMenuSlider(nullptr, -1, -1, -1, 100, 0, 10, 40);
            list = addList(-1);
            list->SetSelection(c.selected);
            cMenuBase::LinkToItem(bar);
        } else {
            const int at = int(g_menuCurPage->elements.size());
            list = addList(-1);
            list->SetSelection(c.selected);
            cMenuBase::CreateMenuSlider(nullptr, -1, -1, -1, 100, 0, 10, 40);
            cMenuBase::LinkToItem(at);
        }
        ASSERT_EQ(list->visibleLines, 4);
        auto* slider = static_cast<cMenuSlider*>(list->linkedItem);
        ASSERT_NE(slider, nullptr);
        EXPECT_FLOAT_EQ(list->scroll, c.scroll) << c.selected;
        EXPECT_FLOAT_EQ(slider->value, c.scroll) << c.selected << (c.barFirst ? " bar first" : "");
    }
}

// Three display modes, the second of which has no text to give.
class cModeRender : public cFakeRender {
public:
    int GetAvailableModes() override { return 3; }
    int FillModeText(int index, char* buffer, int* length) override
    {
        if (index == 1)
            return 0;
        *length = std::snprintf(buffer, size_t(*length), "%dx480x32", 640 + index) + 1;
        return 1;
    }
};

TEST_F(MenuTest, ModeListHasARowPerDisplayModeInModeOrder)
{
    cModeRender modes;
    ShownPage(0);
    cMenuBase::CreateMenuList("Modes", 8, -1, MENU_LISTOPT_RENDERM, 0, 0, 100, 100);
    auto* list = static_cast<cMenuList*>(menu->SearchItem(8));
    EXPECT_EQ(list->rows, (std::vector<std::string>{"640x480x32", "642x480x32"}));
    EXPECT_EQ(g_menuCurItem, list);
}

TEST_F(MenuTest, CheckBoxShowsItsVariable)
{
    ShownPage(0);
    cMenuBase::CreateMenuCheck("Sound", 5, -1, -1, 10, 10, 16, 16);
    auto* check = static_cast<cMenuCheck*>(menu->SearchItem(5));
    // The title stands to the right of the box and belongs to the clickable area.
    EXPECT_EQ(check->titleX, 10 + 16 + 5.0f);
    EXPECT_EQ(check->width, 16 + 5 * 8 + 5.0f);

    int32_t i = 0;
    float f = 0;
    struct tCase {
        bool isInt;
        float value;
        int checked;
    };
    const tCase cases[] = {{true, 2, 0}, {true, 1, 1}, {true, -1, 0}, {false, 0.5f, 1}, {false, 0, 0},
                           {false, -0.5f, 0}};
    for (const tCase& c : cases) {
        check->varPtr = c.isInt ? static_cast<void*>(&i) : static_cast<void*>(&f);
        check->varType = c.isInt ? TYPE_INT : TYPE_FLOAT;
        i = int32_t(c.value), f = c.value;
        check->Update(0);
        EXPECT_EQ(check->checked, c.checked) << c.isInt << " " << c.value;
    }
}

TEST_F(MenuTest, TextBoxScrollsItsLinesAndMovesItsLinkedSlider)
{
    ShownPage(0);
    cMenuBase::CreateMenuBoxText(nullptr, 6, -1, 0, 0, 0, 300, 50);
    cMenuBase::SetParams1(1, 0, 1);   // text scale 1, lines 10 apart
    cMenuBase::SetParams1(0, 0, 0);   // five lines
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += (i ? "|L" : "L") + std::to_string(i);
    cMenuBase::SetParams3(-1, text.c_str(), 0);
    auto* box = static_cast<cMenuText*>(menu->SearchItem(6));
    ASSERT_EQ(box->LineCount(), 20);
    EXPECT_EQ(box->disabledColor, 0xFF000000u);
    cMenuBase::CreateMenuSlider(nullptr, 7, -1, -1, 300, 0, 10, 50);
    cMenuBase::LinkToItem(0); // the box
    auto* slider = static_cast<cMenuSlider*>(menu->SearchItem(7));
    ASSERT_EQ(slider->linkedItem, box);
    ASSERT_EQ(box->linkedItem, slider);

    struct tCase {
        float scroll;
        int first;
    };
    for (const tCase& c : {tCase{1.0f, 15}, tCase{0.5f, 8}, tCase{0.0f, 0}}) {
        slider->SetValue(c.scroll);
        EXPECT_EQ(box->scroll, c.scroll);
        font.texts.clear();
        box->Draw(0, 0);
        std::vector<std::string> want;
        for (int i = c.first; i < c.first + 5; ++i)
            want.push_back("L" + std::to_string(i));
        ASSERT_EQ(Drawn(), want) << c.scroll;
        EXPECT_EQ(font.texts[1].y, 10);
    }
    // A margin wider than the box still gives a word a line.
    cMenuBase::CreateMenuBoxText(nullptr, 9, -1, 0, 0, 0, 30, 50);
    cMenuBase::SetParams1(1, 0, 1);
    cMenuBase::SetParams3(0, "one two", 100);
    EXPECT_EQ(static_cast<cMenuText*>(menu->SearchItem(9))->LineCount(), 2);

    // The box's own variable moves the slider too; a value that is not a number stops at 0.
    float scrolled = 0.25f;
    box->varPtr = &scrolled, box->varType = TYPE_FLOAT;
    box->Update(0);
    EXPECT_EQ(slider->value, 0.25f);
    scrolled = std::nanf("");
    box->Update(0);
    EXPECT_EQ(slider->value, 0.0f);
    EXPECT_EQ(box->scroll, 0.0f);
}

TEST_F(MenuTest, FactoriesAndSettersNeedAMenuAPageAndAnElement)
{
    cLogCapture log;
    EXPECT_EQ(cMenuBase::CreateMenuButton("x", 1, -1, -1, 0, 0, 1, 1), -1); // no page yet
    cMenuBase::SetQuadParam(1, 2, 3);
    EXPECT_NE(log.FileText().find("SetQuadParam: no reference quad found !"), std::string::npos);
    EXPECT_EQ(cMenuBase::MenuAddVisual(9), -1);
    EXPECT_NE(log.FileText().find("Unable to create visual with type: 9"), std::string::npos);
    EXPECT_EQ(cMenuBase::MenuAddShader("nothing"), 0);
    EXPECT_EQ(menu->shaders, (std::vector<int>{0})); // an unknown shader is kept as 0

    ShownPage(0);
    EXPECT_EQ(cMenuBase::CreateMenuButton("Play", 1, 42, -1, 0, 0, 100, 20), 0); // an unknown visual: none
    EXPECT_EQ(cMenuBase::CreateMenuText("Label", 2, 2.0f, 320, 240, 0x00FF00, MENU_TXTFLAG_CENTER), 1);
    cMenuItem* label = menu->SearchItem(2);
    EXPECT_EQ(label->x, 320 - 5 * 8.0f);
    EXPECT_EQ(label->y, 240 - 10.0f);
    EXPECT_EQ(label->titleColor, 0xFF00FF00u);
    // The label does not become the current element: the setter reaches the button.
    cMenuBase::SetParams2(0x0000FF, 0x00FF00, 0xFF0000);
    EXPECT_EQ(label->titleColor, 0xFF00FF00u);
    auto* button = static_cast<cMenuButton*>(menu->SearchItem(1));
    EXPECT_EQ(button->titleColor, 0xFF0000FFu);
    EXPECT_EQ(button->pressedColor, 0xFFFF0000u);

    // Anywhere a script puts it, a label is drawn without an undefined conversion.
    cMenuBase::CreateMenuText("far", 3, 1.0f, 1e30f, -1e30f, 0, 0);
    cMenuBase::CreateMenuText("nan", 4, std::nanf(""), 0, 0, 0, MENU_TXTFLAG_CENTER);
    OpenOn(0);
    Frame(0, 0, false);
    menu->Draw();
    EXPECT_EQ(font.texts.size(), 4u);

    DestroyGameMenu();
    EXPECT_EQ(cMenuBase::CreateMenuPage("late", 0, -1, 0, 0, 1, 1), -1);
    cMenuBase::SetParams1(1, 1, 1); // no element: nothing
    cMenuBase::OpenMenu();
}

TEST_F(MenuTest, PagesAndElementsPlayTheMenuSounds)
{
    const char* names[] = {"over", "click", "error", "open", "close", "back", "select"};
    cSoundRig rig({names, names + MENU_SND_COUNT});
    ASSERT_NE(g_soundManager, nullptr);

    for (int kind = 0; kind < MENU_SND_COUNT; ++kind)
        cMenuBase::SetSound(kind, (std::string("Sounds\\") + names[kind] + ".wav").c_str());
    cMenuBase::SetSound(MENU_SND_COUNT, "Sounds\\over.wav"); // no such kind
    // Sound indices follow the order of loading: the kind's own.
    const int want[cMenuBase::SLOT_COUNT] = {0, 1, 2, 3, 4, 6, 5};
    for (int slot = 0; slot < cMenuBase::SLOT_COUNT; ++slot)
        EXPECT_EQ(menu->sounds[slot], want[slot]) << slot;
    auto playing = [&](int slot) {
        cSound* sound = g_soundManager->GetSound(menu->sounds[slot]);
        return sound && sound->IsPlaying();
    };
    auto* va = new cStepVisual("A", journal), *vb = new cStepVisual("B", journal);
    cMenuBase::CreateMenuPage(nullptr, 0, menu->visuals.AddVisualPtr(va), 0, 0, 640, 480);
    cMenuBase::CreateMenuButton(nullptr, 1, PlainVisual(), -1, 10, 10, 50, 20);
    cMenuBase::CreateMenuList(nullptr, 2, PlainVisual(), 0, 10, 100, 50, 50);
    cMenuBase::CreateMenuPage(nullptr, 3, menu->visuals.AddVisualPtr(vb), 0, 0, 640, 480);

    cMenuBase::SetMenuFlag(MENU_FLAG_NODEBRIEF);
    cMenuBase::OpenMenu();
    EXPECT_TRUE(playing(cMenuBase::SLOT_OPEN));
    EXPECT_TRUE(playing(cMenuBase::SLOT_BACK));
    EXPECT_FALSE(playing(cMenuBase::SLOT_SELECT));
    ASSERT_GE(menu->backChannel, 0);
    Frames(3);
    menu->Draw();

    Frame(20, 20, false);
    EXPECT_TRUE(playing(cMenuBase::SLOT_OVER));
    Frame(20, 20, true);
    EXPECT_TRUE(playing(cMenuBase::SLOT_CLICK));
    Frame(20, 20, false);
    Frame(20, 110, true);
    Frame(20, 110, false);
    EXPECT_TRUE(playing(cMenuBase::SLOT_SELECT));

    g_soundManager->StopAllSounds();
    cMenuBase::ActivateElement(3);
    EXPECT_TRUE(playing(cMenuBase::SLOT_CLOSE));
    EXPECT_FALSE(playing(cMenuBase::SLOT_OPEN)); // not before the shown page has hidden
    Frames(3);
    EXPECT_TRUE(playing(cMenuBase::SLOT_OPEN));

    cMenuBase::CloseMenu();
    EXPECT_EQ(menu->backChannel, -1);
    EXPECT_FALSE(playing(cMenuBase::SLOT_BACK));

    DestroyGameMenu();
    EXPECT_EQ(g_soundManager->GetSound(0), nullptr); // the menu's sounds went with it
}

// What MenuSetup makes, changed by the test between runs.
int g_setupPages = 3;

int RunSetup(const char* name)
{
    if (std::string(name) != "MenuSetup")
        return 0;
    for (int i = 0; i < g_setupPages; ++i)
        cMenuBase::CreateMenuPage(nullptr, i, -1, 0, 0, 10, 10);
    return 1;
}

int NoProject(const char*, int)
{
    return 0;
}

TEST_F(MenuTest, ReloadKeepsTheStackOfPagesThatStillExist)
{
    const tScriptHost host = {&NoProject, &RunSetup};
    SetScriptHost(&host);
    DestroyGameMenu();
    g_setupPages = 3;
    InitGameMenu();
    ASSERT_NE(g_gameMenu, nullptr);
    ASSERT_EQ(g_gameMenu->pages.size(), 3u);
    g_gameMenu->pageStack = {0, 2};
    g_gameMenu->savedStack = {1, 2, 0};
    g_gameMenu->flags = MENU_FLAG_OPEN | 0x40;

    g_setupPages = 2;
    ReloadGameMenu();
    EXPECT_EQ(g_gameMenu->pages.size(), 2u);
    EXPECT_EQ(g_gameMenu->pageStack, (std::vector<int>{0}));
    EXPECT_EQ(g_gameMenu->savedStack, (std::vector<int>{1, 0})) << "the pages saved for after the level";
    EXPECT_EQ(g_gameMenu->flags, uint32_t(MENU_FLAG_OPEN | 0x40));
    g_gameMenu->Update(0.1f); // the page below is no longer there to swap with
    SetScriptHost(nullptr);
    menu = g_gameMenu;
}

// A menu whose last visual is the cursor, as the shipped one makes it.
int RunCursorSetup(const char* name)
{
    if (std::string(name) != "MenuSetup")
        return 0;
    cMenuBase::CreateMenuPage(nullptr, 0, -1, 0, 0, 10, 10);
    mouseID = cMenuBase::MenuAddVisual(VISUAL_TIP_SINGLE);
    cMenuBase::AddQuadToVisual(VQUAD_TIP_TPLF, 32, 32, 0, 0, 1, 1, 0);
    return 1;
}

// A level's HUD script that calls the menu's AddQuadToVisual instead of the HUD's leaves the cursor
// as MenuSetup made it, and the slip is logged.
TEST_F(MenuTest, TheCursorKeepsItsQuadAfterTheMenuIsBuilt)
{
    const tScriptHost host = {&NoProject, &RunCursorSetup};
    SetScriptHost(&host);
    DestroyGameMenu();
    InitGameMenu();
    ASSERT_NE(g_gameMenu, nullptr);
    cVisual* cursor = g_gameMenu->visuals.GetVisual(mouseID);
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(cursor->quad, nullptr);
    cLogCapture log;
    cMenuBase::AddQuadToVisual(VQUAD_TIP_QUAD, 1, 1, 0.5f, 0, 1, 0.05f, 0);
    ASSERT_NE(cursor->quad, nullptr);
    EXPECT_EQ(cursor->quad->sizeX, 32.0f);
    EXPECT_NE(log.FileText().find("AddQuadToVisual: no reference quad found !"), std::string::npos);
    SetScriptHost(nullptr);
    mouseID = -1;
    menu = g_gameMenu;
}

// A menu script that precaches its music as a looping sound before naming it the background,
// as a level's scripts do: the script keeps its own owner of the sound.
int RunMusicSetup(const char* name)
{
    if (std::string(name) != "MenuSetup")
        return 0;
    PrecacheSound("Sounds\\music.wav", 4 /* music */, PRECACHE_LOOPABLE, 0.0f, 0.0f);
    cMenuBase::SetSound(MENU_SND_BACK, "Sounds\\music.wav");
    cMenuBase::CreateMenuPage(nullptr, 0, -1, 0, 0, 10, 10);
    cMenuBase::SetMenuFlag(MENU_FLAG_NODEBRIEF);
    return 1;
}

TEST_F(MenuTest, TheBackgroundPlaysOnceAndStopsWhenTheMenuClosesReloadsOrGoes)
{
    cSoundRig rig({"music"});
    ASSERT_NE(g_soundManager, nullptr);
    const tScriptHost host = {&NoProject, &RunMusicSetup};
    SetScriptHost(&host);
    DestroyGameMenu();
    InitGameMenu();
    ASSERT_NE(g_gameMenu, nullptr);
    auto playing = [] { return g_soundManager->PlayingCount(); };

    cMenuBase::OpenMenu();
    EXPECT_EQ(playing(), 1);
    cMenuBase::OpenMenu(); // the in-game menu opens over the open one
    EXPECT_EQ(playing(), 1);
    cMenuBase::CloseMenu();
    EXPECT_EQ(playing(), 0);

    // A new resolution while the menu is open: the new menu plays its own background, once.
    cMenuBase::OpenMenu();
    ReloadGameMenu();
    ASSERT_NE(g_gameMenu, nullptr);
    EXPECT_EQ(playing(), 1);
    ASSERT_GE(g_gameMenu->backChannel, 0);
    cMenuBase::OpenMenu();
    EXPECT_EQ(playing(), 1);
    cMenuBase::CloseMenu();
    EXPECT_EQ(playing(), 0);

    // A closed menu stays silent through a reload; a menu that goes takes its background along.
    ReloadGameMenu();
    EXPECT_EQ(playing(), 0);
    cMenuBase::OpenMenu();
    EXPECT_EQ(playing(), 1);
    DestroyGameMenu();
    EXPECT_EQ(playing(), 0);

    SetScriptHost(nullptr);
    menu = nullptr;
}

} // namespace
