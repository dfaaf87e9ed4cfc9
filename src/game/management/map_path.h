// Where the game finds a map by the name it was given: a name that begins
// with "/" is a path and gets ".mbd" appended; a bare name is a map of the
// game's "/map/" folder.
#pragma once

#include <string>

namespace zarel {

std::string game_map_path(const char* name);

}  // namespace zarel
