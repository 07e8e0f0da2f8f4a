// The camera on the device: its projection and view matrices go to the device's transforms.
#pragma once
#include "Render/Camera.h"

class cGfxDevice;

class cCameraDX : public cCamera {
public:
    cCameraDX();
    void SetProjParams(float fov, float aspect, float zNear, float zFar, int orthographic) override;
    void SetViewportParams(int x, int y, int width, int height) override;
    void SetViewParams(const tVector3& eye, const tVector3& target, const tVector3& up) override;
    void ApplyProj() override;
    void ApplyView() override;
    virtual void SetDevice(cGfxDevice* device);
    // View from the origin along +z with +y up, identity world; the camera's matrices stay.
    virtual void SetDemoFrame();

    cGfxDevice* device; // not owned
    float projMatrix[16];
    float viewMatrix[16];
};
