#include "HUDReload.h"

#include "HUDGameItems.h"
#include "HUDPDA.h"
#include "HUDTimer.h"
#include "ObjPlayer.h"

#include "Interface/HUD.h"
#include "Interface/Visual.h"
#include "World/Entity.h"

#include <string>

namespace {

struct tKeptTimer {
    bool kept = false;
    int mode = TIMER_OFF;
    float time = 0.0f;
    int keepShown = 1;
    bool hasTarget = false, hasActivator = false;
    std::string target, activator;
    int event = 0;
};

struct tKeptPDA {
    bool kept = false;
    bool open = false;
    std::string text;
};

tKeptTimer s_timer;
tKeptPDA s_pda;
// Set while a rebuild takes the HUDs down: the script it runs next sets the same places again.
bool s_rebuilding = false;

// Showing or shown: a window on its way in counts as open.
bool IsOpen(cVisual* visual)
{
    if (auto* anim = dynamic_cast<cVisualAnim*>(visual))
        return anim->state >= 1 && anim->state <= 3;
    return false;
}

}  // namespace

void KeepHUDState()
{
    s_rebuilding = true;
    s_timer = {};
    if (const cHUDTimer* t = g_hudTimer) {
        s_timer.kept = true;
        s_timer.mode = t->timerMode;
        s_timer.time = t->timerTime;
        s_timer.keepShown = t->keepShown;
        s_timer.hasTarget = t->trigger.targetName != nullptr;
        s_timer.target = t->trigger.targetName ? t->trigger.targetName : "";
        s_timer.hasActivator = t->trigger.activator != nullptr;
        s_timer.activator = t->trigger.activator ? t->trigger.activator : "";
        s_timer.event = t->trigger.event;
    }
    s_pda = {};
    if (const cHUDPDAItem* pda = g_pdaItem) {
        s_pda.kept = true;
        s_pda.open = IsOpen(pda->visual);
        s_pda.text = pda->shownText;
    }
}

void RestoreHUDState()
{
    if (cHUDTimer* t = g_hudTimer; t && s_timer.kept) {
        t->SetBehavior(s_timer.time, s_timer.mode, s_timer.keepShown);
        t->trigger.SetTargetName(s_timer.hasTarget ? s_timer.target.c_str() : nullptr);
        t->trigger.SetActivator(s_timer.hasActivator ? s_timer.activator.c_str() : nullptr);
        t->trigger.event = s_timer.event;
    }
    if (cHUDPDAItem* pda = g_pdaItem; pda && s_pda.kept) {
        if (!s_pda.text.empty())
            pda->SetText(s_pda.text.c_str());
        // Opened without its sound: the pilot did not ask for it again.
        if (s_pda.open && pda->visual)
            pda->visual->Show();
    }
    if (auto* pilot = dynamic_cast<cObjPlayer*>(g_player))
        pilot->ShowSignalTexts();
    s_timer = {};
    s_pda = {};
    // The rebuild is over, however its teardown went: the next teardown ends a level.
    s_rebuilding = false;
}

void ForgetHUDPlaces()
{
    // Only the teardown right after KeepHUDState is a rebuild's.
    if (s_rebuilding) {
        s_rebuilding = false;
        return;
    }
    HUDtrgImage = HUDtrgLock = HUDtrgBase = HUDtrgGauge = -1;
    HUDradSize = HUDradX = HUDradY = 0.0f;
    HUDtimerX = HUDtimerY = 0.0f;
    g_HUDFncName[0] = '\0';
}
