// A menu script run as the game runs it, on the real GL device in a window of a private X
// display, with mouse events injected into the window system (needs Xvfb; Mesa draws).
// A test opens the screen, starts the runtime over its files, starts the devices, then
// builds the menu; frames are read back for checking and for looking at.
#pragma once
#include "ScripterFixture.h"

#include "Engine/Console.h"
#include "Input/Input.h"
#include "Input/InputNatives.h"
#include "Interface/Menu.h"
#include "Render/Font.h"
#include "Support/GLScreen.h"
#include "Support/PrivateDisplay.h"
#include "Support/Screenshot.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class MenuScreenFixture : public ScripterTest {
protected:
    // The display (screen: Xvfb's WxHxD) and the configuration for a w x h window; false when the test skips.
    bool OpenScreen(int w, int h, const char* screen = "640x480x24")
    {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
            return false;
        // Other tests' windows on a shared display would take the focus and with it the exclusive mouse.
        WndShutdown();
        display.reset(new cPrivateDisplay(screen));
        EXPECT_TRUE(display->Up());
        width = w;
        height = h;
        Windowed = 1, XRes = w, YRes = h, BPP = 32, ZBPP = 24;
        savedInput = g_inputConfig;
        g_inputConfig = {&useJoystick, &useForceFB, &XRes, &YRes};
        savedSpeed = mouseSpd;
        mouseSpd = 0.075f;  // one pixel a count
        opened = true;
        return true;
    }
    // The window, the device, the mouse and the console, after the runtime has started.
    void StartDevices()
    {
        tWndClass wc = {0, &WndDefProc, nullptr, nullptr, "MenuScreenFixture"};
        ASSERT_EQ(WndRegisterClass(&wc), 1);
        window = WndCreate("MenuScreenFixture", "menu", WNDS_CAPTION, width, height, nullptr);
        ASSERT_NE(window, 0u);
        WndShow(window, WND_SW_SHOWNORMAL);
        render = new cRenderDX;
        g_render = render;
        ASSERT_EQ(render->Init(window, 0), 1);
        ASSERT_EQ(render->Select(), 1);
        ASSERT_EQ(render->Restart(), 1);

        g_input = new cInput;
        ASSERT_EQ(g_input->Init(nullptr, reinterpret_cast<void*>(uintptr_t(window))), 1);
        // The server's own mapping and focus events come first, so they cannot take the focus back later.
        for (int i = 0; i < 30; ++i) {
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        WndInjectSystemEvent(window, WNDSYS_FOCUS_GAINED);
        Drain();
        cInputDevice* mouse = g_input->FindDevice(INPUT_MOUSE);
        ASSERT_NE(mouse, nullptr);
        mouse->Aquire();
        g_input->Update();

        console = new cConsole;
        g_console = console;
        savedFont = g_boldFont;
    }
    void TearDown() override
    {
        if (opened) {
            DestroyGameMenu();
            g_boldFont = savedFont;
            g_console = nullptr;
            delete console;
            DoneInput();
            g_render = nullptr;
            delete render;
            if (window)
                WndDestroy(window);
            WndShutdown();
            display.reset();
            g_inputConfig = savedInput;
            mouseSpd = savedSpeed;
        }
        ScripterTest::TearDown();
    }
    void Drain()
    {
        tWndMsg msg;
        while (WndPeekMessage(&msg))
            WndDispatchMessage(&msg);
    }
    // One game frame of dt seconds: the pump, the input, the menu, the console's commands, then the
    // drawing (the menu, then the console over it).
    // The back buffer as read back.
    std::vector<uint32_t> Frame(float dt = 0.05f)
    {
        Drain();
        g_input->Update();
        g_gameMenu->Update(dt);
        console->Update(dt);
        EXPECT_EQ(render->StartFrame(), 1);
        render->Clear(0xFF000000, 1);
        g_gameMenu->Draw();
        console->Draw();
        cGfxSurface* back = render->GetBackBuffer();
        EXPECT_EQ(render->EndFrame(), 1);
        // The mode's size: a mode change resizes the back buffer.
        std::vector<uint32_t> pixels(size_t(XRes) * size_t(YRes));
        EXPECT_EQ(back->ReadPixels(pixels.data(), uint32_t(pixels.size())), GFX_OK);
        return pixels;
    }
    std::vector<uint32_t> Frames(int n)
    {
        std::vector<uint32_t> last;
        for (int i = 0; i < n; ++i)
            last = Frame();
        return last;
    }
    int TopPageId() const
    {
        cMenuPage* top = g_gameMenu->TopPage();
        return top ? top->id : -1;
    }

    int width = 640, height = 480;
    bool opened = false;
    tInputConfig savedInput{};
    float savedSpeed = 0.5f;
    std::unique_ptr<cPrivateDisplay> display;
    tWndHandle window = 0;
    cRenderDX* render = nullptr;
    cConsole* console = nullptr;
    cFont* savedFont = nullptr;
};
