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

void cFakeRender::Flush2D()
{
    flushes.push_back(shader2D);
}

int cFakeRender::DrawTriangle2D(const tPoint2& p0, const tPoint2& t0, const tPoint2& p1, const tPoint2& t1,
                                 const tPoint2& p2, const tPoint2& t2, uint32_t colour, float)
{
    triangles.push_back({{p0, p1, p2}, {t0, t1, t2}, colour, shader2D});
    return 1;
}
