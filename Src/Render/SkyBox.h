// The sky: a cube of six textured faces drawn around the eye, so it never comes closer.
#pragma once

enum { SKY_FACES = 6 };

class cSkyBox {
public:
    virtual ~cSkyBox() {}
    // The cube around the current camera's eye, one face shader each; a face without one is
    // not drawn.
    virtual void Draw();

    // Faces 0 to 5 are +x, -x, +y, -y, +z, -z; other numbers are ignored. Precaches the shader's
    // textures.
    static void SetShader(int face, int shaderID);
    // One table for the program, -1 for a face never given a shader.
    static int s_faceShaders[SKY_FACES];

    // The corners of the last draw.
    float corners[8][3] = {};
};
