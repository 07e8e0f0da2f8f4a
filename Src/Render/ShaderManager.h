// The registry of shaders and textures, and the shader clock that drives texture animations.
#pragma once
#include "Core/PtrArray.h"
#include "Render/Shader.h"

class cShaderManager {
public:
    cShaderManager() : shaders(10, 10) {}
    virtual ~cShaderManager();
    // Appends the shader (owned from now on) and gives it its index as ID; returns the ID.
    virtual int AddShader(cShader* shader, const char* name);
    // The shader of that ID, or null.
    virtual cShader* GetShader(int id) { return shaders.Get(id); }
    // The shader's identifier; -1 for a null or unknown name.
    virtual int GetShaderID(const char* name);
    // Runs the shader script project and finalises the new shaders; 1 on success.
    virtual int LoadShaders(const char* path);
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

    cPtrArray<cShader> shaders;
};

extern cShaderManager* g_shaderManager;
extern float g_shaderTime; // seconds
