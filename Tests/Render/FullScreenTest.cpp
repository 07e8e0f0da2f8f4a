// Full screen on a wide desktop: the mode's picture keeps its aspect with bars beside it, and the
// mouse moves through the same rectangle. Runs on a 16:9 display of its own whose screen it reads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "Engine/Config.h"
#include "Platform/Input.h"
#include "Platform/Window.h"
#include "Render/RenderDX/RenderDX.h"
#include "Support/GLScreen.h"
#include "Support/PrivateDisplay.h"
#include "Support/Screenshot.h"

namespace {

long Proc(const tWndMsg* msg)
{
    return WndDefProc(msg);
}

TEST(PictureRect, KeepsTheAspectCentredInTheArea)
{
    const struct {
        int pw, ph, aw, ah;
        tWndRect want;
    } cases[] = {
        {640, 480, 1920, 1080, {240, 0, 1440, 1080}}, // 4:3 on 16:9: bars at the sides
        {1280, 720, 1024, 768, {0, 96, 1024, 576}},   // 16:9 on 4:3: bars above and below
        {640, 480, 800, 600, {0, 0, 800, 600}},       // the same aspect fills the area
        {800, 600, 1366, 768, {171, 0, 1024, 768}},
        {640, 480, 0, 0, {0, 0, 0, 0}},               // a minimised window
        {0, 0, 640, 480, {0, 0, 640, 480}},           // no picture yet
    };
    for (const auto& c : cases) {
        tWndRect r = WndFitPicture(c.pw, c.ph, c.aw, c.ah);
        EXPECT_EQ(r.x, c.want.x) << c.pw << "x" << c.ph << " in " << c.aw << "x" << c.ah;
        EXPECT_EQ(r.y, c.want.y) << c.pw << "x" << c.ph << " in " << c.aw << "x" << c.ah;
        EXPECT_EQ(r.w, c.want.w) << c.pw << "x" << c.ph << " in " << c.aw << "x" << c.ah;
        EXPECT_EQ(r.h, c.want.h) << c.pw << "x" << c.ph << " in " << c.aw << "x" << c.ah;
    }
}

class FullScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs Xvfb (test.sh installs it)";
        WndShutdown(); // the window system comes up again on the test's own display
        display.reset(new cPrivateDisplay("1280x720x24", true));
        ASSERT_TRUE(display->Up());
        tWndClass wc = {0, &Proc, nullptr, nullptr, "FullScreenTest"};
        ASSERT_EQ(WndRegisterClass(&wc), 1);
        window = WndCreate("FullScreenTest", "full", WNDS_POPUP, 1280, 720, nullptr);
        ASSERT_NE(window, 0u);
        WndShow(window, WND_SW_SHOW);
    }
    void TearDown() override
    {
        delete mouse;
        delete input;
        g_render = nullptr;
        delete render;
        if (window)
            WndDestroy(window);
        WndShutdown();
        display.reset();
    }
    // What the screen shows once the centre has turned white; empty when it never does.
    std::vector<uint32_t> Screen()
    {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        for (int i = 0; i < 100; ++i) {
            tWndMsg m;
            while (WndPeekMessage(&m)) {
            }
            if (display->ReadScreen(pixels, &w, &h) && w == 1280 && h == 720 && pixels[360 * 1280 + 640] == 0xFFFFFF)
                return pixels;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return {};
    }
    // The mouse's movement along x and y from its records.
    void Motion(int* dx, int* dy)
    {
        tInpRecord records[64];
        int count = 64;
        ASSERT_EQ(mouse->GetRecords(records, &count), INP_OK);
        *dx = *dy = 0;
        for (int i = 0; i < count; ++i)
            (records[i].offset == INP_MOUSE_X ? *dx : *dy) += int32_t(records[i].data);
    }

    std::unique_ptr<cPrivateDisplay> display;
    tSavedConfig saved;
    tWndHandle window = 0;
    cRenderDX* render = nullptr;
    cInpSystem* input = nullptr;
    cInpDevice* mouse = nullptr;
};

TEST_F(FullScreen, AFourByThreeModeGetsBarsAtTheSidesAndTheMouseFollowsThePicture)
{
    // Full screen is a desktop-sized window (the test's server has no window manager to make one,
    // so the window is given the desktop's size itself).
    ASSERT_EQ(WndSetClientRect(window, 0, 0, 1280, 720), 1);
    Windowed = 1;
    XRes = 640;
    YRes = 480;
    BPP = 32;
    ZBPP = 24;
    render = new cRenderDX;
    g_render = render;
    ASSERT_EQ(render->Init(window, 0), 1);
    ASSERT_EQ(render->Select(), 1);
    ASSERT_EQ(render->Restart(), 1);
    ASSERT_EQ(render->backBufferDesc.width, 640u);
    ASSERT_EQ(render->StartFrame(), 1);
    render->Clear(0xFFFFFFFF, 1);
    ASSERT_EQ(render->EndFrame(), 1);

    std::vector<uint32_t> pixels = Screen();
    ASSERT_FALSE(pixels.empty()) << "the picture never reached the screen";
    WriteScreenshot("fullscreen.png", pixels, 1280, 720);
    auto at = [&](int x, int y) { return pixels[size_t(y) * 1280 + x]; };
    // 640x480 scaled to 960x720, from x = 160 to 1120.
    for (int y : {1, 360, 718}) {
        EXPECT_EQ(at(2, y), 0u) << y;
        EXPECT_EQ(at(157, y), 0u) << y;
        EXPECT_EQ(at(163, y), 0xFFFFFFu) << y;
        EXPECT_EQ(at(1116, y), 0xFFFFFFu) << y;
        EXPECT_EQ(at(1123, y), 0u) << y;
        EXPECT_EQ(at(1277, y), 0u) << y;
    }

    // The width of the picture on the screen moves the mouse across the picture's 640 pixels;
    // single pixels add up.
    input = InpCreateSystem();
    ASSERT_NE(input, nullptr);
    mouse = input->CreateDevice(INP_KIND_MOUSE, 0);
    ASSERT_NE(mouse, nullptr);
    ASSERT_EQ(mouse->SetCooperativeLevel(window, INP_NONEXCLUSIVE | INP_BACKGROUND), INP_OK);
    ASSERT_EQ(mouse->SetBufferSize(64), INP_OK);
    ASSERT_EQ(mouse->Acquire(), INP_OK);
    int dx = 0, dy = 0;
    InpInjectMouseMotion(960, -360);
    Motion(&dx, &dy);
    EXPECT_EQ(dx, 640);
    EXPECT_EQ(dy, -240);
    for (int i = 0; i < 3; ++i)
        InpInjectMouseMotion(1, -1);
    Motion(&dx, &dy);
    EXPECT_EQ(dx, 2);
    EXPECT_EQ(dy, -2);
}

} // namespace
