#include "Render/Render.h"

cRender* g_render = nullptr;

cRender::cRender() : ready(0) {}

cRender::~cRender() {}

void DoneRender()
{
    delete g_render;
    g_render = nullptr;
}
