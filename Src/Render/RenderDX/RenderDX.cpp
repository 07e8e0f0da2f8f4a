// The device side of the renderer: adapters, display modes, device creation, reset and new settings.
#include "Render/RenderDX/RenderDX.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Render/RenderSettings.h"
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Render/Camera.h"

// The caller owns the returned renderer, which has no graphics system until Init runs.
cRender* CreateRenderDX()
{
    return new cRenderDX;
}

// Colour and depth bits for the formats the enumeration keeps; any other format gives 0, so Select
// never matches it unless BPP or ZBPP is 0.
int FormatBits(uint32_t format)
{
    switch (format) {
    case GFXFMT_A8R8G8B8:
    case GFXFMT_X8R8G8B8:
    case GFXFMT_D32:
        return 32;
    case GFXFMT_R5G6B5:
    case GFXFMT_X1R5G5B5:
    case GFXFMT_D15S1:
    case GFXFMT_D16:
        return 16;
    case GFXFMT_D24S8:
    case GFXFMT_D24X8:
    case GFXFMT_D24X4S4:
        return 24;
    default:
        return 0;
    }
}

static const char* YesNo(int v)
{
    return v ? "Yes" : "No";
}

// Indices of -1 mean no adapter, device or mode has been chosen yet. create is only called in
// Init, so a null one fails there.
cRenderDX::cRenderDX(cGfxSystem* (*create)())
    : gfx(nullptr), device(nullptr), deviceCaps(), backBufferDesc(), behaviourFlags(0),
      adapters(new cPtrArray<D3DAdapterInfo>(1, 1)), modes(nullptr), displayFormat(0), renderTargetSurface(nullptr),
      depthSurface(nullptr), vbUsage(GFXUSAGE_WRITEONLY), adapterIdx(-1), deviceIdx(-1), modeIdx(-1),
      createSystem(create)
{
    std::memset(&presentParams, 0, sizeof presentParams);
}

// Reset frees the adapter records and mode rows and releases the surfaces before the array itself
// is deleted; the graphics system is released last, after the device made from it.
cRenderDX::~cRenderDX()
{
    Reset();
    delete adapters;
    adapters = nullptr;
    // The shared part's buffers and textures go before the device they live in.
    ResetRenderTarget();
    ReleaseDevice();
    if (gfx)
        gfx->Release();
    gfx = nullptr;
}

// Nulls the pointer, so Restart, its failure paths and the destructor can all call this.
void cRenderDX::ReleaseDevice()
{
    if (device)
        device->Release();
    device = nullptr;
}

static void ReleaseSurface(cGfxSurface*& surface)
{
    if (surface)
        surface->Release();
    surface = nullptr;
}

// Tries the candidates deepest first and takes the first one the device supports as a
// depth-stencil surface and can pair with format. For example, with D32 rejected and D24S8
// accepted, it writes D24S8 and returns 1. With none accepted, *depthFormat is left untouched and
// 0 is returned.
int cRenderDX::FindDepthStencilFormat(int adapter, int deviceType, uint32_t format, uint32_t* depthFormat)
{
    static const uint32_t candidates[] = {GFXFMT_D32, GFXFMT_D24S8, GFXFMT_D24X4S4, GFXFMT_D24X8, GFXFMT_D16};
    for (uint32_t candidate : candidates) {
        if (GfxFailed(gfx->CheckDeviceFormat(adapter, deviceType, format, GFXUSAGE_DEPTHSTENCIL, GFXRTYPE_SURFACE,
                                             candidate)))
            continue;
        if (GfxFailed(gfx->CheckDepthStencilMatch(adapter, deviceType, format, format, candidate)))
            continue;
        *depthFormat = candidate;
        return 1;
    }
    return 0;
}

// One adapter's modes and devices; 0 and lastError set when the adapter cannot be read.
int cRenderDX::EnumerateAdapter(uint32_t adapterIndex)
{
    // Freed on each failure path, and below when no device is kept; otherwise the adapter array
    // owns it.
    D3DAdapterInfo* adapter = new D3DAdapterInfo;
    g_log.Print(LOG_RENDER, "AdapterInfo succes!\n");
    int32_t hr = gfx->GetAdapterIdentifier(adapterIndex, 2, &adapter->id);
    if (GfxFailed(hr)) {
        g_log.Print(LOG_RENDER, "Error finding adapter identifier\n");
        lastError = hr;
        delete adapter;
        return 0;
    }
    hr = gfx->GetAdapterDisplayMode(adapterIndex, &adapter->desktop);
    if (GfxFailed(hr)) {
        g_log.Print(LOG_RENDER, "Error getting display mode\n");
        lastError = hr;
        delete adapter;
        return 0;
    }
    // Forces termination so the %s prints below stay inside the arrays.
    adapter->id.driver[sizeof adapter->id.driver - 1] = 0;
    adapter->id.description[sizeof adapter->id.description - 1] = 0;
    g_log.Print(LOG_RENDER, "Before trace!\n");
    g_log.Print(LOG_RENDER, "\t Adapted #%d : %s (%s)\n", (int)adapterIndex, adapter->id.driver,
                adapter->id.description);
    g_log.Print(LOG_RENDER, "Trace succes!\n");

    // Usable display modes, one per size and format (refresh rates are not told apart).
    std::vector<tGfxDisplayMode> found;
    found.reserve(50);
    std::vector<uint32_t> formats;
    // The desktop format always goes first, so formats[0] is the one checked later for windowed
    // use.
    formats.push_back(adapter->desktop.format);
    uint32_t count = gfx->GetAdapterModeCount(adapterIndex);
    for (uint32_t i = 0; i < count; ++i) {
        tGfxDisplayMode mode;
        if (GfxFailed(gfx->EnumAdapterModes(adapterIndex, i, &mode)))
            continue;
        // Modes under 640 x 400, and colour formats other than the four 16- and 32-bit ones, are
        // dropped.
        if (mode.width < 640 || mode.height < 400)
            continue;
        if (mode.format != GFXFMT_A8R8G8B8 && mode.format != GFXFMT_X8R8G8B8 && mode.format != GFXFMT_R5G6B5 &&
            mode.format != GFXFMT_X1R5G5B5)
            continue;
        // Only the first of several refresh rates for one size and format is kept, and it is
        // stored with rate 0.
        bool duplicate = false;
        for (const tGfxDisplayMode& m : found)
            duplicate |= m.width == mode.width && m.height == mode.height && m.format == mode.format;
        if (duplicate)
            continue;
        mode.refreshRate = 0;
        found.push_back(mode);
        if (std::find(formats.begin(), formats.end(), mode.format) == formats.end())
            formats.push_back(mode.format);
    }
    // Higher format values come first; within one format, sizes ascend by width and then by
    // height.
    std::stable_sort(found.begin(), found.end(), [](const tGfxDisplayMode& a, const tGfxDisplayMode& b) {
        if (a.format != b.format)
            return a.format > b.format;
        if (a.width != b.width)
            return a.width < b.width;
        return a.height < b.height;
    });
    g_log.Print(LOG_RENDER, "\n");

    static const struct {
        int type;
        const char* desc;
    } types[] = {{GFXDEVTYPE_HAL, "HAL"}, {GFXDEVTYPE_REF, "REF"}};
    // A device record is built for the HAL type and then for the reference type; each record keeps
    // only modes whose format it confirmed.
    for (const auto& type : types) {
        D3DDeviceInfo* info = new D3DDeviceInfo;
        info->deviceType = type.type;
        info->desc = type.desc;
        gfx->GetDeviceCaps(adapterIndex, type.type, &info->caps);

        std::vector<int> confirmed(formats.size(), 0);
        std::vector<uint32_t> behaviours(formats.size(), 0), depths(formats.size(), 0);
        // Only a HAL device confirms formats, so a reference device gets no modes and is deleted
        // below.
        for (size_t f = 0; f < formats.size(); ++f) {
            if (GfxFailed(gfx->CheckDeviceType(adapterIndex, type.type, formats[f], formats[f], 0)) ||
                type.type != GFXDEVTYPE_HAL)
                continue;
            // Takes the strongest vertex processing that ConfirmDevice accepts (by returning 0):
            // pure hardware if the caps allow it, then hardware, then mixed. Without hardware
            // transform and lighting, or when all of these are refused, it takes software.
            uint32_t behaviour = 0;
            if (info->caps.devCaps & GFXDEVCAPS_HWTRANSFORMANDLIGHT) {
                const uint32_t pure = GFXCREATE_HARDWARE_VERTEXPROCESSING | GFXCREATE_PUREDEVICE;
                if ((info->caps.devCaps & GFXDEVCAPS_PUREDEVICE) && ConfirmDevice(&info->caps, pure, formats[f]) == 0)
                    behaviour = pure;
                else if (ConfirmDevice(&info->caps, GFXCREATE_HARDWARE_VERTEXPROCESSING, formats[f]) == 0)
                    behaviour = GFXCREATE_HARDWARE_VERTEXPROCESSING;
                else if (ConfirmDevice(&info->caps, GFXCREATE_MIXED_VERTEXPROCESSING, formats[f]) == 0)
                    behaviour = GFXCREATE_MIXED_VERTEXPROCESSING;
            }
            if (!behaviour)
                behaviour = GFXCREATE_SOFTWARE_VERTEXPROCESSING;
            // A format with no usable depth-stencil format stays unconfirmed and gets no modes.
            uint32_t depth = 0;
            if (!FindDepthStencilFormat(adapterIndex, type.type, formats[f], &depth))
                continue;
            confirmed[f] = 1;
            behaviours[f] = behaviour;
            depths[f] = depth;
        }
        // Windowed use needs the desktop format to be confirmed and the caps' windowed-rendering
        // bit to be set.
        if (confirmed[0] && (info->caps.caps2 & GFXCAPS2_CANRENDERWINDOWED))
            info->canDoWindowed = info->windowed = 1;
        g_log.Print(LOG_RENDER, "\tFound Device: %s M: %d W: %s TL: %s\n", info->desc, info->deviceType,
                    YesNo(info->canDoWindowed), YesNo(info->caps.devCaps & GFXDEVCAPS_HWTRANSFORMANDLIGHT));

        // Each kept mode with a confirmed format becomes a device mode, carrying that format's
        // behaviour and depth format; the other modes are skipped.
        for (const tGfxDisplayMode& mode : found) {
            size_t f = 0;
            while (f < formats.size() && !(confirmed[f] && formats[f] == mode.format))
                ++f;
            if (f == formats.size())
                continue;
            info->modes.push_back({mode.width, mode.height, mode.format, behaviours[f], depths[f]});
            if (!modes)
                modes = new cPtrArray<tModeEntry>(32, 5);
            // Rows record the indices this device and adapter will get when they are appended
            // below. This holds because a device with modes is always appended, and so is an
            // adapter with devices.
            modes->Append(new tModeEntry{adapters->Count(), adapter->devices.Count(), (int)info->modes.size() - 1});
            g_log.Print(LOG_RENDER, "\t\tFound display mode: W: %d H: %d F: %d M: %d S: %d TL: %s\n", mode.width,
                        mode.height, mode.format, behaviours[f], depths[f], YesNo(type.type == GFXDEVTYPE_HAL));
        }
        if (info->modes.empty())
            delete info;
        else
            adapter->devices.Append(info);
    }
    if (adapter->devices.Count() == 0)
        delete adapter;
    else
        adapters->Append(adapter);
    // Returns 1 even when nothing was kept; Init checks the adapter count for that case.
    return 1;
}

// Enumerates adapter 0 once; Select then picks the indices that Restart uses.
int cRenderDX::Init(tWndHandle w, int embeddedFlag)
{
    TRACE_BEGIN("cRenderDX::Init");
    cRender::Init(w, embeddedFlag);
    gfx = createSystem ? createSystem() : nullptr;
    if (!gfx) {
        // DisplayErrorMsg shows a critical message, closes the window and returns the code that is
        // kept in lastError.
        lastError = DisplayErrorMsg(RERR_NODIRECT3D, 1);
        return 0;
    }
    g_log.Print(LOG_RENDER, "Render capabilityes:!\n");
    gfx->GetAdapterCount();
    // Only the first adapter is used.
    g_log.Print(LOG_SYSTEM, "\tAdapters %d\n", 1);
    if (!EnumerateAdapter(0))
        return 0;
    if (adapters->Count() == 0) {
        lastError = DisplayErrorMsg(RERR_NOCOMPATIBLEDEVICES, 1);
        return 0;
    }
    return 1;
    TRACE_END;
    return 0;
}

// The first match wins, in adapter, device and mode order. The mode's size must equal XRes × YRes
// and its colour bits must equal BPP. Full screen also needs the depth format's bits to equal
// ZBPP, while windowed skips devices not marked windowed. For example, 1024 × 768 at BPP 32 takes
// the first 1024 × 768 A8R8G8B8 or X8R8G8B8 mode. Returns 0 with the indices unchanged when
// nothing matches.
int cRenderDX::Select()
{
    TRACE_BEGIN("cRenderDX::Select");
    g_log.Print(LOG_RENDER, "Current configuration:\n");
    g_log.Print(LOG_RENDER, "Wifth: %d, Height: %d\n", XRes, YRes);
    g_log.Print(LOG_RENDER, "Color BPP: %d Z buffer BPP: %d Windowed: %s\n", BPP, ZBPP, YesNo(Windowed == 1));
    windowed = Windowed;
    for (int a = 0; a < adapters->Count(); ++a) {
        D3DAdapterInfo* adapter = adapters->Get(a);
        for (int d = 0; d < adapter->devices.Count(); ++d) {
            D3DDeviceInfo* info = adapter->devices.Get(d);
            if (Windowed && !info->windowed)
                continue;
            for (size_t m = 0; m < info->modes.size(); ++m) {
                const tDeviceMode& mode = info->modes[m];
                if ((int)mode.width != XRes || (int)mode.height != YRes)
                    continue;
                bool colour = FormatBits(mode.format) == BPP;
                bool match = Windowed ? colour : colour && FormatBits(mode.depthFormat) == ZBPP;
                if (!match)
                    continue;
                adapterIdx = a;
                deviceIdx = d;
                modeIdx = (int)m;
                renderMode = 0;
                // The mode table's row for the chosen mode becomes renderMode; row 0 stays if no
                // row matches.
                for (int row = 0; modes && row < modes->Count(); ++row) {
                    const tModeEntry* e = modes->Get(row);
                    if (e->adapter == a && e->device == d && e->mode == (int)m) {
                        renderMode = row;
                        break;
                    }
                }
                modeIndex = renderMode;
                // The glow plans its blur passes from this count.
                maxTextureStages = (int)info->caps.maxSimultaneousTextures;
                g_log.Print(LOG_RENDER, "Caps MaxSimultaneousTextures: %i\n", maxTextureStages);
                return 1;
            }
        }
    }
    return 0;
    TRACE_END;
    return 0;
}

uint32_t cRenderDX::GetBBFormat()
{
    // Any BPP other than 16, 24 included, gives the 32-bit format with alpha.
    return BPP == 16 ? GFXFMT_R5G6B5 : GFXFMT_A8R8G8B8;
}

D3DDeviceInfo* cRenderDX::SelectedDevice()
{
    D3DAdapterInfo* adapter = adapters ? adapters->Get(adapterIdx) : nullptr;
    return adapter ? adapter->devices.Get(deviceIdx) : nullptr;
}

const tModeEntry* cRenderDX::ModeRow(int index)
{
    return modes ? modes->Get(index) : nullptr;
}

// Windowed gets a caption and sizing frame, full screen a plain popup; the window is shown in both
// cases.
void cRenderDX::SetWindowStyle(int windowedMode)
{
    WndSetStyle(window, windowedMode ? WNDS_CAPTION | WNDS_SIZEFRAME : WNDS_POPUP);
    WndShow(window, WND_SW_SHOW);
}

void cRenderDX::ResetCurrentView()
{
    if (currentCamera)
        currentCamera->SetViewParams(g_vecZero, g_vecAxisZ, g_vecAxisY);
}

// Builds the present parameters from the selected mode and Windowed, makes a new device, then
// makes its volatile resources and targets. A failure after the device is created releases it, and
// every failure returns 0 with ready untouched.
int cRenderDX::Restart()
{
    TRACE_BEGIN("cRenderDX::Restart");
    D3DAdapterInfo* adapter = adapters->Get(adapterIdx);
    D3DDeviceInfo* info = SelectedDevice();
    if (!info || modeIdx < 0 || modeIdx >= (int)info->modes.size()) {
        g_log.Print(LOG_RENDER, " >>>>>>>>>>>>>>>>>>>>>>>>>>>>>> Unable to create render device !\n");
        return 0;
    }
    const tDeviceMode& mode = info->modes[modeIdx];
    SetWindowStyle(Windowed);

    std::memset(&presentParams, 0, sizeof presentParams);
    presentParams.backBufferCount = 1;
    presentParams.enableAutoDepthStencil = 1;
    presentParams.autoDepthStencilFormat = mode.depthFormat;
    presentParams.deviceWindow = window;
    presentParams.windowed = Windowed;
    // Embedded, the swap effect is discard with the device's multisampling, and the screen-copy
    // render target is turned off, which leaves the glow idle. Otherwise the swap effect copies,
    // waiting for vertical sync when VSync is set.
    if (embedded) {
        presentParams.multiSampleType = info->multiSampleType;
        presentParams.swapEffect = GFXSWAPEFFECT_DISCARD;
        r_useRenderTarget = 0;
    } else {
        presentParams.swapEffect = VSync ? GFXSWAPEFFECT_COPY_VSYNC : GFXSWAPEFFECT_COPY;
    }
    if (Windowed) {
        // The back buffer keeps the mode's size (the window may be resized; present scales), except
        // in the setup tool's dialog, which draws into what it has.
        int cw = (int)mode.width, ch = (int)mode.height;
        if (embedded)
            WndGetClientSize(window, &cw, &ch);
        presentParams.backBufferWidth = (uint32_t)cw;
        presentParams.backBufferHeight = (uint32_t)ch;
        // An embedded window's back buffer takes the desktop format; any other takes the one BPP
        // chooses.
        presentParams.backBufferFormat = embedded ? adapter->desktop.format : GetBBFormat();
        presentParams.presentationInterval = GFXPRESENT_INTERVAL_DEFAULT;
        // displayFormat is what the glow checks its target format against: the desktop's format in
        // a window, the mode's format in full screen.
        displayFormat = adapter->desktop.format;
    } else {
        presentParams.backBufferWidth = mode.width;
        presentParams.backBufferHeight = mode.height;
        presentParams.backBufferFormat = GetBBFormat();
        presentParams.presentationInterval = GFXPRESENT_INTERVAL_IMMEDIATE;
        displayFormat = mode.format;
    }

    // Everything made on the old device goes with it.
    DestroyVolatile();
    ReleaseDevice();
    // The mode's vertex processing choice, plus multithreaded creation.
    behaviourFlags = mode.behaviour | GFXCREATE_MULTITHREADED;
    if (GfxFailed(gfx->CreateDevice(adapterIdx, info->deviceType, window, behaviourFlags, &presentParams, &device))) {
        device = nullptr;
        g_log.Print(LOG_RENDER, " >>>>>>>>>>>>>>>>>>>>>>>>>>>>>> Unable to create render device !\n");
        return 0;
    }
    ForgetMaterial();
    const uint32_t pure = GFXCREATE_HARDWARE_VERTEXPROCESSING | GFXCREATE_PUREDEVICE;
    if ((behaviourFlags & pure) == pure)
        g_log.Print(LOG_RENDER, "\t\tPure device created.\n");
    else if (behaviourFlags & GFXCREATE_HARDWARE_VERTEXPROCESSING)
        g_log.Print(LOG_RENDER, "\t\tHardware device created.\n");
    else
        g_log.Print(LOG_RENDER, "\t\tMixed device created.\n");

    // If the back buffer cannot be read, backBufferDesc keeps its earlier values, and Resize then
    // uses those.
    device->GetDeviceCaps(&deviceCaps);
    cGfxSurface* back = nullptr;
    if (!GfxFailed(device->GetBackBuffer(&back)) && back) {
        back->GetDesc(&backBufferDesc);
        back->Release();
    }
    DestroyVolatile();
    // Buffers made by CreateVolatile get write-only usage only when vertex processing runs in
    // hardware.
    if (behaviourFlags & GFXCREATE_HARDWARE_VERTEXPROCESSING) {
        vbUsage = GFXUSAGE_WRITEONLY;
        g_log.Print(LOG_RENDER, "\t\tHardware vertex buffers !\n");
    } else {
        vbUsage = GFXUSAGE_SOFTWAREPROCESSING;
        g_log.Print(LOG_RENDER, "\t\tSoftware vertex buffers !\n");
    }
    if (!CreateVolatile()) {
        DestroyVolatile();
        ReleaseDevice();
        return 0;
    }
    if (!CreateTargets()) {
        DestroyVolatile();
        ReleaseDevice();
        g_log.Print(LOG_RENDER, ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>> Failed creating render targets !\n");
        return 0;
    }
    // The sizes come from the real back buffer, which for an embedded window is its client size
    // rather than the mode's size.
    Resize((int)backBufferDesc.width, (int)backBufferDesc.height, 0, 0);
    ResetCurrentView();
    // From here on, UnReadyPaint stops presenting.
    ready = 1;
    return 1;
    TRACE_END;
    return 0;
}

void cRenderDX::LogPresentParams()
{
    const tGfxPresentParams& p = presentParams;
    g_log.Print(LOG_TALVER, "W: %i H: %i F: %i C: %i MS: %i SE: %i hDW: %i Ww: %i EA: %i EAF: %i Flg: %i RR: %i PI: %i\n",
                (int)p.backBufferWidth, (int)p.backBufferHeight, (int)p.backBufferFormat, (int)p.backBufferCount,
                (int)p.multiSampleType, (int)p.swapEffect, (int)p.deviceWindow, (int)p.windowed,
                (int)p.enableAutoDepthStencil, (int)p.autoDepthStencilFormat, (int)p.flags, (int)p.refreshRate,
                (int)p.presentationInterval);
}

// Resets the device with presentParams as they stand, and refuses to reset unless DestroyVolatile
// succeeds first. After a failed reset the volatile resources stay destroyed and lastError holds
// the result.
int cRenderDX::Resize3DEnvironment()
{
    TRACE_BEGIN("cRenderDX::Resize3DEnvironment");
    g_log.Print(LOG_TALVER, "Resizing 3D\n");
    if (!device || !DestroyVolatile())
        return 0;
    LogPresentParams();
    int32_t hr = device->Reset(&presentParams);
    ForgetMaterial();
    if (GfxFailed(hr)) {
        g_log.Print(LOG_TALVER, "Errors reseting 3D\n");
        lastError = hr;
        return 0;
    }
    LogPresentParams();
    cGfxSurface* back = nullptr;
    if (!GfxFailed(device->GetBackBuffer(&back)) && back) {
        back->GetDesc(&backBufferDesc);
        back->Release();
    }
    if (!CreateVolatile()) {
        g_log.Print(LOG_TALVER, "Errors reseting volatile\n");
        return 0;
    }
    Resize((int)backBufferDesc.width, (int)backBufferDesc.height, 0, 0);
    ResetCurrentView();
    return 1;
    TRACE_END;
    return 0;
}

// index is a row of the mode table. Nothing happens for an unknown row, or when the row, the
// windowed flag and the pending VSync all equal the current ones.
void cRenderDX::NewSettings(int index, int newWindowed)
{
    TRACE_BEGIN("cRenderDX::NewSettings");
    const tModeEntry* row = ModeRow(index);
    if (!row)
        return;
    if (row->adapter == adapterIdx && row->device == deviceIdx && row->mode == modeIdx && newWindowed == windowed &&
        VSync == sVSync)
        return;
    D3DAdapterInfo* adapter = adapters->Get(row->adapter);
    D3DDeviceInfo* info = adapter ? adapter->devices.Get(row->device) : nullptr;
    if (!info || row->mode < 0 || row->mode >= (int)info->modes.size())
        return;
    const tDeviceMode& mode = info->modes[row->mode];

    // Kept to put back when the reset fails, so records, window and device stay in step.
    const tGfxPresentParams oldParams = presentParams;
    const int oldVSync = VSync;
    const uint32_t oldDisplayFormat = displayFormat;
    const int oldX = XRes, oldY = YRes, oldBPP = BPP, oldZBPP = ZBPP;

    // The back buffer, the screen copy and the glow's targets are made at these during the reset.
    XRes = (int)mode.width;
    YRes = (int)mode.height;
    BPP = FormatBits(mode.format);
    ZBPP = FormatBits(mode.depthFormat);
    // The window is restyled only when switching between windowed and full screen.
    if (newWindowed != windowed)
        SetWindowStyle(newWindowed);
    presentParams.windowed = newWindowed;
    presentParams.multiSampleType = info->multiSampleType;
    presentParams.autoDepthStencilFormat = mode.depthFormat;
    presentParams.backBufferWidth = mode.width;
    presentParams.backBufferHeight = mode.height;
    presentParams.backBufferFormat = GetBBFormat();
    // Windowed keeps the desktop's format; full screen switches to the mode's format.
    displayFormat = newWindowed ? adapter->desktop.format : mode.format;
    VSync = sVSync;
    presentParams.swapEffect = VSync ? GFXSWAPEFFECT_COPY_VSYNC : GFXSWAPEFFECT_COPY;

    // On failure, every saved value is put back and the device is reset again with the old
    // parameters. The result of that second reset is not checked, and the stored indices were
    // never changed.
    if (!Resize3DEnvironment()) {
        g_log.Print(LOG_RENDER, "New settings failed, keeping the old ones\n");
        presentParams = oldParams;
        VSync = oldVSync;
        displayFormat = oldDisplayFormat;
        XRes = oldX;
        YRes = oldY;
        BPP = oldBPP;
        ZBPP = oldZBPP;
        if (newWindowed != windowed)
            SetWindowStyle(windowed);
        Resize3DEnvironment();
        return;
    }

    g_log.Print(LOG_RENDER, "New configuration:\n");
    g_log.Print(LOG_RENDER, "Width: %d, Height: %d\n", (int)mode.width, (int)mode.height);
    g_log.Print(LOG_RENDER, "Windowed: %s\n", YesNo(newWindowed == 1));
    if (newWindowed) {
        // In a window, the client area is sized to the mode.
        WndSetClientRect(window, 0, 0, (int)mode.width, (int)mode.height);
        int w = 0, h = 0;
        WndGetClientSize(window, &w, &h);
        g_log.Print(LOG_RENDER, "Window: Width: %d, Height: %d\n", w, h);
    }
    // The indices and the row change only after a successful reset.
    adapterIdx = row->adapter;
    deviceIdx = row->device;
    modeIdx = row->mode;
    windowed = newWindowed;
    renderMode = index;
    modeIndex = renderMode;

    // The reset clears device state, so the stored ambient light, global light and fog are set
    // again.
    SetAmbientLight(ambientColour);
    SetGlobalLight(lightDiffuse, lightSpecular, lightAmbient, lightDirection);
    EnableFog(fogEnabled);
    SetFogColor(fogColour);
    SetFogRange(fogStart, fogEnd);
    g_log.Print(LOG_RENDER, "New settings applyed !\n");
    cRender::ShouldApply();
    TRACE_END;
}

// Frees the adapter records but keeps their empty array, and frees the mode rows and their table.
// It then unbinds the indices, stream 0 and texture stages 0 .. 7 before ResetVB and the surface
// releases.
void cRenderDX::Reset()
{
    TRACE_BEGIN("cRenderDX::Reset");
    if (adapters) {
        for (int i = 0; i < adapters->Count(); ++i)
            delete adapters->Get(i);
        adapters->Clear();
    }
    if (modes) {
        for (int i = 0; i < modes->Count(); ++i)
            delete modes->Get(i);
        delete modes;
        modes = nullptr;
    }
    if (device) {
        device->SetIndices(nullptr, 0);
        device->SetStreamSource(0, nullptr, 0);
        for (uint32_t stage = 0; stage < 8; ++stage)
            device->SetTexture(stage, nullptr);
    }
    ResetVB();
    ReleaseSurface(renderTargetSurface);
    ReleaseSurface(depthSurface);
    TRACE_END;
}

// Presents only while ready is 0 and the renderer is windowed.
void cRenderDX::UnReadyPaint()
{
    if (device && !ready && windowed)
        device->Present();
}

int cRenderDX::GetAvailableModes()
{
    return modes ? modes->Count() : 0;
}

// *length is the buffer's capacity going in and the number of characters written, terminator
// included, coming out. A 1024 × 768 mode in a 32-bit format gives "1024x768x32", so n = 12. With
// *length 8, the buffer gets "1024x76" and a terminator, and *length becomes 8. Returns 0 with the
// buffer untouched for a bad row or bad arguments.
int cRenderDX::FillModeText(int index, char* buffer, int* length)
{
    const tModeEntry* row = ModeRow(index);
    if (!row || !buffer || !length || *length < 1)
        return 0;
    D3DAdapterInfo* adapter = adapters->Get(row->adapter);
    D3DDeviceInfo* info = adapter ? adapter->devices.Get(row->device) : nullptr;
    if (!info || row->mode < 0 || row->mode >= (int)info->modes.size())
        return 0;
    const tDeviceMode& mode = info->modes[row->mode];
    char text[64];
    // Only the two 16-bit colour formats give 16; every other kept format prints 32.
    int bits = mode.format == GFXFMT_R5G6B5 || mode.format == GFXFMT_X1R5G5B5 ? 16 : 32;
    int n = std::snprintf(text, sizeof text, "%ix%ix%i", (int)mode.width, (int)mode.height, bits) + 1;
    // Always terminated: a short buffer gets as much of the text as fits before the terminator.
    int copied = std::min(n, *length);
    std::memcpy(buffer, text, copied - 1);
    buffer[copied - 1] = 0;
    *length = copied;
    return 1;
}

// Picks the text for code, or a generic text, and shows it by kind. Kind 1 is shown as critical
// and followed by a close message to the window. Kind 2 is a warning that the reference rasterizer
// takes over, and any other kind is a plain warning. Returns code, so callers can store it in one
// step, as Init does.
int32_t cRenderDX::DisplayErrorMsg(int32_t code, int kind)
{
    TRACE_BEGIN("cRenderDX::DisplayErrorMsg");
    static const struct {
        int32_t code;
        const char* text;
    } texts[] = {
        {(int32_t)0x82000001,
         "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is correctly "
         "installed on your\nsystem.  Also make sure that this program\nwas compiled with header files that "
         "match\nthe installed DirectX DLLs."},
        {(int32_t)0x82000003, "Could not find any compatible Direct3D\ndevices."},
        {(int32_t)0x82000004,
         "This sample cannot run in a desktop\nwindow with the current display settings.\nPlease change your desktop "
         "settings to a\n16- or 32-bit display mode and re-run this\nsample."},
        {(int32_t)0x82000005, "No hardware-accelerated Direct3D devices\nwere found."},
        {(int32_t)0x82000006,
         "This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator."},
        {(int32_t)0x82000007,
         "Your Direct3D hardware accelerator cannot\nrender into a window.\nPress F2 while the app is running to see "
         "a\nlist of available devices and modes."},
        {(int32_t)0x82000008,
         "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop display "
         "settings.\nPress F2 while the app is running to see a\nlist of available devices and modes."},
        {(int32_t)0x82000009,
         "This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator with the "
         "current desktop display\nsettings.\nPress F2 while the app is running to see a\nlist of available devices "
         "and modes."},
        {(int32_t)0x8200000A,
         "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up)."},
        {(int32_t)0x8200000B, "Could not load required media."},
        {(int32_t)0x8200000C, "Could not reset the Direct3D device."},
        {GFXERR_OUTOFMEMORY, "Not enough memory."},
        {GFXERR_OUTOFVIDEOMEMORY, "Not enough video memory."},
    };
    const char* text = "Generic application error. Enable\ndebug output for detailed information.";
    for (const auto& t : texts)
        if (t.code == code)
            text = t.text;
    char message[1024];
    if (kind == 1) {
        std::snprintf(message, sizeof message, "%s\n\nThis sample will now exit.", text);
        GfxMessageBox(message, "Critical ERROR ...", GFXMB_ICONERROR);
        // The close message is dispatched only to a window that still exists.
        if (window && WndIsWindow(window)) {
            tWndMsg close{WNDMSG_CLOSE, window, 0, nullptr};
            WndDispatchMessage(&close);
        }
    } else if (kind == 2) {
        std::snprintf(message, sizeof message,
                      "%s\n\nSwitching to the reference rasterizer,\na software device that implements the entire\n"
                      "Direct3D feature set, but runs very slowly.",
                      text);
        GfxMessageBox(message, "Warning ...", GFXMB_ICONWARNING);
    } else {
        GfxMessageBox(text, "Warning ...", GFXMB_ICONWARNING);
    }
    TRACE_END;
    return code;
}
