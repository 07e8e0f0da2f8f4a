// The application base: the one window, the message pump and the activity flag.
// The game derives from it and supplies the frame.
#pragma once
#include "Core/Timer.h" // g_frameCounter, raised by Update
#include "Platform/Window.h"

#include <cstdint>

class cBaseEntity;

class cApp {
public:
    cApp();
    virtual ~cApp();

    virtual int Init(void* instance, int showCmd, void* icon);
    virtual int InitWnd(void* instance, int showCmd, void* icon, int windowed, int width, int height);
    virtual void Run();
    virtual void MainLoop() {}
    virtual void Activate(int flag);
    virtual void UpdateInput() {}
    virtual void RenderFrame() {}
    virtual void Update(float frameTime);
    virtual void Loading() {}
    virtual void Reserved() {}
    virtual cBaseEntity* CreatePlayer() { return nullptr; }
    virtual void SetPause(int on) {}
    virtual void UpdateMenu(float frameTime) {}
    virtual void RenderMenu() {}
    virtual void InitMenu() {}
    virtual void UpdateLScreen(float frameTime) {}
    virtual void RenderLScreen() {}
    virtual void InitLScreen() {}
    virtual void CloseLScreen() {}

    tWndHandle hwnd;
    int active;
};

