// The player's home folder: the documents folder plus the game's title.
#pragma once

#include <string>

namespace zarel {

constexpr const char* game_title = "Trovik";

// The user's documents folder: XDG_DOCUMENTS_DIR of the user-dirs settings
// ($XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/.config/user-dirs.dirs), else
// $HOME/Documents. Empty when HOME is unset or empty. Nothing is created.
std::string find_documents_folder();
// The documents folder plus "/Trovik", without creating anything.
std::string find_home_path();

// Works out and creates the home folder (both levels); empty when the
// documents folder cannot be determined or made.
const char* build_home_path();
const char* home_path();

}  // namespace zarel
