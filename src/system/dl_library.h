// Entry points of the DirectX libraries, looked up at start-up so that the
// program starts (and can say what is missing) without them, and the cache
// that loads each library once.
#pragma once

#include <cstdint>

namespace zarel {

using module_handle_t = void*;

namespace windows {

// Owns one loaded library (or none): destroying or overwriting it releases
// the library. Moves leave the source empty; copies are refused.
class dl_library_t {
public:
    dl_library_t() = default;
    explicit dl_library_t(module_handle_t module) : module_(module) {}
    ~dl_library_t();
    dl_library_t(dl_library_t&& other) noexcept;
    dl_library_t& operator=(dl_library_t&& other) noexcept;
    dl_library_t(const dl_library_t&) = delete;
    dl_library_t& operator=(const dl_library_t&) = delete;

    module_handle_t handle() const { return module_; }
    // Gives the library up without releasing it.
    module_handle_t forget();

private:
    module_handle_t module_ = nullptr;
};

}  // namespace windows

// A name seen before answers its cached result, a failed load included; no
// name counts as the empty name.
module_handle_t load_library_cached(const char* file_name);
// Sets every entry point below to its export, or to null when the library
// or the export is missing.
void resolve_dll_entry_points();

// Null when the name is not cached.
windows::dl_library_t* library_cache_find(const char* file_name);
// False, leaving the library with the caller, when the name is cached already.
bool library_cache_insert(const char* file_name, windows::dl_library_t&& library);
// Releases the library.
bool library_cache_remove(const char* file_name);
// Drops the names and forgets the libraries without releasing them: the
// entry points stay valid for code that still runs at exit.
void library_cache_clear();
uint32_t library_cache_size();

using Direct3DCreate9_t = void* (*)(uint32_t sdk_version);
using Direct3DCreate9Ex_t = int32_t (*)(uint32_t sdk_version, void** direct3d);
using D3DPERF_BeginEvent_t = int32_t (*)(uint32_t colour, const wchar_t* name);
using D3DPERF_EndEvent_t = int32_t (*)();
using D3DPERF_SetMarker_t = void (*)(uint32_t colour, const wchar_t* name);
using DirectInput8Create_t = int32_t (*)(void* instance, uint32_t version, const void* interface_id, void** out,
                                         void* outer);
using DirectSoundCreate8_t = int32_t (*)(const void* device_id, void** out, void* outer);
using DirectSoundEnumerateA_t = int32_t (*)(void* callback, void* context);

// Null when missing: every user tests its pointer and reports the absence.
extern Direct3DCreate9_t dl_Direct3DCreate9;
extern Direct3DCreate9Ex_t dl_Direct3DCreate9Ex;
extern D3DPERF_BeginEvent_t dl_D3DPERF_BeginEvent;
extern D3DPERF_EndEvent_t dl_D3DPERF_EndEvent;
extern D3DPERF_SetMarker_t dl_D3DPERF_SetMarker;
extern DirectInput8Create_t dl_DirectInput8Create;
extern DirectSoundCreate8_t dl_DirectSoundCreate8;
extern DirectSoundEnumerateA_t dl_DirectSoundEnumerateA;

}  // namespace zarel
