// The screen fades: the script natives.
#pragma once

class cInterfaceFX {
public:
    static void s_FadeOut(float, int, int, float);
    static void s_FadeIn(float, int, int, float);
};
