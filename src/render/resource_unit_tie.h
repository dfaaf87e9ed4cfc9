// The resource-tie handler of the render resources: a tie attribute holds one
// reference on its resource unit's memory-manager item, and this handler
// obtains, copies, reads, writes and drops those ties for the unit machinery.
#pragma once

#include "zlcore/units/unit_resource_tie.h"

namespace zarel {

class resource_unit_tie_t : public unit_resource_tie_t {
public:
    bool get_resource_name(mstring_t& out, const unit_base_t* resource) override;
    bool is_resource_unit(const unit_base_t* unit) override;
    void destroy_scalar(unit_base_t* unit, const unit_attribute_t* attribute) override;
    void destroy_array(unit_base_t* unit, const unit_attribute_t* attribute) override;
    bool clone_scalar(const unit_base_t* source, const unit_attribute_t* attribute, unit_base_t* target) override;
    bool clone_array(const unit_base_t* source, const unit_attribute_t* attribute, unit_base_t* target) override;
    // The answer carries no reference: the caller stores it, which ties it.
    unit_base_t* obtain_resource(const char* name, unit_base_t* holder, const unit_attribute_t* attribute) override;
    // Ties and unties at once, so an item nobody references goes now.
    void reclaim_resource(unit_base_t* resource, unit_base_t* holder, const unit_attribute_t* attribute) override;
    bool remove_value(unit_base_t* unit, const unit_attribute_t* attribute, int32_t index) override;
    bool get_size(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t& count) override;
    bool request_capacity(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t count) override;
    bool get_value_scalar(const unit_base_t* unit, const unit_attribute_t* attribute, unit_base_t*& out) override;
    bool get_value_element(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                           unit_base_t*& out) override;
    bool get_value_array(const unit_base_t* unit, const unit_attribute_t* attribute,
                         array_t<unit_base_t*>& out) override;
    bool set_value_scalar(unit_base_t* unit, const unit_attribute_t* attribute, unit_base_t* value) override;
    bool set_value_element(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                           unit_base_t* value) override;
    bool append_value(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                      unit_base_t* value) override;
    bool prepend_value(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                       unit_base_t* value) override;
};

// While it lives, resource_unit_tie_t is the installed handler; its end puts
// a base handler back. The engine run makes one at its start.
class resource_tie_installer_t {
public:
    resource_tie_installer_t();
    ~resource_tie_installer_t();
    resource_tie_installer_t(const resource_tie_installer_t&) = delete;
    resource_tie_installer_t& operator=(const resource_tie_installer_t&) = delete;
};

// The engine run's installer; one left at exit goes with the static objects.
void install_render_resource_ties();
void uninstall_render_resource_ties();

}  // namespace zarel
