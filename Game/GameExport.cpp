// The game's script exports, and the campaign natives they name.
#include "MainApp.h"

#include "HUDGameItems.h"
#include "HUDPDA.h"
#include "HUDTimer.h"

#include "Core/Log.h"
#include "Interface/Menu.h"
#include "Interface/MenuItem.h"
#include "Interface/MenuText.h"
#include "Script/Runtime/ExportRows.h"

#include <cstring>

cCampaign* g_curCampaign = nullptr;

// The selection item's, the radar's and the indicator's script settings; their items read them.
int g_selFlags = 0;
int HUDtrgLock = -1, HUDtrgBase = -1, HUDtrgGauge = -1, HUDtrgImage = -1;
float HUDradSize = 0.0f, HUDradX = 0.0f, HUDradY = 0.0f;
int HUDIndArr = 1;
float HUDIndXS = 0.0f, HUDIndYS = 0.0f, HUDIndSX = 0.0f, HUDIndSY = 0.0f, HUDIndMX = 0.0f, HUDIndMY = 0.0f,
      HUDIndPY = 0.0f;

namespace {

void FillMenuText(int itemID, const char* text)
{
    if (!g_gameMenu)
        return;
    // A level without a text empties the box: a text box keeps its old text when given none, which
    // would show the level before's. The text keeps as far from the box's right edge as from its left.
    if (cMenuItem* item = g_gameMenu->SearchItem(itemID)) {
        const auto* box = dynamic_cast<const cMenuText*>(item);
        const float inset = box ? box->left - box->x : 0.0f;
        item->SetParams3(-1, text ? text : "", inset > 0.0f && inset < box->width ? int(inset) : 0);
    }
}

cLevelInfo* ProfileLevel()
{
    if (!g_mainApp)
        return nullptr;
    cCampaignStatus* s = g_mainApp->profile.GetActiveCampaign();
    return s ? s->GetCurrentLevel() : nullptr;
}

// The level of that name in any campaign, or null.
cLevelInfo* FindLevel(const char* name)
{
    for (int c = 0; g_mainApp && name && *name && g_mainApp->Campaign(c); ++c) {
        cCampaign* campaign = g_mainApp->Campaign(c);
        for (int i = 0; i < campaign->LevelCount(); ++i)
            if (cLevelInfo* level = campaign->Level(i))
                if (level->name && std::strcmp(level->name, name) == 0)
                    return level;
    }
    return nullptr;
}

// A level ends on the menu map's debriefing: whatever page was left stacked (the pause page of a
// resumed game, the lost ship's page) goes, so that the menu map opens the debriefing.
void EndLevel(int won)
{
    m_win = won;
    m_loose = !won;
    // A page left stacked under a closed menu is not shown: closing it would only sound.
    if (g_gameMenu && g_gameMenu->IsOpen())
        cMenuBase::CloseCurrent();
    cMenuBase::CloseMenu();
    cMainApp::SetMap("MapMenu");
}

}  // namespace

void cMainApp::CreateCampaign(const char* name)
{
    if (!name || !*name)
        return;
    g_log.Print(LOG_GAME, "\tCreating campaign: %s\n", name);
    if (!campaigns)
        campaigns = new cPtrArray<cCampaign>(4, 4);
    cCampaign* c = new cCampaign;
    c->SetName(name);
    campaigns->Append(c);
    g_curCampaign = c;
}

void cMainApp::OnNewCampaign()
{
    profile.Reset();
    if (cCampaign* first = Campaign(0))
        profile.StartCampaign(first);
}

void cMainApp::s_CreateCampaign(const char* name)
{
    if (g_mainApp)
        g_mainApp->CreateCampaign(name);
}

void cMainApp::s_AddLevel(const char* name, int flags, int, int)
{
    if (!name || !*name || !g_curCampaign)
        return;
    g_curCampaign->AddLevel(name, flags);
    g_log.Print(LOG_GAME, "\t\tAdding level: %s (%i)\n", name, flags);
}

void cMainApp::s_OnNewCampaign()
{
    if (g_mainApp)
        g_mainApp->OnNewCampaign();
}

void cMainApp::s_TestFinal()
{
    if (g_mainApp)
        g_mainApp->profile.TestFinal();
}

void cMainApp::s_AdvanceLevel()
{
    if (g_mainApp)
        g_mainApp->profile.AdvanceLevel();
}

void cMainApp::s_WinGame()
{
    EndLevel(1);
}

void cMainApp::s_LooseGame()
{
    EndLevel(0);
}

void cMainApp::s_FillLevelInfo(int itemID, int)
{
    if (cLevelInfo* level = ProfileLevel())
        FillMenuText(itemID, level->text);
}

void cMainApp::s_FillDebriefing(int itemID, int)
{
    // Off the campaign (a single mission) the level flown is not the campaign's current one.
    cLevelInfo* level = m_offCampaign == 1 && g_mainApp ? FindLevel(g_mainApp->levelFlown) : ProfileLevel();
    if (level)
        FillMenuText(itemID, m_win ? level->winText : level->looseText);
}

void cMainApp::s_FillMapInfo(int itemID, const char* map)
{
    cLevelInfo* level = FindLevel(map);
    if (!level)
        g_log.Print(LOG_GAME, "No level \"%.64s\" in the campaigns: its briefing is empty\n", map ? map : "");
    FillMenuText(itemID, level ? level->text : nullptr);
}

const char* cMainApp::NewCampaignMap()
{
    cCampaign* first = g_mainApp ? g_mainApp->Campaign(0) : nullptr;
    cLevelInfo* level = first ? first->Level(0) : nullptr;
    return level && level->name ? level->name : "";
}

void CustomExport()
{
    g_log.Print(LOG_SCRIPTER, "MSREP %s\n", "cObjPlayer");
    ExportNative<&cMainApp::SetPlayerClass>("SetPlayerClass");
    ExportNative<&cMainApp::GetPlayerID>("GetPlayerID");
    ExportNative<&cMainApp::LoadScript>("LoadScript");
    ExportNative<&cMainApp::SetMap>("map");
    ExportNative<&cMainApp::RealSetMap>("sv_map");
    ExportNative<&cMainApp::s_CreateCampaign>("AddCampaign");
    ExportNative<&cMainApp::s_OnNewCampaign>("OnNewCampaign");
    ExportNative<&cMainApp::s_TestFinal>("TestFinal");
    ExportNative<&cMainApp::s_AdvanceLevel>("AdvanceLevel");
    ExportNative<&cMainApp::s_WinGame>("WinGame");
    ExportNative<&cMainApp::s_LooseGame>("LooseGame");
    ExportNative<&cMainApp::s_FillLevelInfo>("FillLevelInfo");
    ExportNative<&cMainApp::s_FillDebriefing>("FillDebriefing");
    ExportNative<&cMainApp::s_AddLevel>("AddLevel");
    ExportNative<&cMainApp::GetMap>("CurrentMap");
    ExportNative<&cMainApp::GetProfileMap>("ProfileMap");
    ExportConstants({{"LEVEL_FLAG_NOTCRITICAL", LEVEL_FLAG_NOTCRITICAL}});
    ExportVar("m_canCont", &m_canCont);
    ExportVar("m_notCont", &m_notCont);
    ExportVar("m_canSkip", &m_canSkip);
    ExportVar("m_win", &m_win);
    ExportVar("m_loose", &m_loose);
    ExportVar("m_offCampaign", &m_offCampaign);
    ExportNative<&cHUDSelection::SetTargetDir>("HUDSetTargetDir");
    ExportNative<&cHUDSelection::SetMisGlow>("HUDSetMissionGlow");
    ExportVar("g_selFlags", &g_selFlags);
    ExportVar("HUDtrgLock", &HUDtrgLock);
    ExportVar("HUDtrgBase", &HUDtrgBase);
    ExportVar("HUDtrgGauge", &HUDtrgGauge);
    ExportVar("HUDtrgImage", &HUDtrgImage);
    ExportConstants({{"HUD_SELECTION_USERING", 1}, {"HUD_SELECTION_DRAWFX", 2}});
    HUDPDAExport();
    ExportVar("HUDradSize", &HUDradSize);
    ExportVar("HUDradX", &HUDradX);
    ExportVar("HUDradY", &HUDradY);
    ExportNative<&cHUDIndicator::AddElement>("HUDIndElement");
    ExportVar("HUDIndArr", &HUDIndArr);
    for (auto [name, value] : {std::pair{"HUDIndXS", &HUDIndXS}, {"HUDIndYS", &HUDIndYS}, {"HUDIndSX", &HUDIndSX},
                               {"HUDIndSY", &HUDIndSY}, {"HUDIndMX", &HUDIndMX}, {"HUDIndMY", &HUDIndMY},
                               {"HUDIndPY", &HUDIndPY}})
        ExportVar(name, value);
    HUDTimerExport();
    ExportVar("ShowLegalScreen", &ShowLegalScreen);
    ExportVar("ShowIntro", &ShowIntro);
    // Last, so that the entries before keep their places in the declaration file.
    ExportNative<&cMainApp::s_FillMapInfo>("FillMapInfo");
    ExportNative<&cMainApp::NewCampaignMap>("NewCampaignMap");
}
