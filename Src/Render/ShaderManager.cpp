#include "Render/ShaderManager.h"

#include "Core/Log.h"
#include "Core/NotThereYet.h"

cShaderManager* g_shaderManager = nullptr;
float g_shaderTime = 0.0f;

void cShaderManager::Update(float frameTime)
{
    g_shaderTime += frameTime;
}

int cShaderManager::GetShaderID(const char* name)
{
    NotThereYet(LOG_RENDER, "cShaderManager::GetShaderID");
    return -1;
}

int cShaderManager::LoadShaders(const char* path)
{
    NotThereYet(LOG_RENDER, "cShaderManager::LoadShaders");
    return 0;
}

cShaderManager::~cShaderManager()
{
    for (int i = 0; i < shaders.Count(); ++i)
        delete shaders.Get(i);
}

int cShaderManager::AddShader(cShader* shader, const char* name)
{
    shader->id = shaders.Append(shader);
    return shader->id;
}
