/*
 * Records draws instead of rendering them. The constructor saves g_render and takes its place, and
 * the destructor hands it back only if it still holds this object. StartFrame wipes the records of
 * the previous frame, including the texts of listed fonts, before the base class starts a frame.
 * Each triangle and line keeps the shader and world matrix in force when it arrived.
 */
#include "Support/FakeRender.h"

cFakeRender::cFakeRender() : previous(g_render)
{
    g_render = this;
}

cFakeRender::~cFakeRender()
{
    // The current camera is cleared only when it points at this object's camera, so the pointer is
    // not left to a destroyed member.
    if (currentCamera == &camera)
        currentCamera = nullptr;
    // If another renderer took g_render in the meantime, it is left in place.
    if (g_render == this)
        g_render = previous;
}

int cFakeRender::StartFrame()
{
    lines3D.clear();
    selects.clear();
    triangles3D.clear();
    triangles.clear();
    flushes.clear();
    // Fonts that were unlisted keep their texts across frames.
    for (cFakeFont* font : fonts)
        font->texts.clear();
    return cRender::StartFrame();
}

void cFakeRender::UnReadyPaint()
{
    ++paints;
    if (onPaint)
        onPaint();
}

void cFakeRender::Flush2D()
{
    // Only the 2D shader in force at the flush is recorded; no vertices are kept.
    flushes.push_back(shader2D);
}

int cFakeRender::DrawTriangle2D(const tPoint2& p0, const tPoint2& t0, const tPoint2& p1, const tPoint2& t1,
                                 const tPoint2& p2, const tPoint2& t2, uint32_t colour, float)
{
    triangles.push_back({{p0, p1, p2}, {t0, t1, t2}, colour, shader2D});
    return 1;
}

void cFakeRender::UseCamera()
{
    camera.eye = {0, 0, 0};
    camera.direction = {0, 0, 1};
    camera.up = {0, 1, 0};
    camera.right = {1, 0, 0};
    camera.focalLength = 500;
    camera.viewportWidth = 640;
    camera.viewportHeight = 480;
    currentCamera = &camera;
}

int cFakeRender::SelectShader(int id)
{
    selected = id;
    selects.push_back(id);
    return cRender::SelectShader(id);
}

int cFakeRender::DrawTriangle(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                              const tVector3& p2, const tPoint2& uv2, uint32_t colour)
{
    // selected is the id given to the last SelectShader, or -1 if none was selected. worldMatrix
    // is copied as it stands at this draw.
    triangles3D.push_back({{p0, p1, p2}, {uv0, uv1, uv2}, colour, selected, worldMatrix});
    return 1;
}

int cFakeRender::DrawLine3D(const tVector3& p0, const tVector3& p1, uint32_t colour0, uint32_t colour1)
{
    lines3D.push_back({p0, p1, colour0, colour1, worldMatrix});
    return 1;
}
