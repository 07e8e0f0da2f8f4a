/*
 * Defines the fixture's pending recording device, which SetUp fills and MakeSystem hands out once.
 */
#include "RenderFixture.h"

// Null between tests, since MakeSystem clears it once taken.
cRecordingGfx* RenderFixture::s_pending = nullptr;
