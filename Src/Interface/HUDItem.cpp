#include "Interface/HUDItem.h"

tHUDItemHooks g_HUDItemHooks = {nullptr, nullptr, nullptr};

void cHUDItem::Draw()
{
    if (!visual)
        return;
    // A value without a maximum goes to the visual as it is; with both, the item reads them itself.
    if (valuePtr && !maxPtr)
        visual->SetParam1(*valuePtr);
    if (flags & QT_FLG_BOXED) {
        visual->Draw(x, y, x + width, y + height);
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
