#include "Render/ShaderManager.h"

cShaderManager* g_shaderManager = nullptr;
float g_shaderTime = 0.0f;

void cShaderManager::Update(float frameTime)
{
    g_shaderTime += frameTime;
}
