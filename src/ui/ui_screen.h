// The UI's global sizes live with the render core, whose canvas and mark-up
// read them; this name stays for the code that still includes it from here.
#pragma once

#include "render/ui_screen.h"
