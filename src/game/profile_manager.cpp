#include "game/profile_manager.h"

#include "system/log.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(profile_u, "profile",
    ZL_ATTR(id))

const profile_u* profile_manager_t::find_profile(uint32_t id) const
{
    for (uint32_t i = 0; i < profiles.count(); ++i)
        if (const profile_u* profile = profiles.at(i); profile && profile->id == id)
            return profile;
    return nullptr;
}

void profile_manager_t::profile_file_path_of(const profile_manager_t* list, const char* type_name, mstring_t& target)
{
    if (!list || list->active_profile_id == 0 || !list->find_profile(list->active_profile_id))
        return;
    target.format("%s%02u/%s.kul", "/home/profile", list->active_profile_id, type_name);
}

void log_missing_profile_unit(const char* type_name)
{
    log_error("[profile] There is no %s to save; the profile keeps its file.", type_name);
}

}  // namespace zarel
