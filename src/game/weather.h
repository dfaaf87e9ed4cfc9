// The global part of the weather: the sky models, their packets and the
// thunder sounds that every drive shares. Stand-in: the weather comes with
// its own work; until then its start and end hold nothing.
#pragma once

namespace zarel {

// Once at the game's start; the game goes on whatever it answers.
bool weather_init();
// At the game's end.
void weather_shutdown();
// Between the two.
bool weather_started();

}  // namespace zarel
