// What the four model resources share: a bound item keeps the memory server
// alive; loading reads the whole file into the item and checks it before
// anything uses it in place; lookups that may run while nobody holds the
// resource hold it themselves while they read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarel {

class c_item_t;
class resource_unit_u;
struct unit_descriptor_t;

// Raise and lower the memory server's dependants: the server's process must
// outlive every bound resource.
void model_resource_attach();
void model_resource_detach();

// Answers whether the loaded bytes may be used; it logs why not.
using model_file_check_t = bool (*)(const char* name, const uint8_t* bytes, size_t size);

// The resource's load: the whole file into the item, then the check. On a
// refusal the data is unloaded again and the answer is false.
bool load_model_file(resource_unit_u* unit, model_file_check_t check);

// The resident bytes of a unit's item, or null when they cannot be loaded.
const uint8_t* model_resident_bytes(const resource_unit_u* unit);

// One reference and one data lock on an item for a lookup's duration, so
// that the item cannot go away or move while it is read, and may unload
// again afterwards when nobody else uses it.
class model_read_hold_t {
public:
    explicit model_read_hold_t(c_item_t* item);
    ~model_read_hold_t();
    model_read_hold_t(const model_read_hold_t&) = delete;
    model_read_hold_t& operator=(const model_read_hold_t&) = delete;

    // Null when the data could not be had.
    const uint8_t* bytes() const { return bytes_; }

private:
    c_item_t* item_;
    const uint8_t* bytes_ = nullptr;
};

// The loaded resource unit of that class and full file name, or null.
resource_unit_u* get_model_resource(const char* name, const unit_descriptor_t* resource_class);

}  // namespace zarel
