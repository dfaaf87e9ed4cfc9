// The player's home folder: the documents folder plus the game's title.
#pragma once

namespace zarel {

constexpr const char* game_title = "Trovik";

// Works out and creates the home folder; empty when the documents folder
// cannot be determined.
const char* build_home_path();
const char* home_path();

}  // namespace zarel
