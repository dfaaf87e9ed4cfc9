#include "game/weather.h"

namespace zarel {

namespace {
bool started = false;
}

bool weather_init()
{
    started = true;
    return true;
}

void weather_shutdown() { started = false; }

bool weather_started() { return started; }

}  // namespace zarel
