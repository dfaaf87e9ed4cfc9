// The player profiles as the unit files see them: the profile units, the
// active profile's id, and the per-profile unit trees that are loaded and
// saved by their class's type name in the profile's folder.
#pragma once

#include <cstdint>

#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_class.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {

class profile_u : public unit_t {
    ZL_UNIT_CLASS(profile_u, unit_t)

    // Numbers the profile's folder under "/home/profile".
    uint32_t id = 0;
};

class profile_manager_t {
public:
    // In list order.
    owner_array_t<profile_u> profiles;
    // 0 while no profile is active.
    uint32_t active_profile_id = 0;

    const profile_u* find_profile(uint32_t id) const;

    // "/home/profileNN/<type name>.kul" of the active profile; the target is
    // left as it is when no listed profile is active.
    template <typename T>
    static void profile_file_path(const profile_manager_t* list, mstring_t& target)
    {
        profile_file_path_of(list, T::descriptor.type_name(), target);
    }
    static void profile_file_path_of(const profile_manager_t* list, const char* type_name, mstring_t& target);
};

template <typename T>
owner_ptr_ret_t<T> load_profile_unit_tree(const profile_manager_t* list)
{
    string_dyn_t path;
    profile_manager_t::profile_file_path<T>(list, path);
    return load_unit_tree<T>(path.c_str());
}

// Logs that there is no live unit of the type to save.
void log_missing_profile_unit(const char* type_name);

// False, with the old file kept, when the save did not complete. A missing
// or dead unit writes nothing: an empty file would lose the profile's good
// one and fail the next load.
template <typename T>
bool save_profile_unit_tree(const profile_manager_t* list, T* unit)
{
    if (!unit || !unit->is_live()) {
        log_missing_profile_unit(T::descriptor.type_name());
        return false;
    }
    string_dyn_t path;
    profile_manager_t::profile_file_path<T>(list, path);
    return save_unit_tree(path.c_str(), unit);
}

}  // namespace zarel
