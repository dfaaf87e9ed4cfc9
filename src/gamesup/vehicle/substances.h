// The substance table lives with the render core's materials, which read it
// first; this name stays for the code that still includes it from here.
#pragma once

#include "render/substances.h"
