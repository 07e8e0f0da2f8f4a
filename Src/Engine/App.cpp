#include "Engine/App.h"
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Render/Render.h"
#include "Render/ShaderManager.h"


namespace {
const char* const kAppName = "Zorvan Drift";

// Runs inside the dispatch of cApp::Run; not traced.
long AppWndProc(const tWndMsg* msg)
{
    switch (msg->type) {
    case WNDMSG_CREATE:
        WndSetUserData(msg->window, msg->data);
        break;
    case WNDMSG_PAINT:
        if (g_render)
            g_render->UnReadyPaint();
        break;
    case WNDMSG_CLOSE:
        // The window stays until the application goes: the services still release their
        // device resources through it after the pump ends.
        WndPostQuitMessage(0);
        return 0;
    case WNDMSG_ACTIVATEAPP:
        if (cApp* app = static_cast<cApp*>(WndGetUserData(msg->window)))
            app->Activate(msg->param);
        break;
    default:
        break;
    }
    return WndDefProc(msg);
}
}

cApp::cApp() : hwnd(0), active(0)
{
    TRACE_BEGIN("cApp::cApp");
    TRACE_END;
}

cApp::~cApp()
{
    TRACE_BEGIN("cApp::~cApp");
    // The window must not outlive the object its procedure calls.
    if (WndIsWindow(hwnd))
        WndDestroy(hwnd);
    TRACE_END;
}

int cApp::Init(void* instance, int showCmd, void* icon)
{
    TRACE_BEGIN("cApp::Init");
    return InitWnd(instance, showCmd, icon, 0, 640, 480);
    TRACE_END;
}

int cApp::InitWnd(void* instance, int showCmd, void* icon, int windowed, int width, int height)
{
    TRACE_BEGIN("cApp::InitWnd");
    tWndClass wc = {WNDCS_HREDRAW | WNDCS_VREDRAW, &AppWndProc, instance, icon, kAppName};
    if (!WndRegisterClass(&wc)) {
        g_log.Print(LOG_SYSTEM, " >>>>>>>>>>>>>>>>>>>>>> ClassRegister failed !...!\n");
        return 0;
    }
    // width x height is the client area; the window system adds caption and frame.
    int style = windowed ? (WNDS_CAPTION | WNDS_SYSMENU | WNDS_SIZEFRAME) : WNDS_POPUP;
    hwnd = WndCreate(kAppName, kAppName, style, width, height, this);
    if (!hwnd) {
        g_log.Print(LOG_SYSTEM, " >>>>>>>>>>>>>>>>>>>>>> Create Window failed...!\n");
        return 0;
    }
    WndShow(hwnd, showCmd);
    WndUpdate(hwnd);
    return 1;
    TRACE_END;
}

void cApp::Run()
{
    TRACE_BEGIN("cApp::Run");
    tWndMsg msg;
    for (;;) {
        if (WndPeekMessage(&msg)) {
            if (msg.type == WNDMSG_QUIT)
                break;
            WndTranslateMessage(&msg);
            WndDispatchMessage(&msg);
        } else if (!active) {
            WndWaitMessage();
        } else if (g_render && g_render->ready) {
            MainLoop();
        }
    }
    TRACE_END;
}

void cApp::Activate(int flag)
{
    TRACE_BEGIN("cApp::Activate");
    active = flag;
    TRACE_END;
}

void cApp::Update(float frameTime)
{
    TRACE_BEGIN("cApp::Update");
    if (g_shaderManager)
        cShaderManager::Update(frameTime);
    ++g_frameCounter;
    TRACE_END;
}
