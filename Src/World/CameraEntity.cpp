/*
 * A scripted camera entity that takes over the location's view for a cut-scene. Activation saves
 * the current mode and switches the location to a locked fix camera with no entity. From then on,
 * Update moves an eye along one chain of info nodes and a look point along another, and writes the
 * frame straight into the location's controller. The sequence ends on its timer, at a path end, or
 * one second after a skip. Deactivate then restores the saved mode, fires the end trigger, fades
 * in and may remove the entity. The simple activation instead holds the view at the entity's own
 * position and axes.
 */
#include "World/CameraEntity.h"

#include "Core/Exceptions.h"
#include "Render/RenderSettings.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/ExportRows.h"
#include "Script/Runtime/ScrClass.h"
#include "World/CameraControl.h"
#include "World/EventHooks.h"
#include "World/InfoNodes.h"
#include "World/Location.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

IMPLEMENT_REPLICATOR(cObjCamera, cBaseEntity)

int g_gameStateFlags = 0;

namespace {

cInfoNode* Node(int index)
{
    // Null without a location or for an index the location does not return, so callers test it
    // before use.
    return g_location ? g_location->NodeAt(index) : nullptr;
}

// The next index of a node, -1 when it points outside the list.
int NextOf(int index)
{
    cInfoNode* n = Node(index);
    return n && Node(n->next) ? n->next : -1;
}

// Starts a segment from start towards node n: direction (unit unless the length is 0) and length.
void Segment(const tVector3& start, int n, tVector3& dir, float& length)
{
    // Callers pass only nodes that Node found. A zero-length segment keeps dir at zero, and the
    // next node is taken on the following frame.
    dir = Vec3Sub(Node(n)->position, start);
    length = std::sqrt(Vec3LengthSq(dir));
    if (length != 0.0f)
        dir = Vec3Scale(dir, 1.0f / length);
}

}  // namespace

// A timer and splashTime of −1 mean none is set. hudWasHidden starts at 1, so Deactivate shows the
// HUD only if HideHUD found it visible.
cObjCamera::cObjCamera()
    : camStart{0, 0, 0},
      camDir{0, 0, 0},
      trgStart{0, 0, 0},
      trgDir{0, 0, 0},
      savedMode(0),
      trgNode(-1),
      camNode(-1),
      splash{-1, -1},
      camPath(-1),
      speed(20.0f),
      trgSpeed(20.0f),
      trgLength(0),
      camLength(0),
      camDist(0),
      trgDist(0),
      elapsed(0),
      timer(-1.0f),
      splashTime(-1.0f),
      skipEnd(0),
      splashText(nullptr),
      splashColour(0xFF00FF00u),
      camFlags(0),
      hudWasHidden(1),
      fadeState(FADE_NONE)
{
}

cObjCamera::~cObjCamera()
{
    std::free(splashText);
}

void cObjCamera::SetEndTrigger(const char* target, int event, const char* message)
{
    endTrigger.SetTargetName(target);
    endTrigger.event = event;
    endTrigger.SetActivator(message);
}

void cObjCamera::SetSplashText(float time, const char* text, int colour)
{
    // Empty text or a negative time leaves any earlier splash in place.
    if (!text || !text[0] || time < 0.0f)
        return;
    splashTime = time;
    std::free(splashText);
    splashText = ScrCopyText(text);
    splashColour = uint32_t(colour);
}

void cObjCamera::Use(int code, int)
{
    if (!g_location)
        return;
    if (code == CAMERA_USE_ACTIVATE)
        StartSequence();
    else if (code == CAMERA_USE_DEACTIVATE)
        Deactivate();
    else if (code == CAMERA_USE_SIMPLE)
        ActivateSimple();
}

void cObjCamera::TakeView(const tVector3& lookAt)
{
    // The mode in use before the sequence is kept for Deactivate. The fix controller then gets no
    // entity, so its Update leaves the frame as this entity writes it. Assigning just CAMF_LOCKED
    // makes SetEntity ignore re-attachment and also ends any running shake.
    savedMode = cthirdperson;
    g_location->ChangeCam(CAM_FIX, m_pos.x, m_pos.y, m_pos.z, lookAt.x, lookAt.y, lookAt.z, 0.0f, -1,
                          CAM_FLAG_INHSPD);
    if (cCameraControl* c = g_location->camera) {
        c->SetEntity(nullptr);
        c->flags = CAMF_LOCKED;
    }
}

void cObjCamera::HideHUD()
{
    if (!(camFlags & CAMF_HIDE_HUD))
        return;
    // With no query hook, the HUD is taken as already hidden, so the end of the sequence will not
    // show it.
    hudWasHidden = g_eventHooks.hudHidden ? g_eventHooks.hudHidden() != 0 : 1;
    if (g_eventHooks.setHUDHidden)
        g_eventHooks.setHUDHidden(1);
}

void cObjCamera::Wake()
{
    m_flags &= ~ENTF_INACTIVE;
    if (cObjRecord* r = g_classManager ? g_classManager->GetObject(m_objectID) : nullptr)
        r->flags &= ~OBJF_INACTIVE;
}

void cObjCamera::UpdateInactive(float dt)
{
    // The distance rule measures from the eye, which a running sequence carries away from the
    // entity: asleep, its timer, skip and end would never come and the view would stay locked.
    if (camFlags & CAMF_ACTIVE) {
        Wake();
        return;
    }
    cBaseEntity::UpdateInactive(dt);
}

void cObjCamera::StartSequence()
{
    TRACE_BEGIN("cObjCamera::StartSequence");
    // A second activation would save the sequence's own camera mode and HUD state as the
    // ones to restore.
    if (camFlags & CAMF_ACTIVE)
        return;
    fadeState = FADE_NONE;
    elapsed = 0.0f;
    // The target path starts at the entity's target node; without one, the call does nothing and
    // the view is not taken.
    trgNode = m_nodTarget;
    if (!Node(trgNode))
        return;
    camFlags &= ~CAMF_SKIPPED;  // a new run plays in full
    trgStart = Node(trgNode)->position;
    // The first node becomes the start point, and the first target segment is aimed at the node
    // after it.
    GetNextNode();
    camStart = m_pos;
    camNode = camPath;
    camDir = g_vecZero;
    camDist = 0.0f;
    // A camLength of −1 marks that no camera segment has begun. On the first Update, camDist 0
    // already passes it, so camStart stays at the entity and GetCamNode aims the first segment at
    // the camPath node without stepping past it.
    camLength = -1.0f;
    TakeView(trgStart);
    Wake();
    camFlags |= CAMF_ACTIVE;
    g_gameStateFlags |= GAMESTATE_CAMERA;
    HideHUD();
    if ((camFlags & CAMF_LETTERBOX) && g_eventHooks.letterbox)
        g_eventHooks.letterbox(1);
    TRACE_END;
}

void cObjCamera::ActivateSimple()
{
    if (camFlags & CAMF_ACTIVE)
        return;
    elapsed = 0.0f;
    // Update skips the timer and the paths for a simple view, so only a skip or Deactivate ends
    // it.
    trgStart = m_pos;
    timer = -1.0f;
    TakeView(m_pos);
    Wake();
    camFlags |= CAMF_ACTIVE | CAMF_SIMPLE;
    // A cut-scene's own camera (a capital ship's launch, landing or sweep) is a sequence the
    // player may skip; a level's plain view is not.
    if (camFlags & CAMF_REMOVE_AT_END)
        g_gameStateFlags |= GAMESTATE_CAMERA;
    HideHUD();
}

void cObjCamera::Deactivate()
{
    TRACE_BEGIN("cObjCamera::Deactivate");
    // Ending a sequence that does not run would restore a mode never saved.
    if (!(camFlags & CAMF_ACTIVE))
        return;
    splash[0] = splash[1] = -1;
    if ((camFlags & CAMF_LETTERBOX) && g_eventHooks.letterbox)
        g_eventHooks.letterbox(0);
    // CAMF_LOCKED makes SetEntity return early; clearing it lets the controller take an entity
    // again.
    if (g_location && g_location->camera)
        g_location->camera->flags &= ~CAMF_LOCKED;
    // The restored mode keeps the distances it carried into the sequence: a follow camera
    // given (0, 0, 0) here would sit on the ship.
    if (g_location)
        g_location->ChangeCam(savedMode, m_pos.x, m_pos.y, m_pos.z, 0, 0, 0, 0.0f, -1,
                              CAM_FLAG_INHSPD | CAM_FLAG_INHDST);
    camFlags &= ~(CAMF_ACTIVE | CAMF_SPLASH_SHOWN | CAMF_SIMPLE);
    g_gameStateFlags &= ~GAMESTATE_CAMERA;
    // The skip request has been served; left set it would skip the level's next sequence.
    if (camFlags & CAMF_SKIPPED)
        g_gameStateFlags &= ~GAMESTATE_SKIP;
    if (endTrigger.targetName && g_location)
        g_location->TriggerObj(endTrigger.targetName, endTrigger.event, m_objectID, endTrigger.activator);
    if ((camFlags & CAMF_HIDE_HUD) && !hudWasHidden && g_eventHooks.setHUDHidden)
        g_eventHooks.setHUDHidden(0);
    // Fades back in with the arguments Update used to fade out.
    if (g_eventHooks.fadeIn)
        g_eventHooks.fadeIn(1.0f, 0, 0xFF000000u, 1.0f);
    // A cut-scene's camera is made for one sequence; left behind, each docking would add one.
    if ((camFlags & CAMF_REMOVE_AT_END) && g_classManager)
        g_classManager->DeferRemove(m_objectID);
    TRACE_END;
}

void cObjCamera::GetNextNode()
{
    if (!Node(trgNode))
        return;
    int left = trgNode;
    int n = NextOf(left);
    trgNode = n;
    if (n < 0) {
        // A path whose only node is its start ends without deactivating, and the look point then
        // stays put.
        if ((camFlags & CAMF_END_ON_TARGET) && left != m_nodTarget)
            Deactivate();
        return;
    }
    trgSpeed = Node(n)->speed;
    Segment(trgStart, n, trgDir, trgLength);
    trgDist = 0.0f;
    // When the node just reached is the last one, the fade is armed for Update to fire within one
    // second's travel of it.
    if ((camFlags & CAMF_END_ON_TARGET) && NextOf(n) < 0 && n != m_nodTarget)
        fadeState = FADE_LAST_SEGMENT;
}

void cObjCamera::GetCamNode()
{
    int left = camNode;
    // A camLength of 0 or more means a segment has just finished, so step to the next node. Before
    // the first segment, camNode is already the camPath node.
    if (camLength >= 0.0f) {
        if (!Node(camNode))
            return;
        camNode = NextOf(camNode);
    } else {
        left = camPath;  // the first segment leaves no node behind
    }
    int c = camNode;
    if (!Node(c)) {
        camNode = -1;
        // Running off the path ends the sequence unless camPath was the only node.
        if ((camFlags & CAMF_END_ON_TARGET) && left != camPath)
            Deactivate();
        return;
    }
    speed = Node(c)->speed;
    Segment(camStart, c, camDir, camLength);
    camDist = 0.0f;
    if ((camFlags & CAMF_END_ON_TARGET) && NextOf(c) < 0 && c != camPath)
        fadeState = FADE_LAST_SEGMENT;
}

void cObjCamera::ShowSplash()
{
    // The flag is set before the hook test, so a missing hook does not make Update retry on every
    // frame.
    camFlags |= CAMF_SPLASH_SHOWN;
    if (!g_eventHooks.splashText)
        return;
    std::string text = splashText;
    size_t bar = text.find('|');
    // Text before the first '|' is line one and the rest is line two; without a bar, only one item
    // is made.
    std::string lines[2] = {text.substr(0, bar), bar == std::string::npos ? "" : text.substr(bar + 1)};
    // Lines start about 11% across and three quarters down the screen; the second line sits 0.45
    // font heights lower.
    float x = float(XRes) * 0.1111111f, y = float(YRes) * 0.75f;
    float lineStep = 0.45f * (g_eventHooks.hudFontHeight ? g_eventHooks.hudFontHeight() : 0.0f);
    splash[0] = g_eventHooks.splashText(x, y, lines[0].c_str(), 0.45f, 0x20000000, int(splashColour));
    if (bar == std::string::npos)
        return;
    splash[1] = g_eventHooks.splashText(x, y + lineStep, lines[1].c_str(), 0.45f, 0x20000000, int(splashColour));
    if (splash[0] >= 0 && splash[1] >= 0 && g_eventHooks.linkSplash)
        g_eventHooks.linkSplash(splash[1], splash[0]);
}

void cObjCamera::Update(float dt)
{
    TRACE_BEGIN("cObjCamera::Update");
    if (!(camFlags & CAMF_ACTIVE))
        return;
    cBaseEntity::Update(dt);
    tVector3 eye = m_pos, dir = m_axisZ;
    if (!(camFlags & CAMF_SIMPLE)) {
        // timer counts seconds from the start. With timer 5, the fade fires once elapsed passes 4,
        // and the sequence ends on the first frame that begins with elapsed above 5.
        if (timer >= 0.0f) {
            if (timer < elapsed) {
                Deactivate();
                return;
            }
            if (timer - 1.0f < elapsed)
                fadeState = FADE_NOW;
        }
        elapsed += dt;
        if (splashTime >= 0.0f && elapsed > splashTime && !(camFlags & CAMF_SPLASH_SHOWN) && splashText)
            ShowSplash();
        tVector3 target = trgStart;
        if (Node(trgNode)) {
            trgDist += dt * trgSpeed;
            target = Vec3Add(trgStart, Vec3Scale(trgDir, trgDist));
            if (trgDist >= trgLength) {
                // Any overshoot past a node is kept: the point reached becomes the next segment's
                // start.
                trgStart = target;
                GetNextNode();
            } else if (fadeState == FADE_LAST_SEGMENT && trgDist + trgSpeed >= trgLength) {
                fadeState = FADE_NOW;
            }
        }
        eye = camStart;
        if (Node(camNode)) {
            camDist += dt * speed;
            eye = Vec3Add(camStart, Vec3Scale(camDir, camDist));
            if (camDist >= camLength) {
                camStart = eye;
                GetCamNode();
            } else if (fadeState == FADE_LAST_SEGMENT && camDist + speed >= camLength) {
                fadeState = FADE_NOW;
            }
        }
        // A path end may have ended the sequence: the view is the player's again.
        if (!(camFlags & CAMF_ACTIVE))
            return;
        dir = Vec3Sub(target, eye);
        if (Vec3LengthSq(dir) > 0.0f)
            Vec3Normalize(dir);
        // The new up is the view crossed with the old right; when the view lies along the old
        // right, the cross is zero and the old axes stay.
        tVector3 y = Vec3Cross(dir, m_axisX);
        if (Vec3LengthSq(y) > 0.0f) {
            Vec3Normalize(y);
            m_axisY = y;
            m_axisX = Vec3Cross(m_axisY, dir);
            // The entity's periodic re-orthonormalisation starts from Z: left behind, it
            // would flip X, and with it the horizon, once the view turns past 90 degrees.
            m_axisZ = dir;
        }
    }
    // In simple mode, eye and dir are still the entity's position and Z axis.
    if (cCameraControl* c = g_location ? g_location->camera : nullptr) {
        c->position = eye;
        c->right = m_axisX;
        c->up = m_axisY;
        c->direction = dir;
        c->lookAt = Vec3Add(eye, dir);
    }
    // A skip is taken once: the view fades out now, and a second later by g_gameTime any splash
    // items are ended and the sequence stops.
    if ((g_gameStateFlags & GAMESTATE_SKIP) && !(camFlags & CAMF_SKIPPED)) {
        camFlags |= CAMF_SKIPPED;
        skipEnd = g_gameTime + 1.0f;
        fadeState = FADE_NOW;
    } else if ((camFlags & CAMF_SKIPPED) && g_gameTime >= skipEnd) {
        for (int item : splash)
            if (item >= 0 && g_eventHooks.endSplash)
                g_eventHooks.endSplash(item);
        Deactivate();
    }
    // FADE_NOW fires a single fade-out and is then cleared.
    if (fadeState == FADE_NOW) {
        if (g_eventHooks.fadeOut)
            g_eventHooks.fadeOut(1.0f, 0, 0xFF000000u, 1.0f);
        fadeState = FADE_NONE;
    }
    TRACE_END;
}

cExportInf* cObjCamera::ScrExport()
{
    // The methods are added on top of the cBaseEntity export; if that export fails, null is
    // returned.
    cExportInf* inf = NewClassExport("cBaseEntity");
    if (!inf)
        return nullptr;
    cExportKey* methods[] = {
        ExportFnc<&cObjCamera::SetCamPath>("SetCamPath"),
        ExportFnc<&cObjCamera::SetEndTrigger>("SetEndTrigger"),
        ExportFnc<&cObjCamera::SetCamTimer>("SetCamTimer"),
        ExportFnc<&cObjCamera::SetSpeed>("SetSpeed"),
        ExportFnc<&cObjCamera::SetTrgSpeed>("SetTrgSpeed"),
        ExportFnc<&cObjCamera::SetEndOnTarget>("SetEndOnTarget"),
        ExportFnc<&cObjCamera::SetDisableHUD>("SetDisableHUD"),
        ExportFnc<&cObjCamera::SetDoWide>("SetDoWide"),
        ExportFnc<&cObjCamera::SetSplashText>("SetSplashText"),
    };
    AddFunctions(inf, methods);
    static const tConstRow constants[] = {
        {"CAMERA_USE_ACTIVATE", CAMERA_USE_ACTIVATE},
        {"CAMERA_USE_DEACTIVATE", CAMERA_USE_DEACTIVATE},
        {"CAMERA_USE_SIMPLE", CAMERA_USE_SIMPLE},
    };
    ExportConstants(constants);
    return inf;
}
