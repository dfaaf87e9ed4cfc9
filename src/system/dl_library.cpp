/*
 * Loads libraries by name, remembers each result, and fills the global entry point pointers from
 * their exports. The cache owns the libraries through move-only holders, so removing an entry
 * releases its library, while clearing the cache leaves the libraries loaded. The pointers are
 * null until resolve_dll_entry_points has run.
 */
#include "system/dl_library.h"

#include <string>
#include <vector>

#include "platform/shared_library.h"

namespace zarel {

Direct3DCreate9_t dl_Direct3DCreate9 = nullptr;
Direct3DCreate9Ex_t dl_Direct3DCreate9Ex = nullptr;
D3DPERF_BeginEvent_t dl_D3DPERF_BeginEvent = nullptr;
D3DPERF_EndEvent_t dl_D3DPERF_EndEvent = nullptr;
D3DPERF_SetMarker_t dl_D3DPERF_SetMarker = nullptr;
DirectInput8Create_t dl_DirectInput8Create = nullptr;
DirectSoundCreate8_t dl_DirectSoundCreate8 = nullptr;
DirectSoundEnumerateA_t dl_DirectSoundEnumerateA = nullptr;

namespace windows {

dl_library_t::~dl_library_t() { platform_free_library(module_); }

// Emptying the source leaves one owner, so the library is released once.
dl_library_t::dl_library_t(dl_library_t&& other) noexcept : module_(other.forget()) {}

dl_library_t& dl_library_t::operator=(dl_library_t&& other) noexcept
{
    // Without this test, assigning a holder to itself would release the library and then keep its
    // dead handle.
    if (this != &other) {
        platform_free_library(module_);
        module_ = other.forget();
    }
    return *this;
}

module_handle_t dl_library_t::forget()
{
    module_handle_t module = module_;
    module_ = nullptr;
    return module;
}

}  // namespace windows

namespace {

// Two parallel arrays searched in order; a handful of names at most.
constinit std::vector<std::string> cached_names;
// An entry's name and library share one index, so both arrays must grow and shrink together.
// Destroying this array at exit releases what it still holds, unless library_cache_clear ran
// before.
constinit std::vector<windows::dl_library_t> cached_libraries;

size_t cache_index(const char* file_name)
{
    for (size_t i = 0; i < cached_names.size(); ++i)
        if (cached_names[i] == file_name)
            return i;
    return cached_names.size();
}

template <typename function_t>
void resolve(function_t& target, const char* library, const char* name)
{
    // The cast is unchecked: the pointer type declared in the header must match the export's real
    // signature.
    void* found = platform_library_export(load_library_cached(library), name);
    target = reinterpret_cast<function_t>(found);
}

}  // namespace

// The pointer leads into the array, so a later insert, remove or clear can make it invalid.
windows::dl_library_t* library_cache_find(const char* file_name)
{
    size_t index = cache_index(file_name ? file_name : "");
    return index < cached_names.size() ? &cached_libraries[index] : nullptr;
}

bool library_cache_insert(const char* file_name, windows::dl_library_t&& library)
{
    if (!file_name)
        file_name = "";
    // Tested before anything is moved, so on a refusal the caller's holder still owns its library.
    if (cache_index(file_name) < cached_names.size())
        return false;
    cached_names.emplace_back(file_name);
    cached_libraries.push_back(std::move(library));
    return true;
}

bool library_cache_remove(const char* file_name)
{
    size_t index = cache_index(file_name ? file_name : "");
    if (index == cached_names.size())
        return false;
    cached_names.erase(cached_names.begin() + std::ptrdiff_t(index));
    // Erasing moves the later holders down one place. With A, B and C, removing A assigns B over
    // it, which releases A's library, and the last place is left empty before it is destroyed.
    cached_libraries.erase(cached_libraries.begin() + std::ptrdiff_t(index));
    return true;
}

void library_cache_clear()
{
    // Each holder must be emptied before the array is cleared, since its destructor would release
    // the library.
    for (windows::dl_library_t& library : cached_libraries)
        library.forget();
    cached_libraries.clear();
    cached_names.clear();
}

uint32_t library_cache_size() { return uint32_t(cached_names.size()); }

module_handle_t load_library_cached(const char* file_name)
{
    std::string name = file_name ? file_name : "";
    // The test is for an entry, not for a handle: a failed load is stored as an entry with a null
    // handle, so it is not tried again until the entry is removed or the cache cleared.
    if (windows::dl_library_t* cached = library_cache_find(name.c_str()))
        return cached->handle();
    module_handle_t module = platform_load_library(name.c_str());
    library_cache_insert(name.c_str(), windows::dl_library_t(module));
    return module;
}

void resolve_dll_entry_points()
{
    // The five d3d9.dll lookups share one load through the cache, as do the two for dsound.dll.
    resolve(dl_Direct3DCreate9, "d3d9.dll", "Direct3DCreate9");
    resolve(dl_Direct3DCreate9Ex, "d3d9.dll", "Direct3DCreate9Ex");
    resolve(dl_D3DPERF_BeginEvent, "d3d9.dll", "D3DPERF_BeginEvent");
    resolve(dl_D3DPERF_EndEvent, "d3d9.dll", "D3DPERF_EndEvent");
    resolve(dl_D3DPERF_SetMarker, "d3d9.dll", "D3DPERF_SetMarker");
    resolve(dl_DirectInput8Create, "dinput8.dll", "DirectInput8Create");
    resolve(dl_DirectSoundCreate8, "dsound.dll", "DirectSoundCreate8");
    resolve(dl_DirectSoundEnumerateA, "dsound.dll", "DirectSoundEnumerateA");
}

}  // namespace zarel
