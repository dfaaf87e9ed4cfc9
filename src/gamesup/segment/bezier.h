// The Bezier curves of roads and lanes live with the map items, their only
// users; this name stays for the code that still includes it from here.
#pragma once

#include "gamesup/management/item/bezier.h"
