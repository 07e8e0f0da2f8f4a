#include "Core/Log.h"
#include "Core/NotThereYet.h"
#include "Render/ShaderManager.h"

void cShaderManager::BeginShader(const char*)
{
    NotThereYet(LOG_RENDER, "cShaderManager::BeginShader");
}

void cShaderManager::EndShader()
{
    NotThereYet(LOG_RENDER, "cShaderManager::EndShader");
}

void cShaderManager::AddStage()
{
    NotThereYet(LOG_RENDER, "cShaderManager::AddStage");
}

void cShaderManager::EndStage()
{
    NotThereYet(LOG_RENDER, "cShaderManager::EndStage");
}

void cShaderManager::SetCulling(int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetCulling");
}

void cShaderManager::ZWriteDisable()
{
    NotThereYet(LOG_RENDER, "cShaderManager::ZWriteDisable");
}

void cShaderManager::DisableFog()
{
    NotThereYet(LOG_RENDER, "cShaderManager::DisableFog");
}

void cShaderManager::EnableAlphaTest()
{
    NotThereYet(LOG_RENDER, "cShaderManager::EnableAlphaTest");
}

void cShaderManager::EnableAlphaBlend()
{
    NotThereYet(LOG_RENDER, "cShaderManager::EnableAlphaBlend");
}

void cShaderManager::LightDisable()
{
    NotThereYet(LOG_RENDER, "cShaderManager::LightDisable");
}

void cShaderManager::SetZFunc(int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetZFunc");
}

void cShaderManager::SetAlphaFunc(int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetAlphaFunc");
}

void cShaderManager::SetAlphaRef(int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetAlphaRef");
}

void cShaderManager::SrcBlend(int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SrcBlend");
}

void cShaderManager::DstBlend(int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::DstBlend");
}

void cShaderManager::SetBlendOp(int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetBlendOp");
}

void cShaderManager::SetContent(int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetContent");
}

void cShaderManager::SetFlags(int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetFlags");
}

void cShaderManager::AddFlag(int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::AddFlag");
}

void cShaderManager::RemFlag(int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::RemFlag");
}

void cShaderManager::AddTexture(const char*)
{
    NotThereYet(LOG_RENDER, "cShaderManager::AddTexture");
}

void cShaderManager::SetAnimSpeed(int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetAnimSpeed");
}

void cShaderManager::SetProps(int, int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetProps");
}

void cShaderManager::SetDiffuse(int, int, int, int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetDiffuse");
}

void cShaderManager::SetAmbient(int, int, int, int)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetAmbient");
}

void cShaderManager::SetSpecular(float, float, float, float)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetSpecular");
}

void cShaderManager::SetEmisive(float, float, float, float)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetEmisive");
}

void cShaderManager::SetPower(float)
{
    NotThereYet(LOG_RENDER, "cShaderManager::SetPower");
}
