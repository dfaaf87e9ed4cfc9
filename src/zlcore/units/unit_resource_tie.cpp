/*
 * Holds the one process-wide handler that resource tie attributes go through, and the base
 * behaviour that applies while none is installed. Storage code asks resource_ties() for the
 * handler and gets a built-in fallback when the pointer is null. The base methods end in a fatal
 * message, except for null passed to is_resource_unit or reclaim_resource, so a real handler must
 * override each operation it supports.
 */
#include "zlcore/units/unit_resource_tie.h"

#include "system/log.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_attr_storage.h"

// Methods below that return a value have no return statement after this macro, so they depend on
// it never handing control back.
#define ZL_TIE_FATAL(message) ZL_FATAL_AT("units/unit_resource_tie", message)

namespace zarel {

namespace {
// Owning pointer; null means that the fallback is in use.
unit_resource_tie_t* installed = nullptr;
}  // namespace

// A handler deleted directly while installed unhooks itself, so later calls reach the fallback and
// not a dead object.
unit_resource_tie_t::~unit_resource_tie_t()
{
    if (installed == this)
        installed = nullptr;
}

unit_resource_tie_t* get_resource_tie_handler() { return installed; }

// Takes ownership, so the handler must come from new. Null removes the current one.
void install_resource_tie_handler(unit_resource_tie_t* handler)
{
    // Without this test, installing the current handler again would delete it while it stays
    // installed.
    if (handler == installed)
        return;
    // Cleared first: the old handler's destructor clears the pointer only
    // while it is the installed one.
    unit_resource_tie_t* old = installed;
    installed = handler;
    delete old;
}

unit_resource_tie_t& unit_storage::resource_ties()
{
    // Built on the first call. A returned reference to an installed handler dies with the next
    // install, so it should not be kept.
    static unit_resource_tie_t fallback;
    return installed ? *installed : fallback;
}

bool unit_resource_tie_t::get_resource_name(mstring_t& out, const unit_base_t*)
{
    if (out.capacity() > 0)
        out.assign_at(mstring_t::all_chars, string(""), 0, 0);
    ZL_TIE_FATAL("[unit] Can not support querying names of resources.");
}

bool unit_resource_tie_t::is_resource_unit(const unit_base_t* unit)
{
    // Null passes as a resource, so an empty tie can be checked without a handler.
    if (!unit)
        return true;
    ZL_TIE_FATAL("[unit] Can not support resource type checking.");
}

void unit_resource_tie_t::destroy_scalar(unit_base_t*, const unit_attribute_t*)
{
    // The attribute is not examined first, so even an empty tie is fatal here.
    ZL_TIE_FATAL("[unit] Resource tie is unable to destroy itself.");
}

void unit_resource_tie_t::destroy_array(unit_base_t*, const unit_attribute_t*)
{
    ZL_TIE_FATAL("[unit] Resource tie is unable to destroy itself.");
}

bool unit_resource_tie_t::clone_scalar(const unit_base_t*, const unit_attribute_t*, unit_base_t*)
{
    ZL_TIE_FATAL("[unit] Resource tie is unable to clone itself.");
}

bool unit_resource_tie_t::clone_array(const unit_base_t*, const unit_attribute_t*, unit_base_t*)
{
    ZL_TIE_FATAL("[unit] Resource tie is unable to clone itself.");
}

unit_base_t* unit_resource_tie_t::obtain_resource(const char*, unit_base_t*, const unit_attribute_t*)
{
    ZL_TIE_FATAL("[unit] Can not load the resource tie.");
}

void unit_resource_tie_t::reclaim_resource(unit_base_t* resource, unit_base_t*, const unit_attribute_t*)
{
    // Giving back null is a no-op, which lets empty ties be released without a handler.
    if (resource)
        ZL_TIE_FATAL("[unit] Can not unload the resource tie.");
}

bool unit_resource_tie_t::remove_value(unit_base_t*, const unit_attribute_t*, int32_t)
{
    ZL_TIE_FATAL("[unit] Can not remove element from array of resource ties.");
}

bool unit_resource_tie_t::get_size(const unit_base_t*, const unit_attribute_t*, uint32_t&)
{
    ZL_TIE_FATAL("[unit] Can not query the size of array of resource ties.");
}

bool unit_resource_tie_t::request_capacity(unit_base_t*, const unit_attribute_t*, uint32_t)
{
    ZL_TIE_FATAL("[unit] Can not change capacity of array of resource ties.");
}

bool unit_resource_tie_t::get_value_scalar(const unit_base_t*, const unit_attribute_t*, unit_base_t*&)
{
    ZL_TIE_FATAL("[unit] Can not get resource tie attribute value.");
}

bool unit_resource_tie_t::get_value_element(const unit_base_t*, const unit_attribute_t*, uint32_t, unit_base_t*&)
{
    ZL_TIE_FATAL("[unit] Can not get resource tie attribute value.");
}

bool unit_resource_tie_t::get_value_array(const unit_base_t*, const unit_attribute_t*, array_t<unit_base_t*>&)
{
    ZL_TIE_FATAL("[unit] Can not get the resource tie array copy.");
}

bool unit_resource_tie_t::set_value_scalar(unit_base_t*, const unit_attribute_t*, unit_base_t*)
{
    // The value is ignored, so clearing a tie with null needs an installed handler too.
    ZL_TIE_FATAL("[unit] Can not set the resource tie attribute value.");
}

bool unit_resource_tie_t::set_value_element(unit_base_t*, const unit_attribute_t*, uint32_t, unit_base_t*)
{
    ZL_TIE_FATAL("[unit] Can not set the resource tie attribute value.");
}

bool unit_resource_tie_t::append_value(unit_base_t*, const unit_attribute_t*, uint32_t, unit_base_t*)
{
    ZL_TIE_FATAL("[unit] Can not append the resource tie attribute value.");
}

bool unit_resource_tie_t::prepend_value(unit_base_t*, const unit_attribute_t*, uint32_t, unit_base_t*)
{
    ZL_TIE_FATAL("[unit] Can not prepend the resource tie attribute value.");
}

}  // namespace zarel
