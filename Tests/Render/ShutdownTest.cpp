// The game's shutdown on the GL device: the application (with its window) and the renderer go in
// either order, and every device resource is released while its context still lives.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Core/Log.h"
#include "Engine/App.h"
#include "Engine/Config.h"
#include "Engine/Services.h"
#include "Render/PProcess.h"
#include "Render/RenderDX/RenderDX.h"
#include "Render/ShaderManager.h"
#include "Render/Texture.h"
#include "Support/GLScreen.h"
#include "Support/LogCapture.h"

namespace {

// The game's start-up on the application's window, then its shutdown; the exit code says how
// far it came (0: all of it).
int StartAndStop(bool applicationFirst)
{
    tSavedConfig saved;
    Windowed = 1;
    XRes = 640;
    YRes = 480;
    BPP = 32;
    ZBPP = 24;
    r_useRenderTarget = 1;
    cApp* app = new cApp;
    if (app->InitWnd(nullptr, WND_SW_SHOW, nullptr, 1, 640, 480) != 1)
        return 2;
    InitRender();
    if (!g_render || g_render->Init(app->hwnd, 0) != 1 || !SelectVideoMode(g_render) || g_render->Restart() != 1)
        return 3;
    cPProcess* glow = g_render->CreatePProcess(1);
    // A texture of the shader manager, which the renderer deletes after its device.
    cTexture* texture = g_shaderManager->GetTexture(g_shaderManager->InsertTexture("kept"));
    if (!glow || !texture || !texture->MakeRenderTarget())
        return 4;
    if (g_render->StartFrame() != 1 || g_render->EndFrame() != 1)
        return 5;
    if (applicationFirst) {
        g_render->RemPProcess(glow);
        delete glow;
        delete app;
        DoneRender();
    } else {
        DoneRender();
        delete glow;
        delete app;
    }
    g_log.Print(LOG_SYSTEM, "shut down\n");
    return 0;
}

TEST(Shutdown, DeviceAndWindowGoInEitherOrder)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool applicationFirst : {true, false}) {
        SCOPED_TRACE(applicationFirst ? "application, then renderer" : "renderer, then application");
        EXPECT_EXIT(
            {
                cLogCapture log;
                int code = StartAndStop(applicationFirst);
                if (code == 0 && log.FileText().find("[SYSTEM]: shut down\n") == std::string::npos)
                    code = 6;
                std::exit(code);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
