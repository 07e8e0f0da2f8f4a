// A device system and device that draw nothing: every call is recorded as text with its
// arguments ("SetRenderState(22,2)"), and any call can be told to fail. The system offers one
// adapter whose modes, formats and capabilities a test sets up.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Platform/Gfx/Gfx.h"

class cRecordingDevice;

struct tRecordedDraw {
    std::string call;              // as in the call list
    uint32_t fvf, stride;
    std::vector<uint8_t> vertices; // the vertices drawn (non-indexed draws), a copy
    std::vector<uint16_t> indices; // the indices drawn (indexed draws), a copy
};

class cRecordingGfx : public cGfxSystem {
public:
    cRecordingGfx();
    ~cRecordingGfx() override;

    // The next `times` calls of that name fail with the code (0 times: every call from now).
    void Fail(const std::string& name, int32_t code = GFXERR_INVALIDCALL, int times = 1);
    // For the devices: the code to return for a call of that name (and counts one failure).
    int32_t Outcome(const std::string& name);
    void Record(const std::string& call) { calls.push_back(call); }
    // Calls recorded so far whose text starts with the prefix.
    int Count(const std::string& prefix) const;
    // The calls since the given index, joined with " ".
    std::string Since(size_t first) const;
    std::string Since(size_t first, const std::string& onlyPrefixes) const;

    uint32_t GetAdapterCount() override;
    int32_t GetAdapterIdentifier(uint32_t adapter, uint32_t flags, tGfxAdapterIdentifier* id) override;
    int32_t GetAdapterDisplayMode(uint32_t adapter, tGfxDisplayMode* mode) override;
    uint32_t GetAdapterModeCount(uint32_t adapter) override;
    int32_t EnumAdapterModes(uint32_t adapter, uint32_t index, tGfxDisplayMode* mode) override;
    int32_t GetDeviceCaps(uint32_t adapter, int deviceType, tGfxCaps* caps) override;
    int32_t CheckDeviceType(uint32_t adapter, int deviceType, uint32_t displayFormat, uint32_t backBufferFormat,
                            int windowed) override;
    int32_t CheckDeviceFormat(uint32_t adapter, int deviceType, uint32_t adapterFormat, uint32_t usage,
                              int resourceType, uint32_t format) override;
    int32_t CheckDepthStencilMatch(uint32_t adapter, int deviceType, uint32_t adapterFormat,
                                   uint32_t renderTargetFormat, uint32_t depthFormat) override;
    int32_t CreateDevice(uint32_t adapter, int deviceType, tWndHandle window, uint32_t behaviour,
                         tGfxPresentParams* params, cGfxDevice** device) override;

    // The fake adapter.
    tGfxDisplayMode desktop = {1024, 768, 60, GFXFMT_X8R8G8B8};
    std::vector<tGfxDisplayMode> modes;
    tGfxCaps caps;
    std::vector<uint32_t> colourFormats = {GFXFMT_X8R8G8B8, GFXFMT_A8R8G8B8, GFXFMT_R5G6B5, GFXFMT_X1R5G5B5};
    // Depth formats a colour format works with (all depth formats are supported as surfaces).
    std::map<uint32_t, std::vector<uint32_t>> depthFor;

    std::vector<std::string> calls;
    std::vector<tRecordedDraw> draws;
    cRecordingDevice* device = nullptr; // the last one made, while it lives

private:
    struct tFailure {
        int32_t code;
        int times;
    };
    std::map<std::string, tFailure> failures;
};

// One adapter as the GL layer offers it on a 1024x768 display: 32- and 16-bit variants of the
// usual sizes, 16-bit depth for 16-bit colour, 24-bit depth with stencil for 32-bit.
void UseStandardAdapter(cRecordingGfx* gfx);

// Renders a matrix as the call list does.
std::string MatrixText(const float m[16]);
