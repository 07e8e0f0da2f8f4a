// The registry of shaders and textures, and the shader clock that drives texture animations.
#pragma once

class cShaderManager {
public:
    virtual ~cShaderManager() {}
    // Advances the shader clock; called once per update with the frame time.
    static void Update(float frameTime);
};

extern cShaderManager* g_shaderManager;
extern float g_shaderTime; // seconds
