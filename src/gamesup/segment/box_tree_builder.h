// The box tree builder lives with the map's trees, its only users; this name
// stays for the code that still includes it from here.
#pragma once

#include "gamesup/management/box_tree_builder.h"
