// The process-wide resource-tie handler. Unit code cannot load, copy or
// release resources itself; every operation on a resource-tie attribute goes
// to the one installed handler. The base handler refuses each operation with a
// fatal report: resource ties only work once the render resources' handler is
// installed.
#pragma once

#include <cstdint>

#include "zlcore/collections/arrays/array_base.h"

namespace zarel {

class mstring_t;
class unit_base_t;
struct unit_attribute_t;

class unit_resource_tie_t {
public:
    unit_resource_tie_t() = default;
    unit_resource_tie_t(const unit_resource_tie_t&) = delete;
    unit_resource_tie_t& operator=(const unit_resource_tie_t&) = delete;
    // Clears the process-wide pointer when this is the installed handler.
    virtual ~unit_resource_tie_t();

    virtual bool get_resource_name(mstring_t& out, const unit_base_t* resource);
    virtual bool is_resource_unit(const unit_base_t* unit);
    virtual void destroy_scalar(unit_base_t* unit, const unit_attribute_t* attribute);
    virtual void destroy_array(unit_base_t* unit, const unit_attribute_t* attribute);
    virtual bool clone_scalar(const unit_base_t* source, const unit_attribute_t* attribute, unit_base_t* target);
    virtual bool clone_array(const unit_base_t* source, const unit_attribute_t* attribute, unit_base_t* target);
    virtual unit_base_t* obtain_resource(const char* name, unit_base_t* holder, const unit_attribute_t* attribute);
    virtual void reclaim_resource(unit_base_t* resource, unit_base_t* holder, const unit_attribute_t* attribute);
    virtual bool remove_value(unit_base_t* unit, const unit_attribute_t* attribute, int32_t index);
    virtual bool get_size(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t& count);
    virtual bool request_capacity(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t count);
    virtual bool get_value_scalar(const unit_base_t* unit, const unit_attribute_t* attribute, unit_base_t*& out);
    virtual bool get_value_element(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                                   unit_base_t*& out);
    virtual bool get_value_array(const unit_base_t* unit, const unit_attribute_t* attribute,
                                 array_t<unit_base_t*>& out);
    virtual bool set_value_scalar(unit_base_t* unit, const unit_attribute_t* attribute, unit_base_t* value);
    virtual bool set_value_element(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                                   unit_base_t* value);
    // Inserts after element `index`; all bits set appends at the end.
    virtual bool append_value(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                              unit_base_t* value);
    // Inserts before element `index`.
    virtual bool prepend_value(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                               unit_base_t* value);
};

// The installed handler, or null.
unit_resource_tie_t* get_resource_tie_handler();
// Deletes the handler installed before and installs this one (may be null).
void install_resource_tie_handler(unit_resource_tie_t* handler);

}  // namespace zarel
