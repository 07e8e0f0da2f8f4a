/*
 * Script natives for the renderer. The fog and settings calls go through g_render and do nothing
 * without it, and the fog calls log when it is missing. ToggleBloom only flips the r_glowEnabled
 * variable and logs the new state.
 */
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"

void cRender::ShouldApply()
{
    if (!g_render)
        return;
    bool same = Windowed == g_render->windowed && renderMode == g_render->modeIndex && VSync == sVSync;
    setupChg = same ? 0 : 1;
}

void cRender::s_EnableFog(int on)
{
    if (!g_render) {
        g_log.Print(LOG_SYSTEM, "Render not initialized !\n");
        return;
    }
    // Only exactly 1 turns fog on; 2 or -1 turn it off.
    g_render->EnableFog(on == 1 ? 1 : 0);
}

void cRender::s_FogParams(float start, float end, int colour)
{
    if (!g_render) {
        g_log.Print(LOG_SYSTEM, "Render not initialized !\n");
        return;
    }
    g_render->SetFogColor((uint32_t)colour);
    g_render->SetFogRange(start, end);
}

void ToggleBloom()
{
    if (r_glowEnabled == 1) {
        r_glowEnabled = 0;
        g_log.Print(LOG_SYSTEM, "Bloom OFF !\n");
    } else {
        r_glowEnabled = 1;
        g_log.Print(LOG_SYSTEM, "Bloom ON !\n");
    }
}

void RenderNewSettings(int mode, int windowedMode)
{
    if (g_render)
        g_render->NewSettings(mode, windowedMode);
}
