/*
 * Builds map file paths; a null name counts as empty and gives "/map/.mbd".
 */
#include "game/management/map_path.h"

namespace zarel {

std::string game_map_path(const char* name)
{
    const std::string given = name ? name : "";
    if (!given.empty() && given[0] == '/')
        return given + ".mbd";
    return "/map/" + given + ".mbd";
}

}  // namespace zarel
