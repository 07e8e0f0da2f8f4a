#include "Interface/HUDItem.h"

#include "Core/Log.h"
#include "Interface/HUD.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"
#include "World/Location.h"

#include <algorithm>
#include <cstring>

void* GetParameter(int id)
{
    _tInterfaceData* d = g_interfaceData;
    if (!d)
        return nullptr;
    switch (id) {
    case HLK_PAR_ENGINE: return d; // the record itself: engine is its first field
    case HLK_PAR_MXENGINE: return &d->maxEngine;
    case HLK_PAR_ENERGY: return &d->energy;
    case HLK_PAR_MXENERGY: return &d->maxEnergy;
    case HLK_PAR_SPEED: return &d->speed;
    case HLK_PAR_MXSPEED: return &d->maxSpeed;
    case HLK_PAR_MNSPEED: return &d->minSpeed;
    case HLK_PAR_ABSPEED: return &d->abSpeed;
    case HLK_PAR_SLENT: return &d->selected;
    case HLK_PAR_HULL: return &d->hull;
    case HLK_PAR_MXHULL: return &d->maxHull;
    case HLK_PAR_PRITYPE: return &d->primaryType;
    case HLK_PAR_SECTYPE: return &d->secondaryType;
    case HLK_PAR_PRIMARY: return &d->primary;
    case HLK_PAR_SECONDARY: return &d->secondary;
    case HLK_PAR_AMMO: return &d->ammo[0];
    case HLK_PAR_TRGHULL: return &d->targetHull;
    case HLK_PAR_MXTRGHULL: return &d->targetMaxHull;
    case HLK_PAR_MSENT: return &d->mission;
    default: return nullptr;
    }
}

int InterfaceFieldsFrom(const void* p)
{
    const char* first = reinterpret_cast<const char*>(g_interfaceData);
    const char* at = static_cast<const char*>(p);
    if (!first || !at || at < first || at >= first + sizeof(_tInterfaceData))
        return 0;
    return int((first + sizeof(_tInterfaceData) - at) / 4);
}

cHUDItem::~cHUDItem()
{
    // Sound indices are shared by name: each one held is one owner fewer, never a deletion.
    if (g_soundManager)
        for (int& s : sounds)
            if (s >= 0) {
                g_soundManager->DeleteSound(s);
                s = -1;
            }
    for (cHUDItem* sub : subItems)
        if (sub && sub->parent == this)
            sub->parent = nullptr;
    subItems.clear();
    if (parent)
        parent->DropSubItem(this);
}

void cHUDItem::DropSubItem(cHUDItem* item)
{
    // Every entry: an item appended twice must not leave a second, dangling one.
    for (cHUDItem*& sub : subItems)
        if (sub == item)
            sub = nullptr;
    if (item->parent == this)
        item->parent = nullptr;
}

void cHUDItem::Draw()
{
    if (!visual)
        return;
    // A value without a maximum goes to the visual as it is; with both, the item reads them itself.
    if (valuePtr && !maxPtr) {
        float word;
        std::memcpy(&word, valuePtr, sizeof word); // some links name integer fields
        visual->SetParam1(word);
    }
    // Boxed: once over the box; a second submission would only double a blended visual's weight.
    if (flags & QT_FLG_BOXED) {
        visual->Draw(x, y, x + width, y + height);
    } else {
        visual->Draw(x, y);
    }
}

void cHUDItem::Update(float dt)
{
    if (visual)
        visual->Update(dt);
}

void cHUDItem::Link(int which, int id)
{
    const float* p = static_cast<const float*>(GetParameter(id));
    if (which == HUD_ELEM_VALUE)
        valuePtr = p;
    else if (which == HUD_ELEM_MAXVAL)
        maxPtr = p;
}

void cHUDItem::SetAnimParam(int kind, float a, float b, float c)
{
    if (visual)
        visual->SetAnimParam(kind, a, b, c);
}

void cHUDItem::SetAnimFlags(int f)
{
    if (visual)
        visual->SetAnimFlags(f);
}

void cHUDItem::SetParam3(float p)
{
    if (visual && visual->quad)
        visual->quad->SetParam3(p);
}

void cHUDItem::SetColor(uint32_t argb)
{
    if (visual)
        visual->SetColor(argb);
}

void cHUDItem::SetSound(int which, const char* name)
{
    if (which < 0 || which > 1 || !g_soundManager)
        return;
    const int s = g_soundManager->CreateSound(name, HUD_SOUND_CLASS, SNDCAPS_CTRLVOLUME, 0);
    if (s < 0)
        return;
    // The sound it replaces has one owner fewer.
    if (sounds[which] >= 0)
        g_soundManager->DeleteSound(sounds[which]);
    sounds[which] = s;
}

void cHUDItem::PlayItemSound(int which)
{
    if (which < 0 || which > 1 || sounds[which] < 0 || !g_soundManager)
        return;
    if (cHUDBase::ActiveHidden() && !(flags & QT_FLG_FORCEDRAW))
        return;
    g_soundManager->PlaySound(sounds[which]);
}

int cHUDItem::AddSubItem(cHUDItem* item)
{
    if (!item)
        return -1;
    // An item has one parent: moving it leaves no entry behind in the list of the old one.
    if (item->parent && item->parent != this)
        item->parent->DropSubItem(item);
    if (subItems.capacity() == 0)
        subItems.reserve(4);
    item->parent = this;
    subItems.push_back(item);
    return int(subItems.size()) - 1;
}

void cHUDItem::RemSubItem(cHUDItem* item)
{
    if (!item)
        return;
    auto at = std::find(subItems.begin(), subItems.end(), item);
    if (at == subItems.end())
        return;
    *at = nullptr;
    item->parent = nullptr;
}

void cHUDItem::Activate()
{
    if (visual && visual->Show() == 1)
        PlayItemSound(HUD_ITMSOUND_ACTIVATE);
}

void cHUDItem::Deactivate()
{
    if (visual && visual->Hide() == 1)
        PlayItemSound(HUD_ITMSOUND_DEACTIVATE);
}
