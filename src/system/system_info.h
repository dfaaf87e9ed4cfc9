// What the engine knows of the operating system: its kind and version, and
// the description kept in the read-only console variable "sys_info".
#pragma once

#include <cstdint>

namespace zarel {

struct cvar_t;

enum os_kind_t : int32_t {
    OS_UNKNOWN = 0,
    OS_LINUX = 1,
};

int32_t os_kind();
int32_t os_major_version();
int32_t os_minor_version();
// Kind 0 and version 666.666: nothing detected yet.
void os_info_reset();

const char* get_os_name(int32_t kind);
// Detects the system, writes the description into "sys_info" and reports it.
void detect_os_version();
// The detection on given kernel texts (uname's release and version).
void detect_os_version_from(const char* release, const char* version);

// The static record; frame_clock_init registers it.
cvar_t* sys_info_cvar();
void register_sys_info();

}  // namespace zarel
