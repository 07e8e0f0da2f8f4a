// The HUD and its visual keeper as the rest of the engine sees them: the script
// natives that build the HUDs, their reload after a resolution change.
#pragma once
#include "Interface/Visual.h"

// Destroys and rebuilds the HUDs for the current screen size.
void ReloadHUD();
int CreateNewHUD();

// Width of the HUD's message box, read by HUDAddMessage.
extern int m_msgBoxXDim;

class cHUDBase {
public:
    static void SetHUDFnc(const char*);
    static void SetHUDShader(const char*);
    static void SetHUDColor(int);
    static int HUDAddStatic(float, float, float, float, float, float, float, float, int);
    static int HUDAddText(float, float, const char*, float, int);
    static int HUDAddSplashText(float, float, const char*, float, int, int);
    static int HUDAddMessage(const char*);
    static int HUDBigMessage(const char*, int);
    static int HUDAddColMessage(const char*, int);
    static int HUDPostMessage(const char*, const char*, int, float, int, int);
    static void LinkHUDItem(int, int, int);
    static void SetParam1(int, float);
    static void SetParam2(int, int, int, int, int);
    static void SetParam3(int, float);
    static void SetAnimParam(int, int, float, float, float);
    static void SetAnimFlags(int, int);
    static void SetVisParam3(int, float);
    static void SetVisAnimParam(int, int, float, float, float);
    static void SetVisAnimFlags(int, int);
    static void SetSound(int, const char*);
    static int HUDAddVisual(int);
    static void AddQuadToVisual(int, float, float, float, float, float, float, int);
    static void SetQuadParam(float, int, float);
    static void SetMultiPar(int, float);
    static int HUDAddItem(int, float, float, float, float, int);
    static void HUDItemSound(int, int, const char*);
    static void HUDSetDim(int, float, float);
    static int SetAsSubitemTo(int, int);
    static void SetHUDMsgID(int);
    static int AddHUDAnim(const char*, const char*, const char*);
    static int GetHUDAnim(const char*);
    static void SetItemAsSlot(int);
};
