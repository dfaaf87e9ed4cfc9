/*
 * Gives raw-data units a base that refuses every file and never reports ready, leaving loading to
 * overrides of its virtual methods, while releasing the buffer is handled here.
 */
#include "zlcore/units/unit_resource_data.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(unit_resource_data_u, "unit_resource_data")

ZL_UNIT_ATTRIBUTES(package_u, "package",
    ZL_ATTR(display_name),
    ZL_ATTR(author))

unit_resource_data_u::~unit_resource_data_u() { free_data(); }

// Runs from both destroy_attributes and the destructor, so the pointer is nulled to make a second
// delete[] harmless. The buffer must come from new[].
void unit_resource_data_u::free_data()
{
    delete[] data_;
    data_ = nullptr;
}

void unit_resource_data_u::destroy_attributes()
{
    free_data();
    kill_named();
}

unit_base_t* unit_resource_data_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool unit_resource_data_u::set_file(const char*) { return false; }

const uint8_t* unit_resource_data_u::get_data() { return nullptr; }

bool unit_resource_data_u::is_ready() { return false; }

unit_base_t* create_resource_data_in_default_system(const unit_descriptor_t* descriptor, const char* file_name)
{
    unit_base_t* unit = create_unit_in_default_system(descriptor);
    // Unchecked cast: descriptor must name unit_resource_data_u or a class derived from it.
    if (unit)
        static_cast<unit_resource_data_u*>(unit)->set_file(file_name);
    return unit;
}

}  // namespace zarel
