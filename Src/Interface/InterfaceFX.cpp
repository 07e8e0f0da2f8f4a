#include "Interface/InterfaceFX.h"

#include "Core/Log.h"
#include "Core/NotThereYet.h"

cInterfaceFX* g_interfaceFX = nullptr;

void cInterfaceFX::s_FadeOut(float, int, int, float)
{
    NotThereYet(LOG_GAME, "cInterfaceFX::s_FadeOut");
}

void cInterfaceFX::s_FadeIn(float, int, int, float)
{
    NotThereYet(LOG_GAME, "cInterfaceFX::s_FadeIn");
}
