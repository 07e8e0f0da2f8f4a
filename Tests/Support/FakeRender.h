// A renderer that draws nothing: it installs itself as g_render for its
// lifetime and counts what the engine asks of it.
#pragma once
#include "Render/Render.h"

#include <functional>

class cFakeRender : public cRender {
public:
    cFakeRender();
    ~cFakeRender() override;

    void UnReadyPaint() override;

    int paints = 0;
    std::function<void()> onPaint; // runs inside each paint

private:
    cRender* previous;
};
