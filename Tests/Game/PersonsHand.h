// A scripted pilot's hand with a person's limits: it reads the flight HUD as drawn, acts on what
// the HUD showed a fifth of a second before, looks ten times a second and moves the mouse at most
// 20 units a frame. Levels build their pilots on it: what to pick and when is theirs, the hand
// steers to the selected target's lead marker and pulls the trigger.
#pragma once

#include "GameScriptFixture.h"

#include <cstdint>
#include <vector>

// What the pilot reads of the HUD in one frame: the selected target, its lead marker's offset
// from the aiming mark and its frame's width while the marker is on the screen, or else the tip
// of the selection's arrow.
struct tHUDReading {
    bool target = false, onScreen = false, arrow = false;
    float offX = 0.0f, offY = 0.0f, width = 0.0f;
};

// The shipped window of 800 x 600 through the game's camera, 35 degrees from top to bottom, made
// the recording renderer's camera for as long as it lives.
struct tPersonsScreen {
    explicit tPersonsScreen(cFrameRender& r);
    ~tPersonsScreen();
    cFrameRender& render;
    cViewCamera view;
    int savedX = XRes, savedY = YRes;
};

class cPersonsHand {
public:
    static constexpr int kLook = 5;         // frames of 20 ms between looks: ten a second
    static constexpr int kDelay = 10;       // frames between what the HUD showed and the act on it
    static constexpr float kMostMouse = 20.0f;  // mouse units a frame
    static constexpr int kW = 0x11, kS = 0x1F, kH = 0x23, kT = 0x14, kTab = 0x0F;

    // The seed shifts the looks off the frames of other runs. The enemy's colour draws the target's
    // frame and the selection's arrow.
    cPersonsHand(cObjPlayer* pilot, cFrameRender& render, const cViewCamera& view, uint32_t seed,
                 uint32_t enemyColour = 0xFFFF0000u);
    // The HUD has the aiming mark at the screen's centre and a lead marker.
    bool Ready() const { return aim && HUDtrgImage >= 0; }
    // Once a frame, before it runs: records what the last frame's HUD showed. True when the
    // pilot looks in this frame: then Seen() is what it acts on, and the keys and the mouse start
    // empty for the pilot to set until its next look.
    bool Look();
    const tHUDReading& Seen() const { return seen[size_t(std::max(0, int(seen.size()) - 1 - kDelay))]; }
    // Holds a key (scan code, or INPUT_MOUSE_BUTTON0 + k) until the next look.
    void Press(int code) { down.push_back(code); }
    // Moves the mouse toward the lead marker, by its distance from the aiming mark and how fast it
    // closes, or along the arrow while it is off the screen; the trigger while the two lie close
    // and the target's frame is at least the given width (in range); the afterburner (Tab) when
    // far behind a target straight ahead.
    void SteerToLead(const tHUDReading& r, float inRange = 20.0f);
    // A turret's slower hand on the lead marker (or along the arrow): moves by fractions of a unit,
    // which the mouse reports as whole ones once they add up, and holds the trigger while the
    // marker lies on the aiming mark.
    void TrainOnLead(const tHUDReading& r);
    // The keys and the mouse move held in this frame; the draws recorded afresh for the next one.
    void Hold(cScriptedInput& input);
    // Reads what the HUD shows now.
    tHUDReading Read() const;

private:
    cObjPlayer* pilot;
    cFrameRender& render;
    const cViewCamera& view;
    uint32_t colour;
    cHUDItem* aim = nullptr;
    std::vector<tHUDReading> seen;
    std::vector<int> down;
    // The move toward the lead marker by its offset (gain) and by how fast it closes (damping), at
    // most kMostMouse long, or along the arrow while the marker is off the screen; y points down.
    bool Toward(const tHUDReading& r, float gain, float damping, float& ex, float& ey);
    int dx = 0, dy = 0, frames = 0, phase = 0;
    bool before = false, steered = false, fractional = false;
    float lastX = 0.0f, lastY = 0.0f;
    float moveX = 0.0f, moveY = 0.0f, carryX = 0.0f, carryY = 0.0f;
};
