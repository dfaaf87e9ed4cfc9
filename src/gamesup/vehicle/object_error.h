// The object error lines live with their only user, the sound layer; this name
// stays for the code that still includes it from here.
#pragma once

#include "sound/object_error.h"
