#include "Interface/Menu.h"

#include "Core/Log.h"
#include "Core/NotThereYet.h"

int mouseID = -1;

void ReloadGameMenu()
{
    NotThereYet(LOG_GAME, "ReloadGameMenu");
}

void cMenuBase::ActivateElement(int)
{
    NotThereYet(LOG_GAME, "cMenuBase::ActivateElement");
}

void cMenuBase::CloseElement(int)
{
    NotThereYet(LOG_GAME, "cMenuBase::CloseElement");
}

void cMenuBase::CloseCurrent()
{
    NotThereYet(LOG_GAME, "cMenuBase::CloseCurrent");
}

int cMenuBase::MenuAddVisual(int)
{
    NotThereYet(LOG_GAME, "cMenuBase::MenuAddVisual"); return -1;
}

void cMenuBase::AddQuadToVisual(int, float, float, float, float, float, float, int)
{
    NotThereYet(LOG_GAME, "cMenuBase::AddQuadToVisual");
}

int cMenuBase::CreateMenuItem(const char*, int, int, float, float, float, float)
{
    NotThereYet(LOG_GAME, "cMenuBase::CreateMenuItem"); return -1;
}

int cMenuBase::CreateMenuPage(const char*, int, int, float, float, float, float)
{
    NotThereYet(LOG_GAME, "cMenuBase::CreateMenuPage"); return -1;
}

int cMenuBase::CreateMenuButton(const char*, int, int, int, float, float, float, float)
{
    NotThereYet(LOG_GAME, "cMenuBase::CreateMenuButton"); return -1;
}

int cMenuBase::CreateMenuList(const char*, int, int, int, float, float, float, float)
{
    NotThereYet(LOG_GAME, "cMenuBase::CreateMenuList"); return -1;
}

int cMenuBase::CreateMenuBoxText(const char*, int, int, int, float, float, float, float)
{
    NotThereYet(LOG_GAME, "cMenuBase::CreateMenuBoxText"); return -1;
}

int cMenuBase::CreateMenuSlider(const char*, int, int, int, float, float, float, float)
{
    NotThereYet(LOG_GAME, "cMenuBase::CreateMenuSlider"); return -1;
}

int cMenuBase::CreateMenuCheck(const char*, int, int, int, float, float, float, float)
{
    NotThereYet(LOG_GAME, "cMenuBase::CreateMenuCheck"); return -1;
}

int cMenuBase::CreateMenuStatic(const char*, int, float, float, float, float)
{
    NotThereYet(LOG_GAME, "cMenuBase::CreateMenuStatic"); return -1;
}

int cMenuBase::CreateMenuText(const char*, int, float, float, float, int, int)
{
    NotThereYet(LOG_GAME, "cMenuBase::CreateMenuText"); return -1;
}

int cMenuBase::MenuAddShader(const char*)
{
    NotThereYet(LOG_GAME, "cMenuBase::MenuAddShader"); return -1;
}

void cMenuBase::SetQuadParam(float, int, float)
{
    NotThereYet(LOG_GAME, "cMenuBase::SetQuadParam");
}

void cMenuBase::SetQuadExtra(float, float)
{
    NotThereYet(LOG_GAME, "cMenuBase::SetQuadExtra");
}

void cMenuBase::SetAnimParam(int, float, float, float)
{
    NotThereYet(LOG_GAME, "cMenuBase::SetAnimParam");
}

void cMenuBase::SetAnimFlags(int)
{
    NotThereYet(LOG_GAME, "cMenuBase::SetAnimFlags");
}

void cMenuBase::LinkToItem(int)
{
    NotThereYet(LOG_GAME, "cMenuBase::LinkToItem");
}

void cMenuBase::LinkToVariabile(const char*)
{
    NotThereYet(LOG_GAME, "cMenuBase::LinkToVariabile");
}

void cMenuBase::DisableToVariabile(const char*)
{
    NotThereYet(LOG_GAME, "cMenuBase::DisableToVariabile");
}

void cMenuBase::InvisibleToVariabile(const char*)
{
    NotThereYet(LOG_GAME, "cMenuBase::InvisibleToVariabile");
}

void cMenuBase::SetParams1(float, float, float)
{
    NotThereYet(LOG_GAME, "cMenuBase::SetParams1");
}

void cMenuBase::SetParams2(int, int, int)
{
    NotThereYet(LOG_GAME, "cMenuBase::SetParams2");
}

void cMenuBase::SetParams3(int, const char*, int)
{
    NotThereYet(LOG_GAME, "cMenuBase::SetParams3");
}

void cMenuBase::SetCommand(const char*)
{
    NotThereYet(LOG_GAME, "cMenuBase::SetCommand");
}

void cMenuBase::SetCallback(int, const char*)
{
    NotThereYet(LOG_GAME, "cMenuBase::SetCallback");
}

void cMenuBase::OpenMenu()
{
    NotThereYet(LOG_GAME, "cMenuBase::OpenMenu");
}

void cMenuBase::CloseMenu()
{
    NotThereYet(LOG_GAME, "cMenuBase::CloseMenu");
}

void cMenuBase::BackupMenu()
{
    NotThereYet(LOG_GAME, "cMenuBase::BackupMenu");
}

void cMenuBase::SetSound(int, const char*)
{
    NotThereYet(LOG_GAME, "cMenuBase::SetSound");
}

void cMenuBase::SetMenuFlag(int)
{
    NotThereYet(LOG_GAME, "cMenuBase::SetMenuFlag");
}
