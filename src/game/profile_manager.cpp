/*
 * Keeps the list of player profiles and the folder of files that belongs to each. Creating,
 * deleting, updating and switching change the list and write it back through save_list. An active
 * id of 0 means that no profile is active. Three flags remember that the list, the active
 * profile's options or its bindings could not be read; while one is set, the matching save is
 * refused and the file on disk stays as it was. switch_profile saves the old profile before it
 * changes the active id, and loads the new one after.
 */
#include "game/profile_manager.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "input/input_bindings.h"
#include "input/input_manager.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/fs_device.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(profile_u, "profile",
    ZL_ATTR(id),
    ZL_ATTR(driver_name),
    ZL_ATTR(time_created),
    ZL_ATTR(time_last_access))

namespace {

int64_t now_seconds() { return int64_t(std::time(nullptr)); }

bool folder_exists(const char* path)
{
    fs_stat_t info;
    fs_device_t* root = fs_root_device();
    // A plain file of that name, a failed stat and a missing root device all count as no folder.
    return root && root->stat(path, &info) && info.type == FS_ENTRY_DIRECTORY;
}

}  // namespace

const profile_u* profile_manager_t::find_profile(uint32_t id) const
{
    const int32_t index = find_index(id);
    return index < 0 ? nullptr : profiles.at(uint32_t(index));
}

profile_u* profile_manager_t::find_profile(uint32_t id)
{
    const int32_t index = find_index(id);
    return index < 0 ? nullptr : profiles.at(uint32_t(index));
}

int32_t profile_manager_t::find_index(uint32_t id) const
{
    for (uint32_t i = 0; i < profiles.count(); ++i)
        if (const profile_u* profile = profiles.at(i); profile && profile->id == id)
            return int32_t(i);
    return -1;
}

std::string profile_manager_t::folder_of(uint32_t id)
{
    char text[64];
    // The id is padded to at least two digits: 7 ends the name with "07", while 123 keeps its
    // three.
    std::snprintf(text, sizeof text, "%s%02u", folder_prefix, id);
    return text;
}

void profile_manager_t::profile_file_path_of(const profile_manager_t* list, const char* type_name, mstring_t& target)
{
    // Without a listed active profile the target is left as it came in, so a caller can pass an
    // empty string and test whether it is still empty.
    if (!list || list->active_profile_id == 0 || !list->find_profile(list->active_profile_id))
        return;
    target.format("%s/%s.kul", folder_of(list->active_profile_id).c_str(), type_name);
}

bool profile_manager_t::load_profiles()
{
    list_unreadable_ = false;
    owner_array_t<profile_u> read;
    // A list that does not exist also returns false but leaves the flag clear, so a later
    // save_list may create the file.
    if (!load_filtered_unit_array(list_path, read)) {
        // A list that is there but unreadable stays for the player to mend.
        list_unreadable_ = fs_file_exists(list_path);
        return false;
    }
    adopt_listed(read);
    return true;
}

void profile_manager_t::adopt_listed(owner_array_t<profile_u>& read)
{
    for (uint32_t i = 0; i < read.count(); ++i) {
        profile_u* profile = read.at(i);
        if (!profile || !profile->is_live())
            continue;
        // The search covers what has been adopted so far, so the first entry with an id wins: ids
        // 1, 2, 2 leave two profiles. Id 0 is refused because it stands for no active profile.
        if (profile->id == 0 || find_profile(profile->id)) {
            log_error("[profile] The listed profile \"%s\" with the id %u is dropped: %s.",
                      profile->driver_name.c_str(), profile->id,
                      profile->id == 0 ? "a profile needs an id of 1 or more" : "another profile has that id");
            continue;
        }
        owner_ptr_t<unit_base_t> held = std::move(read[i]);
        profiles.append_move(profiles.count() - 1, std::move(held));
    }
}

bool profile_manager_t::save_list() const
{
    if (list_unreadable_) {
        log_error("[profile] '%s' could not be read at start-up, so it is left as it is.", list_path);
        log_list_not_saved();
        return false;
    }
    // The callback gets an open file, so this flag is set only once there is one. It tells a file
    // that could not be created from units that could not be written.
    bool created = false;
    const bool saved = ufs_write_replacing(list_path, [&](file_t& file) {
        created = true;
        unit_save_t saver(&file, utm_unit);
        for (uint32_t i = 0; i < profiles.count(); ++i)
            if (profile_u* profile = profiles.at(i); profile && profile->is_live())
                saver.add(profile);
        const bool written = saver.write();
        saver.clear();
        return written;
    });
    if (saved)
        return true;
    if (!created)
        log_error("save_unit_array() - Failed to create file (%s)", list_path);
    else
        log_error("save_unit_array() - Failed to save units to file (%s)", list_path);
    log_list_not_saved();
    return false;
}

void profile_manager_t::log_list_not_saved() const
{
    log_error("Cannot save profile information into: '%s'! File is already open?", list_path);
}

uint32_t profile_manager_t::create_profile(const char* driver_name)
{
    // New ids go above the largest listed one and gaps are not filled: with 1 and 4 listed, the
    // search starts at 5.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < profiles.count(); ++i)
        if (const profile_u* profile = profiles.at(i); profile && profile->id > largest)
            largest = profile->id;
    // A folder no listed profile owns (an edited list) is the player's: the
    // new profile takes the next id whose folder is not there.
    uint64_t id = uint64_t(largest) + 1;
    // The counter has 64 bits so that it can pass UINT32_MAX without wrapping to 0. If the largest
    // id is 4 and a folder for 5 exists, the profile gets 6.
    while (id <= UINT32_MAX && folder_exists(folder_of(uint32_t(id)).c_str())) {
        log_warning("[profile] '%s' exists without a listed profile; it is left as it is.",
                    folder_of(uint32_t(id)).c_str());
        ++id;
    }
    if (id > UINT32_MAX) {
        log_error("[profile] No profile id is left after %u; the profile \"%s\" is not created.", largest,
                  driver_name ? driver_name : "");
        return 0;
    }
    owner_ptr_t<profile_u> profile;
    owner_ptr_ret_t<profile_u> made = create_default_unit<profile_u>();
    profile.adopt(made);
    if (!profile)
        return 0;
    profile->id = uint32_t(id);
    profile->driver_name.assign_cstr(driver_name ? driver_name : "");

    // The new profile starts with the options in force.
    create_profile_folder(*profile.get());
    save_profile_config(*profile.get());

    const uint32_t index = profiles.count();
    // Taken before ownership moves into the list, because the log line and the return value still
    // need the profile afterwards.
    profile_u* listed = profile.get();
    owner_ptr_t<unit_base_t> held = std::move(profile);
    if (!profiles.append_move(profiles.count() - 1, std::move(held)))
        return 0;
    save_list();
    log_info("New profile created [ID=%02u, index=%02u, name=\"%s\"].", listed->id, index,
             listed->driver_name.c_str());
    return listed->id;
}

void profile_manager_t::delete_profile(uint32_t id)
{
    const int32_t index = find_index(id);
    if (index < 0) {
        log_error("[profile] There is no profile with the id %u to delete.", id);
        return;
    }
    // The id cleared here is what the last step tests to decide whether a replacement is needed.
    // The two flags go with it, as they describe the deleted profile's files.
    if (id == active_profile_id) {
        active_profile_id = 0;
        config_unreadable_ = bindings_unreadable_ = false;
    }
    const profile_u* profile = profiles.at(uint32_t(index));
    log_info("Deleting profile [ID=%02d, index=%02u, name=\"%s\"] ...", int32_t(id), uint32_t(index),
             profile->driver_name.c_str());
    const std::string folder = folder_of(id);
    // A folder that cannot be deleted does not keep the profile in the list. While the folder
    // remains, create_profile steps over its id.
    if (!delete_folder_tree(folder.c_str()))
        log_error("Failed to delete file structure for profile: '%s'.", folder.c_str());
    profiles.remove(uint32_t(index));
    save_list();
    // The first remaining profile is made active; its files are read when
    // the player switches to it.
    if (active_profile_id == 0 && !profiles.empty() && profiles.at(0))
        active_profile_id = profiles.at(0)->id;
}

void profile_manager_t::update_profile(const profile_u& record)
{
    profile_u* profile = find_profile(record.id);
    if (!profile)
        return;
    // Only the name and the last access time are taken over; the creation time in the list stays,
    // and an id that is not listed changes nothing.
    profile->driver_name.assign_cstr(record.driver_name.c_str());
    profile->time_last_access = record.time_last_access;
    save_list();
}

bool profile_manager_t::switch_profile(uint32_t id)
{
    // Id 0 is a valid request for no active profile. An unknown id is refused before anything has
    // been saved or changed.
    profile_u* next = id ? find_profile(id) : nullptr;
    if (id && !next) {
        log_error("[profile] There is no profile with the id %u; the active profile stays.", id);
        return false;
    }
    // This has to happen while active_profile_id still names the old profile: the options and
    // bindings in memory are its own, and the save functions check the unreadable flags only for
    // the active id. With no active profile the lookup finds nothing and the step is skipped.
    if (profile_u* old = find_profile(active_profile_id)) {
        old->time_last_access = now_seconds();
        save_profile_config(*old);
        save_list();
        save_profile_bindings(*old, false);
    }
    active_profile_id = id;
    // Cleared after the old profile's saves, which depend on them, and before the loads below,
    // which may set them again for the new profile.
    config_unreadable_ = bindings_unreadable_ = false;
    if (!next) {
        log_info("Switched to NULL profile.");
        return true;
    }
    // The options are loaded ahead of the career callback, so what it runs already sees the new
    // profile's settings.
    load_profile_config(*next);
    if (reload_career)
        reload_career();
    read_profile_bindings(*next);
    // If the new profile has no readable bindings file, the document still holds the earlier
    // bindings, and those are applied.
    input_restore_bindings(input_binding_set(INPUT_BINDINGS_GAME), game_bindings_document);
    log_info("Active profile switched to [ID=%02d, index=%02d, name=\"%s\"].", int32_t(id), find_index(id),
             next->driver_name.c_str());
    return true;
}

void profile_manager_t::save()
{
    if (active_profile_id == 0)
        return;
    const profile_u* profile = find_profile(active_profile_id);
    if (!profile) {
        log_error("[profile] The active profile id %u is not listed; nothing is saved.", active_profile_id);
        return;
    }
    save_profile_config(*profile);
    save_list();
}

void profile_manager_t::save_active_bindings()
{
    if (const profile_u* profile = find_profile(active_profile_id))
        save_profile_bindings(*profile, true);
}

void profile_manager_t::save_profile_config(const profile_u& profile) const
{
    // The flag speaks for the active profile only. A profile that create_profile has just made has
    // another id, so its options are written even while the active profile's file is blocked.
    if (profile.id == active_profile_id && config_unreadable_) {
        log_warning("[profile] '%s' could not be read, so it is left as it is.", config_path_of(profile.id).c_str());
        return;
    }
    save_cvars_to_file(config_path_of(profile.id).c_str(), 1);
}

// The options are a command file the player may edit: it runs whole.
void profile_manager_t::load_profile_config(const profile_u& profile)
{
    const std::string path = config_path_of(profile.id);
    if (fs_file_exists(path.c_str())) {
        // The command file runner counts a file it could not read whole as
        // run; one that is not read whole is kept for the player.
        std::vector<uint8_t> bytes;
        if (load_file_to_memory(path.c_str(), bytes) && run_command_file(path.c_str())) {
            input_check_joystick_id();
            return;
        }
        config_unreadable_ = true;
    }
    // Reached both when there is no file and when it could not be read. In the first case the flag
    // stays clear and the next save creates the file; in the second the defaults apply but are not
    // written over it.
    reset_profile_cvars();
}

void profile_manager_t::read_profile_bindings(const profile_u& profile)
{
    const std::string path = folder_of(profile.id) + "/" + bindings_name;
    if (!fs_file_exists(path.c_str()))
        return;
    // Read aside first: a failed read empties the document it reads into,
    // and the live bindings keep theirs.
    def_document_t trial(false);
    if (!trial.load_file(path.c_str())) {
        log_error("[inp] Can not read game bindings '%s'", path.c_str());
        bindings_unreadable_ = true;
        return;
    }
    if (!game_bindings_document)
        game_bindings_document = new def_document_t(false);
    // The file is read a second time, now into the live document. This read can fail although the
    // trial succeeded, so it sets the flag as well.
    if (!game_bindings_document->load_file(path.c_str())) {
        log_error("[inp] Can not read game bindings '%s'", path.c_str());
        bindings_unreadable_ = true;
    }
}

void profile_manager_t::save_profile_bindings(const profile_u& profile, bool rebuild) const
{
    const std::string path = folder_of(profile.id) + "/" + bindings_name;
    if (profile.id == active_profile_id && bindings_unreadable_) {
        log_warning("[inp] '%s' could not be read, so it is left as it is.", path.c_str());
        return;
    }
    // save_active_bindings asks for this step. switch_profile does not, and writes the document as
    // it stands.
    if (rebuild)
        input_save_bindings();
    if (!game_bindings_document || !game_bindings_document->save(path.c_str()))
        log_error("[inp] Cannot save '%s'", path.c_str());
}

// The result tells only whether the directory could be made. A failed copy or bindings save does
// not turn it to false.
bool create_profile_folder(profile_u& profile)
{
    // create_profile calls this before save_list, so the stored record already carries both times.
    profile.time_created = profile.time_last_access = now_seconds();
    const std::string folder = profile_manager_t::folder_of(profile.id);
    fs_device_t* root = fs_root_device();
    if (!root || !root->make_directory(folder.c_str())) {
        log_error("Failed to create directory: '%s'.", folder.c_str());
        return false;
    }
    fs_dir_list_t files;
    list_directory(files, profile_manager_t::initial_save_folder, ".kul");
    for (const fs_dir_entry_t& entry : files) {
        if (entry.type != FS_ENTRY_FILE)
            continue;
        // Only the part after the last slash is kept, so "a/b.kul" gives "b.kul" and a bare name
        // passes unchanged. The same name then serves for both source and target.
        const size_t slash = entry.name.rfind('/');
        const std::string name = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
        ufs_copy_file((std::string(profile_manager_t::initial_save_folder) + "/" + name).c_str(),
                      (folder + "/" + name).c_str());
    }
    const std::string bindings = folder + "/" + profile_manager_t::bindings_name;
    if (!game_bindings_document || !game_bindings_document->save(bindings.c_str()))
        log_error("[inp] Cannot save '%s'", bindings.c_str());
    return true;
}

// unlink removes a symbolic link, also one to a folder, but never a real
// folder: trying it first on every folder entry removes a link as a link,
// so the walk never descends into a folder outside the profile.
bool delete_folder_tree(const char* folder)
{
    fs_device_t* root = fs_root_device();
    if (!root)
        return false;
    std::unique_ptr<fs_dir_list_t> entries = root->list(folder, false);
    if (!entries)
        return false;
    for (const fs_dir_entry_t& entry : *entries) {
        const std::string path = std::string(folder) + "/" + entry.name;
        if (root->remove(path.c_str()))
            continue;
        // The first entry that cannot be removed ends the walk with false. What was deleted before
        // it stays deleted, and the folder itself remains.
        if (entry.type != FS_ENTRY_DIRECTORY || !delete_folder_tree(path.c_str()))
            return false;
    }
    // Comes last because a directory must be empty before it can be removed.
    return root->remove_directory(folder);
}

void log_missing_profile_unit(const char* type_name)
{
    log_error("[profile] There is no %s to save; the profile keeps its file.", type_name);
}

}  // namespace zarel
