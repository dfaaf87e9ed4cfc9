/*
 * Matches resource names against a loader's extension and hands back the descriptor the loader was
 * built with.
 */
#include "system/resource_loader.h"

#include <cstring>

namespace zarel {

bool resource_loader_t::accepts(const char*, const char*) const { return true; }

const unit_descriptor_t* resource_loader_t::unit_class(const char*, const char*) const { return descriptor; }

bool extension_loader_t::accepts(const char* name, const char*) const
{
    if (!name)
        return false;
    size_t length = std::strlen(name);
    size_t suffix = std::strlen(extension);
    // The length test comes first, so the unsigned subtraction cannot wrap below zero.
    return length >= suffix && std::memcmp(name + length - suffix, extension, suffix) == 0;
}

}  // namespace zarel
