// Whether the X display that DISPLAY names answers. Display tests skip without one: an empty or
// stale DISPLAY would let the window layer fall back to a driver that opens no X window.
#pragma once

bool XDisplayAnswers();
