// The screen fades: the script natives.
#pragma once
#include <cstdint>

class cInterfaceFX {
public:
    cInterfaceFX() : fadeColour(0xFF000000), flags(0) {}
    virtual ~cInterfaceFX() {}
    cInterfaceFX(const cInterfaceFX&) = delete;
    cInterfaceFX& operator=(const cInterfaceFX&) = delete;

    static void s_FadeOut(float, int, int, float);
    static void s_FadeIn(float, int, int, float);

    uint32_t fadeColour;  // ARGB
    int32_t flags;
};

extern cInterfaceFX* g_interfaceFX;
