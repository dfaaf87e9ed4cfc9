// The player profiles: the list in "/home/profiles.kul", one folder per
// profile ("/home/profileNN") with its options, bindings and unit trees, and
// the active profile whose files the game reads and writes.
//
// A profile's files are the player's: a file that exists but could not be
// read is never written over while that profile is active, and every write
// goes through a temporary file, so an interrupted save keeps the old one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_class.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {

class profile_u : public unit_t {
    ZL_UNIT_CLASS(profile_u, unit_t)

    // Numbers the profile's folder under "/home/profile"; 1 or more.
    uint32_t id = 0;
    string_dyn_t driver_name;
    // Seconds since 1970.
    int64_t time_created = 0;
    int64_t time_last_access = 0;
};

class profile_manager_t {
public:
    static constexpr const char* list_path = "/home/profiles.kul";
    static constexpr const char* folder_prefix = "/home/profile";
    // A new profile's folder starts with the unit files of this one.
    static constexpr const char* initial_save_folder = "/def/initial_save/normal";
    static constexpr const char* config_name = "config.cfg";
    static constexpr const char* bindings_name = "controls.def";

    // In list order.
    owner_array_t<profile_u> profiles;
    // 0 while no profile is active.
    uint32_t active_profile_id = 0;
    // Run by a switch to a profile, after its options: the game process
    // reads the profile's career there.
    std::function<void()> reload_career;

    const profile_u* find_profile(uint32_t id) const;
    profile_u* find_profile(uint32_t id);
    // -1 when no listed profile has the id.
    int32_t find_index(uint32_t id) const;

    // The list file's profiles appended in file order; an id 0 or an id
    // already listed is dropped with an error line, since two entries would
    // share (and delete) one folder. False when the file could not be read:
    // the list then keeps the file as it is until the game ends.
    bool load_profiles();
    // The read profiles appended in order, each one checked as above.
    void adopt_listed(owner_array_t<profile_u>& read);
    // The list through a temporary file; false after the error lines.
    bool save_list() const;

    // The new profile's id, 0 when no id is left below the 32-bit limit.
    uint32_t create_profile(const char* driver_name);
    void delete_profile(uint32_t id);
    // The record's name and access time into the listed profile of its id.
    void update_profile(const profile_u& record);
    // False, with nothing changed, for an id that is not listed (0 is none).
    bool switch_profile(uint32_t id);
    // The active profile's options and the list.
    void save();
    void save_active_bindings();

    // "/home/profileNN" for the id.
    static std::string folder_of(uint32_t id);
    static std::string config_path_of(uint32_t id) { return folder_of(id) + "/" + config_name; }

    // "/home/profileNN/<type name>.kul" of the active profile; the target is
    // left as it is when no listed profile is active.
    template <typename T>
    static void profile_file_path(const profile_manager_t* list, mstring_t& target)
    {
        profile_file_path_of(list, T::descriptor.type_name(), target);
    }
    static void profile_file_path_of(const profile_manager_t* list, const char* type_name, mstring_t& target);

private:
    void save_profile_config(const profile_u& profile) const;
    void load_profile_config(const profile_u& profile);
    void read_profile_bindings(const profile_u& profile);
    void save_profile_bindings(const profile_u& profile, bool rebuild) const;
    void log_list_not_saved() const;

    // The list file was there but unreadable: it is kept as it is.
    bool list_unreadable_ = false;
    // The active profile's options or bindings file was there but could not
    // be read: the profile keeps it until another profile is made active.
    bool config_unreadable_ = false;
    bool bindings_unreadable_ = false;
};

// The profile's folder made, stamped with the time, and filled with the
// initial save's unit files and the current bindings. False after
// "Failed to create directory" when the folder could not be made.
bool create_profile_folder(profile_u& profile);
// The folder and everything in it; a symbolic link is removed as a link and
// never followed. False at the first step that fails.
bool delete_folder_tree(const char* folder);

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
