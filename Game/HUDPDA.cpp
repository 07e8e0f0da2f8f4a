#include "HUDPDA.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Interface/HUD.h"
#include "Interface/Visual.h"
#include "Interface/VisualQuad.h"
#include "Render/Font.h"
#include "Script/Runtime/ExportRows.h"

#include <cstdio>

cHUDPDAItem* g_pdaItem = nullptr;
int g_pdaIndex = -1;

void cHUDMultiText::SetText(const char* newText)
{
    ResetText();
    if (!newText)
        return;
    const std::string all(newText);
    size_t start = 0;
    for (;;) {
        const size_t end = all.find('\n', start);
        cTextLine line;
        line.text = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        line.x = x;
        if ((textFlags & (TEXT_CENTRED | TEXT_RIGHT)) && !line.text.empty() && g_HUDFont) {
            const float w = g_HUDFont->GetStringDim(line.text.c_str()) * scale;
            line.x = (textFlags & TEXT_CENTRED) ? x + (width - w) * 0.5f : x + width - w;
        }
        lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void cHUDMultiText::Draw()
{
    TRACE_BEGIN("cHUDMultiText::Draw");
    if (lines.empty())
        return;
    if (!ShownWithParent() || !g_HUDFont)
        return;
    ComputeColor();
    const float h = g_HUDFont->height * scale;
    float lineY = y + h;
    for (const cTextLine& line : lines) {
        if (!line.text.empty())
            g_HUDFont->DrawString(int(line.x), int(lineY), line.text.c_str(), color, scale);
        lineY += h * 1.2f;
    }
    TRACE_END;
}

cHUDPDAItem::~cHUDPDAItem()
{
    // The index alone would let the key toggle whatever item comes to sit there next.
    if (g_pdaItem == this) {
        g_pdaItem = nullptr;
        g_pdaIndex = -1;
    }
    if (g_HUDWindow == this)
        g_HUDWindow = nullptr;
}

void cHUDPDAItem::Draw()
{
    // A hide without a blend-out ends opaque, and a window never opened has its first blend.
    if (visual && visual->IsHidden())
        return;
    cHUDItem::Draw();
}

void cHUDPDAItem::InitialSetup()
{
    TRACE_BEGIN("cHUDPDAItem::InitialSetup");
    if (setupDone)
        return;
    setupDone = 1;
    const int common = int(QT_FLG_FADEIN | QT_FLG_COMMON);
    const int title = cHUDBase::HUDAddText(x + titleX, y + titleY, "Player status", 0.45f, common);
    cHUDBase::SetAsSubitemTo(title, g_pdaIndex);

    if (!g_HUDList || g_HUDList->empty())
        return;
    statsText = new cHUDMultiText;
    statsText->x = x + textX, statsText->y = y + textY;
    statsText->width = textW, statsText->height = textH;
    statsText->flags |= uint32_t(common);
    statsText->scale = 0.35f;
    // The HUDs own it from here, even when the active one is not among them.
    const int index = AddItemToAll(statsText);
    if (index >= 0)
        cHUDBase::SetAsSubitemTo(index, g_pdaIndex);
    if (!shownText.empty())
        statsText->SetText(shownText.c_str());
    TRACE_END;
}

void cHUDPDAItem::SetText(const char* newText)
{
    shownText = newText ? newText : "";
    if (statsText)
        statsText->SetText(newText);
}

std::string cHUDPDA::StatsText(const tPilotCounters& c)
{
    int sum[6];
    for (int i = 0; i < 6; ++i)
        sum[i] = int(unsigned(c.level[i]) + unsigned(c.total[i]));  // wraps instead of overflowing
    char text[260];
    std::snprintf(text, sizeof text,
                  "Primary fires: %i\nPrimary hits: %i\n\nSecondary fires: %i\nSecondary Hits: %i\n\n"
                  "Ships destroyed: %i\nSubsystems destroyed: %i",
                  sum[0], sum[1], sum[2], sum[3], sum[4], sum[5]);
    return text;
}

void cHUDPDA::Toggle()
{
    TRACE_BEGIN("cHUDPDA::Toggle");
    if (g_pdaIndex < 0 || !g_activeHUD)
        return;
    cHUDItem* item = g_activeHUD->GetItem(g_pdaIndex);
    // Without a visual the window can be neither shown nor hidden.
    if (!item || !item->visual)
        return;
    // Each press turns the window back from what it is doing: opening or open, it closes; closing
    // or closed, it opens. A press lost to an animation would leave it the other way.
    if (!item->visual->IsHidden() && !item->visual->IsHiding()) {
        item->Deactivate();
        return;
    }
    if (counters && g_pdaItem)
        g_pdaItem->SetText(StatsText(*counters).c_str());
    item->Activate();
    TRACE_END;
}

int cHUDPDA::HUDAddPDA(int visual, float x, float y, float w, float h, int flags)
{
    TRACE_BEGIN("cHUDPDA::HUDAddPDA");
    if (!g_activeHUD || visual < 0) {
        g_log.Print(LOG_SYSTEM, "Errors creating PDA !\n");
        return -1;
    }
    cHUDPDAItem* item = new cHUDPDAItem;
    cHUDBase::SetUpBoxedItem(item, visual, x, y, w, h, flags);
    const int index = g_activeHUD->AddItem(item, 0, -1);
    if (index < 0) {
        delete item;
        return -1;
    }
    g_pdaItem = item;
    g_pdaIndex = index;
    // The big message keeps clear of the window's text.
    g_HUDWindow = item;
    return index;
    TRACE_END;
}

void cHUDPDA::HUDPDAProps(float titleX, float titleY, float textX, float textY, float textW, float textH)
{
    if (!g_pdaItem)
        return;
    g_pdaItem->titleX = titleX, g_pdaItem->titleY = titleY;
    g_pdaItem->textX = textX, g_pdaItem->textY = textY;
    g_pdaItem->textW = textW, g_pdaItem->textH = textH;
}

void HUDPDAExport()
{
    ExportNative<&cHUDPDA::HUDAddPDA>("HUDAddPDA");
    ExportNative<&cHUDPDA::HUDPDAProps>("HUDPDAProps");
}
