// Camera controllers: turn the followed entity's pose into the eye point, view direction
// and up vector every frame. The location owns one; its class is the camera mode.
#pragma once
#include "Core/Vector.h"

#include <cstdint>

class cBaseEntity;
class cCamera;

enum { CAM_FIRST = 0, CAM_FOLLOW, CAM_THIRD, CAM_FIX, CAM_SLIDE, CAM_ROTATE };
enum { CAMF_SHIP = 1, CAMF_SHAKING = 2, CAMF_LOCKED = 4 };

class cCameraControl {
public:
    cCameraControl();
    virtual ~cCameraControl();
    cCameraControl(const cCameraControl&) = delete;
    cCameraControl& operator=(const cCameraControl&) = delete;

    virtual void SetEntity(cBaseEntity* entity);
    virtual void SetCamera(cCamera* camera);
    virtual void Update(float dt);
    virtual void AppEffects(float dt);
    virtual void SetParam1(const tVector3&) {}
    virtual void SetParam2(float) {}
    virtual void SetParam3(const tVector3&) {}
    virtual void Shake(float amount);
    virtual void BuildMatrix();

    // The controller for a camera mode number; other numbers give the base controller.
    static cCameraControl* Make(int mode);
    // Takes over what survives a mode change.
    void TakeOver(const cCameraControl& old);

    cBaseEntity* entity;
    tVector3 position;
    tVector3 direction;
    tVector3 lookAt;
    tVector3 right;
    tVector3 up;
    tMatrix4 matrix;
    float nearDist;
    float farDist;
    float shake;
    float shakePeak;
    int32_t flags;

protected:
    // Points the view from the position towards a point, with axes from the entity.
    void LookFrame(const tVector3& point);
    // The right vector of the look frame for a unit view vector.
    tVector3 FrameRight(const tVector3& ld) const;
};

class cCameraFollow : public cCameraControl {
public:
    void Update(float dt) override;
    void SetParam1(const tVector3& v) override;
};

class cCameraThird : public cCameraControl {
public:
    cCameraThird();
    void Update(float dt) override;
    void SetParam2(float s) override { farDist = s; }
    void SetParam3(const tVector3& v) override;

    float lagX, lagY;
    float focusDist;
    float mouseX, mouseY;  // kept, not yet read by any view
};

class cCameraTurret : public cCameraThird {
public:
    void Update(float dt) override;
};

class cCameraFix : public cCameraControl {
public:
    void Update(float dt) override;
    void SetParam1(const tVector3& v) override { step = v.x; }
    void SetParam2(float s) override { limit = s; }

    float step = 0, limit = 0, accum = 0;  // kept, not yet read by any view
};

class cCameraSlide : public cCameraControl {
public:
    void Update(float dt) override;
    void SetParam1(const tVector3& v) override { destination = v; }
    void SetParam2(float s) override { speed = s; }

    tVector3 destination = {0, 0, 0};
    float speed = 0;
};

class cCameraRotate : public cCameraControl {
public:
    void Update(float dt) override;
    void SetParam2(float s) override { angSpeed = s; }

    float angSpeed = 0;
};
