// A renderer that records what effects draw (and can refuse pairs and quads the way a full
// batch does), a camera to look through, named shaders, and "ZDFX" files built byte by byte.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Core/File.h"
#include "Core/FileManager.h"
#include "Mesh/FX.h"
#include "Mesh/Particles.h"
#include "Render/Camera.h"
#include "Render/Render.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"
#include "Support/LogCapture.h"
#include "Support/MeshBytes.h"

class cFXRecorder : public cRender {
public:
    struct tCall {
        std::string op;  // "shader", "lshader", "tri", "quad4", "index", "pair", "world", "line"
        std::vector<tVector3> p;
        std::vector<tPoint2> uv;
        uint32_t colour = 0, colour1 = 0;
        int id = 0;       // shader, or the answered index
        int q[4] = {0, 0, 0, 0};
        bool l = false;  // in the L batch
    };

    cFXRecorder() : previous(g_render) { g_render = this; }
    ~cFXRecorder() override
    {
        if (g_render == this)
            g_render = previous;
    }

    int SelectShader(int id) override { return Record("shader", id), 1; }
    int SelectLShader(int id) override { return Record("lshader", id), 1; }
    void SetWorldMat(const tMatrix4& m) override
    {
        worldMatrix = m;
        Record("world", 0);
    }
    int DrawTriangle(const tVector3& p0, const tPoint2& t0, const tVector3& p1, const tPoint2& t1, const tVector3& p2,
                     const tPoint2& t2, uint32_t colour) override
    {
        tCall& c = Record("tri", 0);
        c.p = {p0, p1, p2};
        c.uv = {t0, t1, t2};
        c.colour = colour;
        return 1;
    }
    int Add4PointToBuffer(const tVector3& p0, const tPoint2& t0, const tVector3& p1, const tPoint2& t1,
                          const tVector3& p2, const tPoint2& t2, const tVector3& p3, const tPoint2& t3,
                          uint32_t colour) override
    {
        tCall& c = Record("quad4", next);
        c.p = {p0, p1, p2, p3};
        c.uv = {t0, t1, t2, t3};
        c.colour = colour;
        next += 4;
        return c.id;
    }
    int Add2PointToLBuffer(const tVector3& p0, const tPoint2& t0, const tVector3& p1, const tPoint2& t1,
                           uint32_t colour0, uint32_t colour1, int) override
    {
        int answer = next;
        if (!pairAnswers.empty()) {
            answer = pairAnswers.front();
            pairAnswers.pop_front();
        }
        tCall& c = Record("pair", answer < 0 ? -1 : next);
        c.p = {p0, p1};
        c.uv = {t0, t1};
        c.colour = colour0;
        c.colour1 = colour1;
        c.l = true;
        if (answer >= 0)
            next += 2;
        return c.id;
    }
    int DrawLine3D(const tVector3& p0, const tVector3& p1, uint32_t colour0, uint32_t) override
    {
        tCall& c = Record("line", 0);
        c.p = {p0, p1};
        c.colour = colour0;
        return 1;
    }
    int DrawIndexQuad(int a, int b, int c, int d) override
    {
        int answer = 1;
        if (!quadAnswers.empty()) {
            answer = quadAnswers.front();
            quadAnswers.pop_front();
        }
        tCall& r = Record("index", answer);
        r.q[0] = a, r.q[1] = b, r.q[2] = c, r.q[3] = d;
        r.l = activeBatchPair == BATCH_PAIR_L;
        return answer;
    }

    std::vector<tCall> Of(const std::string& op) const
    {
        std::vector<tCall> out;
        for (const tCall& c : calls)
            if (c.op == op)
                out.push_back(c);
        return out;
    }

    std::vector<tCall> calls;
    std::deque<int> pairAnswers;  // -1 refuses a pair
    std::deque<int> quadAnswers;  // 0 refuses an index quad
    int next = 0;

private:
    tCall& Record(const char* op, int id)
    {
        calls.push_back({});
        calls.back().op = op;
        calls.back().id = id;
        return calls.back();
    }
    cRender* previous;
};

// A shader manager of its own with a few named shaders, a recorder, a camera at the origin
// looking along +z, and the effect manager.
class FXFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_shaderManager;
        shaders.reset(new cShaderManager);
        g_shaderManager = shaders.get();
        for (const char* n : {"None", "Glow", "Smoke", "Trail"})
            shaders->AddShader(new cShader, n);
        rec.reset(new cFXRecorder);
        camera.eye = g_vecZero;
        camera.direction = g_vecAxisZ;
        camera.up = g_vecAxisY;
        camera.right = g_vecAxisX;
        rec->currentCamera = &camera;
        rec->localBillboardRight = rec->localCameraRight = g_vecAxisX;
        rec->localBillboardUp = rec->localCameraUp = g_vecAxisY;
        InitFXManager();
    }
    void TearDown() override
    {
        CloseFXManager();
        rec.reset();
        g_shaderManager = saved;
        shaders.reset();
        g_fileManager = nullptr;
    }
    // Mounts a fresh folder as the data folder; files written there are found by name.
    std::string MountTemp(const char* tag)
    {
        dir = MakeTempDir(tag);
        files.reset(new cFileManager(".zip", ".get"));
        files->AddDir(dir.c_str());
        g_fileManager = files.get();
        return dir;
    }
    void Remount()
    {
        files.reset(new cFileManager(".zip", ".get"));
        files->AddDir(dir.c_str());
        g_fileManager = files.get();
    }

    cShaderManager* saved = nullptr;
    std::unique_ptr<cShaderManager> shaders;
    std::unique_ptr<cFXRecorder> rec;
    cCamera camera;
    std::unique_ptr<cFileManager> files;
    std::string dir;
};

// A parameter block with the given rate and life, everything else as after Reset.
inline tPSParams Block(int rate, float life)
{
    cParticleSystem s;
    tPSParams p = s.params;
    p.rate = rate;
    p.lifeBase = life;
    return p;
}

// A "ZDFX" file: name (n counts the zero unless given), type, the block and k keyframes
// (the block's count is k), then the shader block.
inline cMeshBytes ZdfxBytes(const std::string& name, int type, tPSParams p, int keys, const std::string& shader,
                            int version = 1)
{
    cMeshBytes b;
    b.Text("ZDFX").I32(version).I32((int32_t)name.size() + 1).Text(name).Raw("\0", 1);
    uint8_t t = (uint8_t)type;
    b.Raw(&t, 1).I32(PS_BLOCK_SIZE + PS_KEY_SIZE * keys);
    p.keyCount = keys;
    uint8_t block[PS_BLOCK_SIZE];
    WritePSParams(p, block);
    b.Raw(block, sizeof block);
    for (int i = 0; i < keys; ++i)
        b.F32(0.25f * i).F32(0).F32(0.25f * (i + 1)).F32(1);
    if (shader.empty())
        b.I32(0);
    else
        b.I32((int32_t)shader.size() + 1).Text(shader).Raw("\0", 1);
    return b;
}

inline void WriteBytes(const std::string& path, const cMeshBytes& b)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(b.bytes.data(), 1, b.bytes.size(), f);
    fclose(f);
}
