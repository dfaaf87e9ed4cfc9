#include "gamesup/management/core_resource_server.h"

#include <memory>
#include <string>

#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/fs_device.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_resource_server_u, "core_resource_server")

void core_resource_server_u::destroy_attributes()
{
    cities.clear();
    destroy_unit_table(&descriptor, this);
    unit_base_t::destroy_attributes();
}

unit_base_t* core_resource_server_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void core_resource_server_u::load_all() {}

void core_resource_server_u::reload_game_data() {}

void core_resource_server_u::release_city_references() {}

namespace {

bool is_unit_file(const fs_dir_entry_t& entry)
{
    const std::string& name = entry.name;
    return entry.type != FS_ENTRY_DIRECTORY && name.size() >= 4 && name.compare(name.size() - 4, 4, ".kul") == 0;
}

}  // namespace

bool load_unit_directory(array_t<owner_ptr_t<unit_base_t>>& destination, const unit_descriptor_t* descriptor,
                         const char* path)
{
    fs_device_t* root = fs_root_device();
    std::unique_ptr<fs_dir_list_t> listing = root ? root->list(path, true) : nullptr;
    if (!listing) {
        log_error("can't init unit directory (%s)", path);
        return false;
    }
    for (const fs_dir_entry_t& entry : *listing) {
        if (!is_unit_file(entry))
            continue;
        std::unique_ptr<file_t> file = fs_open_read(entry.name.c_str());
        if (!file)
            continue;
        // A file the reader refuses leaves no unit behind: it counts as one
        // unit that could not be loaded.
        unit_load_context_t context(file.get(), get_default_unit_system(), entry.name.c_str());
        if (!read_unit_file(context)) {
            log_error("Unable to load unit defined in %s", entry.name.c_str());
            continue;
        }
        for (uint32_t i = 0; i < context.roots.count(); ++i) {
            owner_ptr_t<unit_base_t>& unit = context.roots[i];
            if (!unit.get() || !unit->is_live()) {
                log_error("Unable to load unit defined in %s", entry.name.c_str());
                continue;
            }
            if (!unit_is_kind_of(unit.get(), descriptor))
                continue;
            const uint32_t n = destination.count();
            if (!destination.set_count(n + 1)) {
                log_error("can't add more units to array! (directory : %s)", path);
                return false;
            }
            unit.move_to(destination[n]);
        }
    }
    return true;
}

}  // namespace zarel
