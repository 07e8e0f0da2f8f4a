// The input object over the tests' own platform system, with the configuration it reads kept apart.
#pragma once
#include "Input/Input.h"
#include "Input/InputNatives.h"
#include "Support/FakeInput.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_inputConfig;
        g_inputConfig = {&useJoystick, &useForceFB, &xRes, &yRes};
        ffOn = joyOn = 0;
        mouseSpd = 0.5f;
        invMouse = 1;
        invSlide = 0;
    }
    void TearDown() override
    {
        DoneInput();
        cFakeInpSystem::Uninstall();
        g_inputConfig = saved;
        ffOn = joyOn = 0;
    }
    // Starts g_input over a fake system that the setup shapes first.
    void Start(const std::function<void(cFakeInpSystem&)>& setup = {})
    {
        sys = new cFakeInpSystem;
        if (setup)
            setup(*sys);
        cFakeInpSystem::Install(sys);
        g_input = new cInput;
        ASSERT_EQ(g_input->Init(nullptr, nullptr), 1);
    }
    // One controller, with force feedback when asked.
    void StartWithController(bool forceFeedback)
    {
        Start([&](cFakeInpSystem& s) {
            s.controllers.push_back({"Stick", true, INP_CAPS_ATTACHED | (forceFeedback ? INP_CAPS_FORCEFEEDBACK : 0)});
        });
    }
    std::string Log() const { return log.FileText(); }

    cLogCapture log;
    cFakeInpSystem* sys = nullptr; // owned by g_input
    int useJoystick = 1, useForceFB = 1, xRes = 640, yRes = 480;
    tInputConfig saved{};
};
