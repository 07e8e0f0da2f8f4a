// The space dust: short streaks floating in a cube about the view entity, which stretch into
// lines as it moves. The application owns one and steps it once per unpaused frame.
#pragma once
#include <cstdint>

#include "Core/FastCircularList.h"
#include "Core/Vector.h"

class cLineDebris {
public:
    enum { STREAKS = 300, HISTORY = 8 };
    static constexpr float kHalfSize = 70.0f;
    static constexpr float kMinStep = 0.001f;
    static constexpr float kTailRate = 5.0f;
    static constexpr uint32_t kTailColour = 0x7F202020u;
    static constexpr uint32_t kHeadColour = 0x7FFFFFFFu;

    cLineDebris();
    virtual ~cLineDebris();
    cLineDebris(const cLineDebris&) = delete;
    cLineDebris& operator=(const cLineDebris&) = delete;

    // One movement step of the dust against g_viewEntity.
    virtual void SwapBuffers(float dt);
    // Adds the streaks to the renderer's 3D line batch; the caller flushes it.
    virtual void Draw();
    // A new map: the streaks start again as points, and the next step learns the new view entity.
    void Reset();

    // Head (first) and tail (second) of each streak, in the view entity's local axes.
    tVector3 streaks[STREAKS][2];
    tVector3 lastPos;
    tMatrix4 lastMat;
    cFastCircularList moveHistory;
    float stepTime;

private:
    static void Respawn(tVector3* streak);
};
