/*
 * Defines the shared generator, constructed with DEFAULT_SEED since no seed is passed.
 */
#include "Core/Random.h"

cRandom g_random;
