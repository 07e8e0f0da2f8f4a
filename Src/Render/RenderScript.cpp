#include "Core/Log.h"
#include "Core/NotThereYet.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"

void cRender::ShouldApply()
{
    NotThereYet(LOG_RENDER, "cRender::ShouldApply");
}

void cRender::s_EnableFog(int)
{
    NotThereYet(LOG_RENDER, "cRender::s_EnableFog");
}

void cRender::s_FogParams(float, float, int)
{
    NotThereYet(LOG_RENDER, "cRender::s_FogParams");
}

void ToggleBloom()
{
    NotThereYet(LOG_RENDER, "ToggleBloom");
}

void RenderNewSettings(int, int)
{
    NotThereYet(LOG_RENDER, "cRenderDX::NewSettings");
}
