// Loading libraries by file name. A name ending in ".so" (or ".so.N") is a
// real shared object for the system loader; any other name is answered from
// the table of libraries the program carries itself (its stand-ins for the
// libraries of other systems), or not at all.
#pragma once

#include <cstddef>

namespace zarel {

using module_handle_t = void*;

struct library_export_t {
    const char* name;
    void* function;
};

// Adds a library of our own; its exports must live as long as the program.
// False when the table is full or the name is taken.
bool register_builtin_library(const char* file_name, const library_export_t* exports, size_t count);
bool unregister_builtin_library(const char* file_name);

// Null when there is no such library.
module_handle_t platform_load_library(const char* file_name);
void platform_free_library(module_handle_t module);
// Null when the library has no such export.
void* platform_library_export(module_handle_t module, const char* name);

}  // namespace zarel
