#include "Interface/HUD.h"

#include "Core/Log.h"
#include "Core/NotThereYet.h"

int m_msgBoxXDim = 0;

void ReloadHUD()
{
    NotThereYet(LOG_GAME, "ReloadHUD");
}

int CreateNewHUD()
{
    NotThereYet(LOG_GAME, "CreateNewHUD");
    return -1;
}

void cHUDBase::SetHUDFnc(const char*)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetHUDFnc");
}

void cHUDBase::SetHUDShader(const char*)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetHUDShader");
}

void cHUDBase::SetHUDColor(int)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetHUDColor");
}

int cHUDBase::HUDAddStatic(float, float, float, float, float, float, float, float, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::HUDAddStatic"); return -1;
}

int cHUDBase::HUDAddText(float, float, const char*, float, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::HUDAddText"); return -1;
}

int cHUDBase::HUDAddSplashText(float, float, const char*, float, int, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::HUDAddSplashText"); return -1;
}

int cHUDBase::HUDAddMessage(const char*)
{
    NotThereYet(LOG_GAME, "cHUDBase::HUDAddMessage"); return -1;
}

int cHUDBase::HUDBigMessage(const char*, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::HUDBigMessage"); return -1;
}

int cHUDBase::HUDAddColMessage(const char*, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::HUDAddColMessage"); return -1;
}

int cHUDBase::HUDPostMessage(const char*, const char*, int, float, int, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::HUDPostMessage"); return -1;
}

void cHUDBase::LinkHUDItem(int, int, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::LinkHUDItem");
}

void cHUDBase::SetParam1(int, float)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetParam1");
}

void cHUDBase::SetParam2(int, int, int, int, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetParam2");
}

void cHUDBase::SetParam3(int, float)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetParam3");
}

void cHUDBase::SetAnimParam(int, int, float, float, float)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetAnimParam");
}

void cHUDBase::SetAnimFlags(int, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetAnimFlags");
}

void cHUDBase::SetVisParam3(int, float)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetVisParam3");
}

void cHUDBase::SetVisAnimParam(int, int, float, float, float)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetVisAnimParam");
}

void cHUDBase::SetVisAnimFlags(int, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetVisAnimFlags");
}

void cHUDBase::SetSound(int, const char*)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetSound");
}

int cHUDBase::HUDAddVisual(int)
{
    NotThereYet(LOG_GAME, "cHUDBase::HUDAddVisual"); return -1;
}

void cHUDBase::AddQuadToVisual(int, float, float, float, float, float, float, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::AddQuadToVisual");
}

void cHUDBase::SetQuadParam(float, int, float)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetQuadParam");
}

void cHUDBase::SetMultiPar(int, float)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetMultiPar");
}

int cHUDBase::HUDAddItem(int, float, float, float, float, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::HUDAddItem"); return -1;
}

void cHUDBase::HUDItemSound(int, int, const char*)
{
    NotThereYet(LOG_GAME, "cHUDBase::HUDItemSound");
}

void cHUDBase::HUDSetDim(int, float, float)
{
    NotThereYet(LOG_GAME, "cHUDBase::HUDSetDim");
}

int cHUDBase::SetAsSubitemTo(int, int)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetAsSubitemTo"); return -1;
}

void cHUDBase::SetHUDMsgID(int)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetHUDMsgID");
}

int cHUDBase::AddHUDAnim(const char*, const char*, const char*)
{
    NotThereYet(LOG_GAME, "cHUDBase::AddHUDAnim"); return -1;
}

int cHUDBase::GetHUDAnim(const char*)
{
    NotThereYet(LOG_GAME, "cHUDBase::GetHUDAnim"); return -1;
}

void cHUDBase::SetItemAsSlot(int)
{
    NotThereYet(LOG_GAME, "cHUDBase::SetItemAsSlot");
}
