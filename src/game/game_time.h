// The game's frame step lives with the hookups that read it; this name stays
// for the code that still includes it from here.
#pragma once

#include "gamesup/hookup/game_time.h"
