/*
 * Resolves library names to handles and export names to addresses from two sources: a fixed table
 * filled by registration, and the system's dynamic loader. A handle is either the address of a
 * table slot or what dlopen returned, and freeing and export lookup first test which it is. A
 * library must therefore be registered before it is loaded by name.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cstring>

namespace zarel {

namespace {

// A null file_name marks a free slot. Only pointers are stored, so the name must outlive the
// registration as well as the exports.
struct builtin_library_t {
    const char* file_name = nullptr;
    const library_export_t* exports = nullptr;
    size_t count = 0;
};

constexpr size_t builtin_library_capacity = 16;
constinit builtin_library_t builtin_libraries[builtin_library_capacity];

// Handles of our own libraries point into the table; every other handle
// came from the system loader.
builtin_library_t* builtin_of(module_handle_t module)
{
    auto* entry = static_cast<builtin_library_t*>(module);
    if (entry >= builtin_libraries && entry < builtin_libraries + builtin_library_capacity)
        return entry;
    return nullptr;
}

bool names_shared_object(const char* name)
{
    size_t length = std::strlen(name);
    // "libx.so" matches by its ending and "libx.so.6" by the inner ".so."; a bare ".so" does not.
    return (length > 3 && std::strcmp(name + length - 3, ".so") == 0) || std::strstr(name, ".so.") != nullptr;
}

}  // namespace

bool register_builtin_library(const char* file_name, const library_export_t* exports, size_t count)
{
    builtin_library_t* free_entry = nullptr;
    for (builtin_library_t& entry : builtin_libraries) {
        if (entry.file_name && std::strcmp(entry.file_name, file_name) == 0)
            return false;
        // The scan goes on after finding a free slot, since the same name may sit in a later one.
        if (!entry.file_name && !free_entry)
            free_entry = &entry;
    }
    if (!free_entry)
        return false;
    *free_entry = {file_name, exports, count};
    return true;
}

bool unregister_builtin_library(const char* file_name)
{
    for (builtin_library_t& entry : builtin_libraries) {
        if (entry.file_name && std::strcmp(entry.file_name, file_name) == 0) {
            // An old handle to the cleared slot finds no exports, until another library is
            // registered there.
            entry = {};
            return true;
        }
    }
    return false;
}

module_handle_t platform_load_library(const char* file_name)
{
    if (!file_name || !*file_name)
        return nullptr;
    // The table is searched first, so a registered name wins over a shared object of the same
    // name.
    for (builtin_library_t& entry : builtin_libraries)
        if (entry.file_name && std::strcmp(entry.file_name, file_name) == 0)
            return &entry;
    if (names_shared_object(file_name))
        return dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    return nullptr;
}

void platform_free_library(module_handle_t module)
{
    if (module && !builtin_of(module))
        dlclose(module);
}

void* platform_library_export(module_handle_t module, const char* name)
{
    if (!module || !name)
        return nullptr;
    if (builtin_library_t* entry = builtin_of(module)) {
        for (size_t i = 0; i < entry->count; ++i)
            if (std::strcmp(entry->exports[i].name, name) == 0)
                return entry->exports[i].function;
        return nullptr;
    }
    return dlsym(module, name);
}

}  // namespace zarel
