// Factions and AI tasks.
#pragma once
#include "Ships/AITask.h"
#include "Ships/Faction.h"
