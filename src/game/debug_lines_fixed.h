// The fixed-point debug lines live with the map items that draw them; this
// name stays for the code that still includes it from here.
#pragma once

#include "gamesup/management/debug_lines_fixed.h"
