#include "Render/Render.h"

#include "Core/Log.h"
#include "Core/NotThereYet.h"

cRender* g_render = nullptr;

cRender::cRender() : shader2D(-1), ready(0) {}

cRender::~cRender() {}

void DoneRender()
{
    delete g_render;
    g_render = nullptr;
}

cRender* CreateRenderDX()
{
    NotThereYet(LOG_RENDER, "cRenderDX");
    return nullptr;
}
