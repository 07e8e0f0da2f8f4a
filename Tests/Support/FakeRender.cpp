#include "Support/FakeRender.h"

cFakeRender::cFakeRender() : previous(g_render)
{
    g_render = this;
}

cFakeRender::~cFakeRender()
{
    if (g_render == this)
        g_render = previous;
}

void cFakeRender::UnReadyPaint()
{
    ++paints;
    if (onPaint)
        onPaint();
}
