/*
 * Turns the kernel's release and version texts into a system kind, two version numbers and a
 * one-line description. Detection keeps the kind and numbers in file-level variables that the
 * getters read, then puts the description into the console record and the log. Whichever caller
 * needs the console record first causes it to be built.
 */
#include "system/system_info.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry.h"
#include "system/cvar.h"
#include "system/log.h"

namespace zarel {

namespace {

constexpr unsigned description_length = 80;
constexpr const char* directx_version_path = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\Version";

int32_t kind = OS_UNKNOWN;
int32_t major_version = 666;
int32_t minor_version = 666;

cvar_t& sys_info()
{
    // Built once at the first call, so pointers to the record stay valid for the rest of the run.
    static cvar_t record = make_cvar("sys_info", "<unknown>", CVAR_STRING, 0, 0, nullptr, 1);
    return record;
}

}  // namespace

int32_t os_kind() { return kind; }
int32_t os_major_version() { return major_version; }
int32_t os_minor_version() { return minor_version; }

void os_info_reset()
{
    kind = OS_UNKNOWN;
    major_version = minor_version = 666;
}

const char* get_os_name(int32_t k)
{
    static const char* const names[] = {
        nullptr,           "Linux",      "Windows 95",         "Windows 98",
        "Windows Me",      "Windows NT", "Windows 2000",       "Windows XP",
        "Windows XP x64 Edition", "Windows Server 2003", "Windows Vista", "Windows Server 2008",
        "Windows 7",       "Windows Server 2008 R2",
    };
    // Slot 0 of the table is null, so the range must start at 1.
    if (k >= 1 && k <= 13)
        return names[k];
    if (k >= 14 && k <= 22)
        return "Console";
    if (k == 23)
        return "Mac";
    if (k == 24)
        return "OS2";
    return "Unknown";
}

void detect_os_version_from(const char* release, const char* version)
{
    // The release reads "6.1.0-18-amd64": its first two numbers are the version.
    char* rest = nullptr;
    // For "6.1.0-18-amd64" the first parse stops at the dot with 6, and the second starts after it
    // and gives 1. Without a dot right after the first number the minor version is 0.
    long major = std::strtol(release, &rest, 10);
    long minor = (rest && *rest == '.') ? std::strtol(rest + 1, nullptr, 10) : 0;
    major_version = int32_t(major);
    minor_version = int32_t(minor);
    kind = OS_LINUX;

    char description[description_length + 1];
    // A long kernel version text is cut so that the description keeps to 80 characters plus the
    // terminator.
    std::snprintf(description, sizeof description, "%s (version %d.%d) / %s", get_os_name(kind), major_version,
                  minor_version, version);
    cvar_t& record = sys_info();
    std::snprintf(record.default_text, sizeof record.default_text, "%s", description);
    log_info("[sys] running on x86 / %s", description);

    // Asked quietly first: a system without DirectX is the rule here, not an error.
    std::string directx;
    if (registry_value_exists(directx_version_path) && read_registry_string(directx_version_path, directx))
        log_info("[sys] DirectX version : %s", directx.c_str());
}

void detect_os_version()
{
    utsname name{};
    // On failure the kind, the version and the console record keep what they held before.
    if (uname(&name) != 0) {
        log_error("[sys] Can't get system version.");
        return;
    }
    detect_os_version_from(name.release, name.version);
}

cvar_t* sys_info_cvar() { return &sys_info(); }

void register_sys_info()
{
    cvar_t& record = sys_info();
    // A hash of 0 is taken to mean that the record is not registered yet.
    if (record.hash == 0)
        cvar_register(&record, false);
}

}  // namespace zarel
