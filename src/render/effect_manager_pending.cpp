// Stand-ins for the effect manager's folder list and effect flags until the
// manager itself joins the tree; this file goes when it does.
#include <string>
#include <vector>

#include "render/effect_manager.h"

namespace zarel {

std::vector<std::string>& pending_effect_directories()
{
    static std::vector<std::string> directories;
    return directories;
}

uint32_t& pending_effect_flags()
{
    static uint32_t flags = 0;
    return flags;
}

void effect_manager_add_directory(const char* directory) { pending_effect_directories().emplace_back(directory); }

uint32_t effect_flags(const effect_u* effect) { return effect ? pending_effect_flags() : 0; }

}  // namespace zarel
