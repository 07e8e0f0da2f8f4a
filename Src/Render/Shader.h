// A shader: how a batch is drawn. Applying it writes its states into the device.
#pragma once

class cShader {
public:
    virtual ~cShader() {}
    // 1 when applied; 0 makes the renderer skip the batch.
    virtual int SetShader() { return 0; }
    virtual void LoadTextures() {}

    int id = -1;
};
