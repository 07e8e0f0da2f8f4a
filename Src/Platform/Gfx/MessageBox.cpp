/*
 * Logs each message's caption and text, then shows it in an SDL message box unless boxes were
 * turned off by call or by environment.
 */
#include <SDL.h>

#include <atomic>
#include <cstdlib>

#include "Core/Log.h"
#include "Platform/Gfx/Gfx.h"

// -1 means undecided: the first box reads the environment, unless a setter call has already
// decided.
static std::atomic<int> s_boxesOff{-1};

void GfxSetMessageBoxesOff(int off)
{
    s_boxesOff = off ? 1 : 0;
}

void GfxMessageBox(const char* text, const char* caption, int icon)
{
    if (s_boxesOff < 0)
        s_boxesOff = std::getenv("ZD_NO_MSGBOX") ? 1 : 0;
    g_log.Print(LOG_RENDER, "%s: %s\n", caption ? caption : "", text ? text : "");
    if (s_boxesOff)
        return;
    Uint32 flags = icon == GFXMB_ICONERROR ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
    SDL_ShowSimpleMessageBox(flags, caption ? caption : "", text ? text : "", nullptr);
}
