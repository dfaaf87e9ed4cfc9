/*
 * Reads and changes the ties stored in a unit's attributes, for single-value and array attributes
 * alike. The attribute operations find the tie or tie array inside the unit through scalar or
 * array, then work on it in place. Values coming in pass tieable and are held by a local tie
 * before they are stored; values going out are plain pointers that carry no reference. Insertion
 * before and after an element shares insert_at. The installer puts this handler in place when
 * built and a base handler when destroyed.
 */
#include "render/resource_unit_tie.h"

#include <memory>
#include <new>

#include "render/resource_unit.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/resource_tie.h"
#include "zlcore/units/unit_attr_storage.h"
#include "zlcore/units/unit_proxy.h"

namespace zarel {

namespace {

using tie_t = resource_tie_t<resource_unit_u>;
using tie_array_t = array_t<tie_t>;

// Every tie attribute is stored as a tie of its class, which has the layout of
// a tie of the base class; every tie array as resource_tie_array_t, whose
// storage is the base class's array.
tie_t& scalar(unit_base_t* unit, const unit_attribute_t* attribute)
{
    return unit_storage::member_at<tie_t>(unit, attribute);
}
const tie_t& scalar(const unit_base_t* unit, const unit_attribute_t* attribute)
{
    return unit_storage::member_at<tie_t>(unit, attribute);
}
tie_array_t& array(unit_base_t* unit, const unit_attribute_t* attribute)
{
    return unit_storage::array_at<tie_t>(unit, attribute);
}
const tie_array_t& array(const unit_base_t* unit, const unit_attribute_t* attribute)
{
    return unit_storage::array_at<tie_t>(unit, attribute);
}

// A value the caller hands in, as a resource unit with an item, or null when
// it is none: only those can be tied.
resource_unit_u* as_resource(unit_base_t* value)
{
    if (!value || !unit_class_is_kind_of(value, &resource_unit_u::descriptor))
        return nullptr;
    auto* resource = static_cast<resource_unit_u*>(value);
    // A unit without an item offers nothing to hold a reference on, so it is refused like a
    // foreign class.
    return resource->get_item() ? resource : nullptr;
}

// Null is a value too; anything else that cannot be tied refuses the call.
bool tieable(unit_base_t* value) { return !value || as_resource(value); }

// Opens room at `slot` by copying each tie one place up, from the last down.
bool insert_at(tie_array_t& ties, uint32_t slot, const tie_t& value)
{
    // The value must not be an element of ties, since the shift could overwrite it before it is
    // stored. At 0xFFFFFFFF ties the new count would wrap to 0, so that is refused first.
    const uint32_t old_count = ties.count();
    if (old_count == 0xFFFFFFFFu || !ties.set_count(old_count + 1))
        return false;
    // With ties A, B, C and slot 1, the count is now 4: C goes to place 3, B to place 2, and the
    // value then replaces the old B in place 1. Going upward instead would copy B over C.
    for (uint32_t i = old_count; i > slot; --i)
        ties[i] = ties[i - 1];
    ties[slot] = value;
    return true;
}

}  // namespace

bool resource_unit_tie_t::get_resource_name(mstring_t& out, const unit_base_t* resource)
{
    resource_unit_u* unit = as_resource(const_cast<unit_base_t*>(resource));
    if (!unit)
        return false;
    // Keeps the item from going away while its name is read; if nobody else holds a reference, the
    // end of this tie releases the item.
    tie_t held(unit);
    const string name = unit->get_item()->name();
    return out.assign_at(mstring_t::all_chars, name, 0, 0);
}

bool resource_unit_tie_t::is_resource_unit(const unit_base_t* unit)
{
    if (!unit)
        return true;
    // Proxies count by exact class, on top of the resource classes and null. as_resource makes no
    // such exception, so a yes here does not by itself mean that the unit can be tied.
    return unit_class_is_kind_of(unit, &resource_unit_u::descriptor) ||
           unit->get_descriptor() == &unit_proxy_u::descriptor;
}

void resource_unit_tie_t::destroy_scalar(unit_base_t* unit, const unit_attribute_t* attribute)
{
    scalar(unit, attribute).reset();
}

void resource_unit_tie_t::destroy_array(unit_base_t* unit, const unit_attribute_t* attribute)
{
    array(unit, attribute).clear();
}

bool resource_unit_tie_t::clone_scalar(const unit_base_t* source, const unit_attribute_t* attribute,
                                       unit_base_t* target)
{
    scalar(target, attribute) = scalar(source, attribute);
    return true;
}

bool resource_unit_tie_t::clone_array(const unit_base_t* source, const unit_attribute_t* attribute,
                                      unit_base_t* target)
{
    tie_array_t& to = array(target, attribute);
    to.clear();
    if (!to.append_block_copy(array(source, attribute))) {
        // A failed copy leaves the target with no ties rather than with part of the source's.
        to.clear();
        return false;
    }
    return true;
}

unit_base_t* resource_unit_tie_t::obtain_resource(const char* name, unit_base_t*, const unit_attribute_t* attribute)
{
    // An attribute's own obtain function takes precedence and its answer is returned as it is; the
    // memory manager is asked only when there is no such function.
    const auto* constraint = attribute ? static_cast<const unit_ref_constraint_t*>(attribute->extra) : nullptr;
    if (constraint && constraint->obtain)
        return constraint->obtain(name);
    memory_manager_t* manager = current_memory_manager();
    if (!manager || !name)
        return nullptr;
    resource_request_t request;
    request.mode = 1;
    request.name = name;
    c_item_t* item = manager->get_resource(request);
    return item ? item->get_unit() : nullptr;
}

void resource_unit_tie_t::reclaim_resource(unit_base_t* resource, unit_base_t*, const unit_attribute_t*)
{
    if (resource_unit_u* unit = as_resource(resource)) {
        tie_t held(unit);
    }
}

bool resource_unit_tie_t::remove_value(unit_base_t* unit, const unit_attribute_t* attribute, int32_t index)
{
    tie_array_t& ties = array(unit, attribute);
    // Index -1 means the last tie. On an empty array it falls through to the range test below,
    // which refuses negative values.
    if (index == -1 && !ties.empty()) {
        ties.set_count(ties.count() - 1);
        return true;
    }
    if (index < 0 || uint32_t(index) >= ties.count())
        return false;
    // Closes the gap from the front: with A, B, C, D and index 1 the array becomes A, C, D, D, and
    // the shorter count then drops the spare D with its reference.
    for (uint32_t i = uint32_t(index); i + 1 < ties.count(); ++i)
        ties[i] = ties[i + 1];
    ties.set_count(ties.count() - 1);
    return true;
}

bool resource_unit_tie_t::get_size(const unit_base_t* unit, const unit_attribute_t* attribute, uint32_t& count)
{
    count = array(unit, attribute).count();
    return true;
}

bool resource_unit_tie_t::request_capacity(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t count)
{
    array(unit, attribute).reserve(count);
    return true;
}

bool resource_unit_tie_t::get_value_scalar(const unit_base_t* unit, const unit_attribute_t* attribute,
                                           unit_base_t*& out)
{
    out = scalar(unit, attribute).get();
    return true;
}

bool resource_unit_tie_t::get_value_element(const unit_base_t* unit, const unit_attribute_t* attribute,
                                            uint32_t index, unit_base_t*& out)
{
    const tie_array_t& ties = array(unit, attribute);
    if (index >= ties.count())
        return false;
    out = ties[index].get();
    return true;
}

bool resource_unit_tie_t::get_value_array(const unit_base_t* unit, const unit_attribute_t* attribute,
                                          array_t<unit_base_t*>& out)
{
    out.clear();
    for (const tie_t& tie : array(unit, attribute)) {
        unit_base_t* value = tie.get();
        if (!out.append_copy(out.count() - 1, value))
            return false;
    }
    return true;
}

// The value is held by a temporary tie for the whole call: stored, its item
// gains one reference; refused, an item nobody else holds is released.
bool resource_unit_tie_t::set_value_scalar(unit_base_t* unit, const unit_attribute_t* attribute, unit_base_t* value)
{
    // Without this test a value that cannot be tied would become null in as_resource and silently
    // clear the attribute.
    if (!tieable(value))
        return false;
    const tie_t held(as_resource(value));
    scalar(unit, attribute) = held;
    return true;
}

bool resource_unit_tie_t::set_value_element(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                                            unit_base_t* value)
{
    if (!tieable(value))
        return false;
    const tie_t held(as_resource(value));
    tie_array_t& ties = array(unit, attribute);
    if (index >= ties.count())
        return false;
    ties[index] = held;
    return true;
}

bool resource_unit_tie_t::append_value(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                                       unit_base_t* value)
{
    if (!tieable(value))
        return false;
    const tie_t held(as_resource(value));
    tie_array_t& ties = array(unit, attribute);
    // 0xFFFFFFFF appends at the very end and is the one index an empty array accepts. Otherwise
    // the value goes behind the given element: in an array of three, index 0 gives slot 1 and
    // index 2 gives slot 3.
    if (index == 0xFFFFFFFFu)
        return insert_at(ties, ties.count(), held);
    if (index >= ties.count())
        return false;
    return insert_at(ties, index + 1, held);
}

bool resource_unit_tie_t::prepend_value(unit_base_t* unit, const unit_attribute_t* attribute, uint32_t index,
                                        unit_base_t* value)
{
    if (!tieable(value))
        return false;
    const tie_t held(as_resource(value));
    tie_array_t& ties = array(unit, attribute);
    // The index must name an existing element, so this cannot put the first tie into an empty
    // array; append_value can.
    if (index >= ties.count())
        return false;
    return insert_at(ties, index, held);
}

resource_tie_installer_t::resource_tie_installer_t()
{
    install_resource_tie_handler(new (std::nothrow) resource_unit_tie_t);
}

resource_tie_installer_t::~resource_tie_installer_t()
{
    install_resource_tie_handler(new (std::nothrow) unit_resource_tie_t);
}

namespace {
constinit std::unique_ptr<resource_tie_installer_t> engine_installer;
}  // namespace

void install_render_resource_ties()
{
    // The old installer must go first. Assigning straight away would build the new one, install
    // its handler, and then destroy the old one, whose destructor puts the base handler back over
    // it.
    engine_installer.reset();
    engine_installer = std::make_unique<resource_tie_installer_t>();
}

void uninstall_render_resource_ties() { engine_installer.reset(); }

}  // namespace zarel
