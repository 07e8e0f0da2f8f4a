// The menu the data folder ships, built by its own script and driven as a player drives it: the
// cursor and the first mouse button written into the input state, frame by frame, against the
// recording renderer and a grid font that records the lines of text boxes.
#include "ScripterFixture.h"

#include "Input/Input.h"
#include "Input/InputNatives.h"
#include "Interface/Menu.h"
#include "Interface/MenuText.h"
#include "Render/Font.h"
#include "Sound/SoundNatives.h"
#include "Support/FakeInput.h"
#include "Support/FakeRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_commands;

void Post(const char* text)
{
    g_commands.push_back(text);
}

class ShippedMenuTest : public ScripterTest {
protected:
    void SetUp() override
    {
        std::map<std::string, std::string> files;
        for (const char* f : {"Scripts/menu/menu.prs", "Scripts/menu/menusetup.scr"})
            files[f] = ReadWholeFile(std::string(ZD_SOURCE_DIR "/Data/") + f);
        XRes = 800, YRes = 600;
        Start(files);
        ASSERT_EQ(Load("scripts\\menu\\menu.prs"), 1) << Scripter();
        g_input = new cInput;
        savedHooks = g_menuHooks;
        g_menuHooks.postCommand = &Post;
        g_commands.clear();
        savedFont = g_boldFont;
        g_boldFont = &font;
        InitGameMenu();
        ASSERT_NE(g_gameMenu, nullptr);
    }
    void TearDown() override
    {
        DestroyGameMenu();
        g_menuHooks = savedHooks;
        g_boldFont = savedFont;
        delete g_input;
        g_input = nullptr;
        soundVol = savedVolume, mouseSpd = savedSpeed;
        ScripterTest::TearDown();
    }
    // One frame with the cursor at (x, y) and the first button down or up: the menu's update, then
    // its drawing, which places the elements and their knobs on the screen.
    void Frame(float x, float y, bool down)
    {
        HandRead(g_input, int32_t(std::lround(x)), int32_t(std::lround(y)), down);
        g_gameMenu->Update(0.05f);
        font.texts.clear();
        g_gameMenu->Draw();
    }
    // The page on top of the menu, shown with its elements live.
    cMenuPage* Open(int pageId)
    {
        g_gameMenu->OpenTo(pageId);
        for (int i = 0; i < 40; ++i)
            Frame(0, 0, false);
        cMenuPage* page = g_gameMenu->TopPage();
        EXPECT_TRUE(page && page->id == pageId && page->ElementsLive()) << pageId;
        return page;
    }
    // The knob taken at a grip (a fraction of its length) and dragged with the button held, in
    // steps, past the slider's far end (or its near end) and beyond its box, then let go there.
    void Drag(cMenuSlider* s, float grip, float step, bool toEnd)
    {
        const bool across = s->horizontal == 1;
        const float boxStart = across ? s->absX : s->absY, boxEnd = boxStart + (across ? s->width : s->height);
        const float side = across ? s->absY + s->height * 0.5f : s->absX + s->width * 0.5f;
        float c = s->knobPos + s->knobSize * grip;
        auto at = [&](bool down) { across ? Frame(c, side, down) : Frame(side, c, down); };
        at(false);
        at(true);
        const float stop = toEnd ? boxEnd + 2.0f * step + 5.0f : boxStart - 2.0f * step - 5.0f;
        while (toEnd ? c < stop : c > stop) {
            c += toEnd ? step : -step;
            at(true);
        }
        at(false);
    }
    std::vector<cMenuSlider*> Sliders(const cMenuPage* page) const
    {
        std::vector<cMenuSlider*> found;
        for (cMenuItem* e : page->elements)
            if (auto* s = dynamic_cast<cMenuSlider*>(e))
                found.push_back(s);
        return found;
    }

    cFakeRender render;
    cFakeFont font{8, 20};
    cFont* savedFont = nullptr;
    tMenuHooks savedHooks;
    float savedVolume = soundVol, savedSpeed = mouseSpd;
};

// Every slider of the briefing, the debriefing and the options (the mode list's scroll bar, the
// volume and the mouse speed) ends at its end after a drag that overshoots it, wherever the knob
// was taken and however far the hand moves between frames.
TEST_F(ShippedMenuTest, ADragPastASlidersEndEndsThere)
{
    int sliders = 0;
    for (int pageId : {2, int(MENU_DEBRIEF_PAGE), 400}) {
        cMenuPage* page = Open(pageId);
        ASSERT_NE(page, nullptr);
        for (cMenuSlider* s : Sliders(page)) {
            ++sliders;
            ASSERT_GT(s->trackEnd, s->trackStart) << pageId;
            for (float grip : {0.1f, 0.5f, 0.9f})
                for (float step : {5.0f, 16.0f, 40.0f}) {
                    const std::string what = "page " + std::to_string(pageId) + ", slider at " +
                                             std::to_string(int(s->x)) + ", grip " + std::to_string(grip) +
                                             ", step " + std::to_string(step);
                    Drag(s, grip, step, true);
                    EXPECT_FLOAT_EQ(s->value, 1.0f) << what << ", down";
                    Drag(s, grip, step, false);
                    EXPECT_FLOAT_EQ(s->value, 0.0f) << what << ", up";
                }
        }
    }
    EXPECT_EQ(sliders, 5);
}

// The briefing's knob pulled down past the bar's foot shows the text's last line, and back up
// past its head the first; a drag does not end when the cursor leaves the bar, only when the
// button comes up.
TEST_F(ShippedMenuTest, TheBriefingsKnobPulledPastTheFootShowsTheLastLine)
{
    auto* box = dynamic_cast<cMenuText*>(g_gameMenu->SearchItem(21));
    ASSERT_NE(box, nullptr);
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += (i ? "|line " : "line ") + std::to_string(i);
    box->SetParams3(-1, text.c_str(), int(box->left - box->x));
    ASSERT_GT(box->LineCount(), box->visibleLines);
    cMenuPage* page = Open(2);
    ASSERT_NE(page, nullptr);
    auto* bar = dynamic_cast<cMenuSlider*>(box->linkedItem);
    ASSERT_NE(bar, nullptr);
    auto lines = [&] {
        std::vector<std::string> shown;
        for (const cFakeFont::tText& t : font.texts)
            if (t.text.rfind("line ", 0) == 0)
                shown.push_back(t.text);
        return shown;
    };

    Drag(bar, 0.9f, 16.0f, true);
    EXPECT_FLOAT_EQ(box->scroll, 1.0f);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines().back(), "line 29");

    // Off the bar with the button held, the knob still follows the cursor; let go, it stays.
    const float side = bar->absX + bar->width * 0.5f, grip = bar->knobPos + bar->knobSize * 0.5f;
    const float half = (bar->trackEnd - bar->trackStart) * 0.5f;
    Frame(side, grip, true);
    Frame(side - 200.0f, grip - half, true);
    EXPECT_NEAR(bar->value, 0.5f, 0.01f);
    Frame(side - 200.0f, grip - half, false);
    Frame(side - 200.0f, grip - 2.0f * half, false);
    EXPECT_NEAR(bar->value, 0.5f, 0.01f) << "the drag ended with the button";

    Drag(bar, 0.1f, 16.0f, false);
    EXPECT_FLOAT_EQ(box->scroll, 0.0f);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines().front(), "line 0");

    // "Launch" lies below the bar: a drag let go over it launches nothing, a click on it does.
    cMenuItem* launch = nullptr;
    for (cMenuItem* e : page->elements)
        launch = e->title == "Launch" ? e : launch;
    ASSERT_NE(launch, nullptr);
    const float over = launch->absY + launch->height * 0.5f;
    ASSERT_TRUE(launch->absX < side && side < launch->absX + launch->width);
    g_commands.clear();
    Frame(side, bar->knobPos + 4.0f, false);
    for (float y = bar->knobPos + 4.0f; y < over; y += 16.0f)
        Frame(side, y, true);
    Frame(side, over, true);
    Frame(side, over, false);
    Frame(side, over, false);
    EXPECT_FLOAT_EQ(bar->value, 1.0f);
    EXPECT_TRUE(g_commands.empty()) << g_commands.front();
    Frame(side, over, true);
    Frame(side, over, false);
    EXPECT_EQ(g_commands.size(), 1u) << "a click";
}

// The player holds an options slider's knob when the menu goes (Escape) or the window loses the
// mouse, and lets go there. Back on the options with the button pressed on "Back", the knob stays where
// it was left; the press is Back's when the page was shown as it was made, nothing's when it was still
// showing, and a click after is Back's.
TEST_F(ShippedMenuTest, AKnobHeldWhenTheMenuOrTheMouseGoesIsLetGo)
{
    cFakeInpDevice* platformMouse = AddFakeMouse(g_input);
    auto element = [](const cMenuPage* page, const std::string& title) {
        cMenuItem* found = nullptr;
        for (cMenuItem* e : page->elements)
            found = e->title == title ? e : found;
        EXPECT_NE(found, nullptr) << title;
        return found;
    };
    auto centre = [&](cMenuItem* e, bool down) { Frame(e->absX + e->width * 0.5f, e->absY + e->height * 0.5f, down); };
    struct tWay {
        const char* what;
        const char* slider;
        std::function<void()> leave, back; // the button let go between them
        bool shownAtOnce;                  // the options page is shown as the press is made
    };
    const tWay ways[] = {
        {"Escape closed the menu; Escape and Options lead back", "Sound volume",
         [] { g_gameMenu->flags &= ~uint32_t(MENU_FLAG_OPEN); },
         [&] {
             cMenuPage* paused = Open(MENU_INGAME_PAGE);
             ASSERT_NE(paused, nullptr);
             cMenuItem* options = element(paused, "Options");
             ASSERT_NE(options, nullptr);
             g_commands.clear();
             centre(options, true);
             centre(options, false);
             ASSERT_EQ(g_commands, (std::vector<std::string>{"ActivateElement(400);"}));
             cMenuBase::ActivateElement(400);
         },
         false},
        {"another window took the mouse", "Mouse speed",
         [&] {
             ReadLost(platformMouse);
             g_gameMenu->Update(0.05f);
         },
         [] {}, true},
    };
    for (const tWay& way : ways) {
        cMenuPage* options = Open(400);
        ASSERT_NE(options, nullptr);
        auto* slider = dynamic_cast<cMenuSlider*>(element(options, way.slider));
        cMenuItem* back = element(options, "Back");
        ASSERT_TRUE(slider && back);
        slider->SetValue(0.25f);
        Frame(0, 0, false);
        const float y = slider->absY + slider->height * 0.5f, grip = slider->knobPos + slider->knobSize * 0.5f;
        Frame(grip, y, true);
        Frame(grip + 40.0f, y, true);
        const float held = slider->value;
        ASSERT_GT(held, 0.25f) << way.what;
        way.leave();
        g_input->buttons[INPUT_MOUSE_BUTTON0] = 0;
        way.back();
        g_commands.clear();
        for (int i = 0; i < 40; ++i)
            centre(back, true);
        ASSERT_EQ(g_gameMenu->TopPage(), options) << way.what;
        EXPECT_FLOAT_EQ(slider->value, held) << way.what << ": the knob stays";
        centre(back, false);
        const std::vector<std::string> closed{"CloseCurrent();"};
        EXPECT_EQ(g_commands, way.shownAtOnce ? closed : std::vector<std::string>{}) << way.what;
        g_commands.clear();
        centre(back, true);
        centre(back, false);
        EXPECT_EQ(g_commands, closed) << way.what << ": a click after";
    }
}

}  // namespace
