// A renderer on the recording device (so node buffers exist and can be read back), a shader
// manager that knows a few names, and helpers to load meshes from bytes.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "Core/File.h"
#include "Core/FileManager.h"
#include "Mesh/Mesh.h"
#include "Mesh/MeshDummy.h"
#include "Mesh/MeshManager.h"
#include "Mesh/MeshNode.h"
#include "Render/RenderDX/RenderDX.h"
#include "Render/RenderSettings.h"
#include "Render/ShaderManager.h"
#include "Support/LogCapture.h"
#include "Support/MeshBytes.h"
#include "Support/RecordingGfx.h"

// A shader that always applies.
class cPlainShader : public cShader {
public:
    int SetShader() override { return 1; }
};

class cNamesShaderManager : public cShaderManager {
public:
    cNamesShaderManager()
    {
        for (int i = 0; i < 8; ++i)
            AddShader(new cPlainShader, "");
    }
    int GetShaderID(const char* name) override
    {
        auto it = ids.find(name ? name : "");
        return it == ids.end() ? -1 : it->second;
    }
    std::map<std::string, int> ids{{"Hull", 3}, {"Glass", 7}};
};

class MeshFixture : public ::testing::Test {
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
        g_shaderManager = &shaders;
        gfx = new cRecordingGfx;
        UseStandardAdapter(gfx);
        s_pending = gfx;
        render = new cRenderDX(&MakeSystem);
        g_render = render;
        Windowed = 1;
        XRes = 640;
        YRes = 480;
        BPP = 16;
        ZBPP = 16;
        gfx->AddRef();
        ASSERT_EQ(render->Init(0, 0), 1);
        ASSERT_EQ(render->Select(), 1);
        ASSERT_EQ(render->Restart(), 1);
    }
    void TearDown() override
    {
        g_render = nullptr;
        delete render;
        gfx->Release();
        g_shaderManager = nullptr;
    }
    // Loads a mesh file from bytes with the mask; null when the head is wrong.
    std::unique_ptr<cMesh> Load(const cMeshBytes& b, int mask = CHUNK_ALL)
    {
        std::unique_ptr<cFile> f(b.Stream());
        return std::unique_ptr<cMesh>(LoadMeshStream(f.get(), mask));
    }

    cNamesShaderManager shaders;
    cRecordingGfx* gfx = nullptr;
    cRenderDX* render = nullptr;
};

// The data folder the build assembled, with the meshes and effects meshbuild wrote.
class cBuiltData {
public:
    cBuiltData()
    {
        files.reset(new cFileManager(".zip", ".get"));
        files->AddDir(ZD_BINARY_DIR "/Data");
        g_fileManager = files.get();
    }
    ~cBuiltData() { g_fileManager = nullptr; }
    std::unique_ptr<cFileManager> files;
};

// A small but complete mesh: one level with a quad, box, collision, edges, a static, two dummies
// (the second animated), an extra, one animation and flags. Chunks in writer order unless
// reversed.
cMeshBytes FullMesh(bool reversed = false, const char* version = "0004");
