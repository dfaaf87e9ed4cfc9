/*
 * Loads model files into resource items, has them checked in place, and gives lookups the bytes or
 * the unit of an item by name. The data lock and the item reference are what keep those bytes
 * usable while they are read.
 */
#include "model/model_resource.h"

#include <bit>

#include "render/resource_unit.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"

namespace zarel {

static_assert(std::endian::native == std::endian::little, "model files are used in place, little-endian");

void model_resource_attach() { vprocess::add_dependant_chain(current_memory_server()); }

void model_resource_detach() { vprocess::release_dependant_chain(current_memory_server()); }

bool load_model_file(resource_unit_u* unit, model_file_check_t check)
{
    c_item_t* item = unit->get_item();
    const uint8_t* bytes = load_item_file(item);
    if (!bytes)
        return false;
    if (!check(item->name().c_str(), bytes, item->data_size)) {
        discard_item_file(item);
        return false;
    }
    // The check has read the bytes by now, so the lock left by the load is given back on success.
    item->unlock_data();
    return true;
}

const uint8_t* model_resident_bytes(const resource_unit_u* unit)
{
    c_item_t* item = unit->get_item();
    if (!item || !item->ensure_resident())
        return nullptr;
    return static_cast<const uint8_t*>(item->data);
}

model_read_hold_t::model_read_hold_t(c_item_t* item) : item_(item)
{
    // A null item makes an empty hold: bytes() answers null and the destructor does nothing.
    if (!item_)
        return;
    item_->add_reference();
    bytes_ = static_cast<const uint8_t*>(item_->lock_data());
}

// The reference goes last: dropping it may destroy the item, and with it the
// unit whose lookup is ending.
model_read_hold_t::~model_read_hold_t()
{
    if (!item_)
        return;
    // A failed lock left bytes_ null: there is no lock to return then, but the reference taken
    // before it still is.
    if (bytes_)
        item_->unlock_data();
    item_->release_reference();
}

resource_unit_u* get_model_resource(const char* name, const unit_descriptor_t* resource_class)
{
    memory_manager_t* manager = current_memory_manager();
    if (!manager || !name)
        return nullptr;
    resource_request_t request;
    request.mode = 3;
    request.name = name;
    request.expected_class = resource_class;
    c_item_t* item = manager->get_resource(request);
    return item ? item->get_unit() : nullptr;
}

}  // namespace zarel
