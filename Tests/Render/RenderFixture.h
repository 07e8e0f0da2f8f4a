// A renderer on the recording device, started as the game starts it, with named test shaders.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/Config.h"
#include "Render/RenderDX/RenderDX.h"
#include "Render/ShaderManager.h"
#include "Support/GLScreen.h"
#include "Support/RecordingGfx.h"

// A shader that says in the call list when it is applied.
class cNamedShader : public cShader {
public:
    cNamedShader(cRecordingGfx* g, std::string n) : gfx(g), name(std::move(n)) {}
    int SetShader() override
    {
        gfx->Record("Shader " + name);
        return result;
    }
    cRecordingGfx* gfx;
    std::string name;
    int result = 1;
};

class RenderFixture : public ::testing::Test {
protected:
    static cRecordingGfx* s_pending;
    static cGfxSystem* MakeSystem()
    {
        cRecordingGfx* g = s_pending;
        s_pending = nullptr;
        return g;
    }

    void SetUp() override
    {
        gfx = new cRecordingGfx;
        UseStandardAdapter(gfx);
        s_pending = gfx;
        render = new cRenderDX(&MakeSystem);
        g_render = render;
    }
    void TearDown() override
    {
        g_render = nullptr;
        delete render;
        gfx->Release();
    }
    // Init, Select and Restart on the standard adapter at 640x480x16, windowed.
    void Start()
    {
        Windowed = 1;
        XRes = 640;
        YRes = 480;
        BPP = 16;
        ZBPP = 16;
        gfx->AddRef(); // the renderer releases it
        ASSERT_EQ(render->Init(0, 0), 1);
        ASSERT_EQ(render->Select(), 1);
        ASSERT_EQ(render->Restart(), 1);
    }
    int AddShader(const char* name)
    {
        return g_shaderManager->AddShader(new cNamedShader(gfx, name), name);
    }
    void Triangle(float z = 0.0f)
    {
        render->DrawTriangle({0, 0, z}, {0, 0}, {1, 0, z}, {1, 0}, {0, 1, z}, {0, 1}, 0xFFFFFFFF);
    }
    // The recorded calls from here on.
    size_t Mark() const { return gfx->calls.size(); }

    tSavedConfig saved;
    cRecordingGfx* gfx = nullptr;
    cRenderDX* render = nullptr;
};
