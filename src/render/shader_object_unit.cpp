/*
 * Loads and checks shader object files for shader units, keeps a unit's dependant on its guard
 * process, and gives locked access to a file's symbol table.
 */
#include "render/shader_object_unit.h"

#include "render/shader_object_file.h"
#include "system/log.h"
#include "system/process.h"
#include "system/resource_item.h"

namespace zarel {

bool load_shader_object(resource_unit_u& unit, const char* tag)
{
    c_item_t* item = unit.item;
    if (!load_file_to_memory(item))
        return false;
    void* data = item->lock_data();
    shader_object_view_t view;
    const bool valid = data && shader_object_parse(data, item->data_size, view);
    item->unlock_data();
    if (!valid) {
        log_error("[%s] Shader object (%s) does not have a valid signature or is outdated.", tag,
                  item->name().c_str());
        unit.unload();
    }
    return valid;
}

void guard_dependant_t::take(vprocess* guard)
{
    // A repeated take first returns the dependant held so far, so that one is not left behind.
    give_back();
    guard_ = guard;
    vprocess::add_dependant_chain(guard_);
}

void guard_dependant_t::give_back()
{
    vprocess::release_dependant_chain(guard_);
    guard_ = nullptr;
}

shader_file_lock_t::shader_file_lock_t(c_item_t* item) : item_(item)
{
    const void* data = item_ ? item_->lock_data() : nullptr;
    if (!data) {
        // Clearing item_ tells the destructor that there is no lock to undo; a file that merely
        // fails to parse stays locked until then.
        item_ = nullptr;
        return;
    }
    valid_ = shader_object_parse(data, item_->data_size, view_);
}

shader_file_lock_t::~shader_file_lock_t()
{
    if (item_)
        item_->unlock_data();
}

}  // namespace zarel
