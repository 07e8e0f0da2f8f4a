// The registry of shaders and textures: it owns them, hands out shader IDs and texture indices,
// runs the shader scripts in a script machine of its own and keeps the shader clock.
#pragma once
#include "Core/PtrArray.h"
#include "Render/Shader.h"

class cStrHash;
class cTexture;
class cVMachine;

class cShaderManager {
public:
    cShaderManager();
    virtual ~cShaderManager();
    cShaderManager(const cShaderManager&) = delete;
    cShaderManager& operator=(const cShaderManager&) = delete;

    // Appends the shader (owned from now on), gives it its index as ID and the name; returns the ID.
    virtual int AddShader(cShader* shader, const char* name);
    // The shader of that ID, or null.
    virtual cShader* GetShader(int id) { return shaders.Get(id); }
    virtual const char* GetShaderName(int id);
    // The ID of the first shader of that name; -1 for a null or unknown name.
    virtual int GetShaderID(const char* name);
    // The index of the texture of that name, made (not loaded) on first mention; -1 without a name.
    virtual int InsertTexture(const char* name);
    // Runs the shader script project: every parameterless global function it adds, in load
    // order, stopping at the first that fails. 1 on success.
    virtual int LoadShaders(const char* path);
    int GetShaderCount() { return shaders.Count(); }
    int GetTextureCount() { return textures.Count(); }
    cTexture* GetTexture(int index) { return textures.Get(index); }
    cVMachine* GetMachine() { return machine; }
    // Releases every texture's image; each reloads at its next use.
    void UnloadTextures();
    // Advances the shader clock; called once per update with the frame time.
    static void Update(float frameTime);

    // Script natives that build shaders in shader scripts (ShaderScript.cpp).
    static void BeginShader(const char*);
    static void EndShader();
    static void AddStage();
    static void EndStage();
    static void SetCulling(int);
    static void ZWriteDisable();
    static void DisableFog();
    static void EnableAlphaTest();
    static void EnableAlphaBlend();
    static void LightDisable();
    static void SetZFunc(int);
    static void SetAlphaFunc(int);
    static void SetAlphaRef(int);
    static void SrcBlend(int);
    static void DstBlend(int);
    static void SetBlendOp(int);
    static void SetContent(int);
    static void SetFlags(int);
    static void AddFlag(int);
    static void RemFlag(int);
    static void AddTexture(const char*);
    static void SetAnimSpeed(int);
    static void SetProps(int, int);
    static void SetDiffuse(int, int, int, int);
    static void SetAmbient(int, int, int, int);
    static void SetSpecular(float, float, float, float);
    static void SetEmisive(float, float, float, float);
    static void SetPower(float);

    cVMachine* machine;
    cPtrArray<cShader> shaders;
    cStrHash* shaderNames;
    cStrHash* textureNames;
    cPtrArray<cTexture> textures;
};

extern cShaderManager* g_shaderManager;
extern float g_shaderTime; // seconds
// What the natives build: the shader begun last, and its open stage.
extern cShader* g_curShader;
extern cStage* g_curStage;
