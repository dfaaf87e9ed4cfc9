// Read-only look-ups of the registry values the engine asks for. Linux has no
// registry: the values come from "registry.txt" in the home folder, one value
// a line, then from a few built-in defaults.
//
//   # comment
//   HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\DirectX\Version=9.0c
//   HKEY_LOCAL_MACHINE\HARDWARE\DESCRIPTION\System\CentralProcessor\0\~MHz=dword:2800
//
// The text before the first '=' is the value path (root key name, sub-keys,
// value name); after it comes a string, or "dword:" and a number for a 4-byte
// integer. Root names match exactly, sub-keys and value names in any case.
#pragma once

#include <cstdint>
#include <string>

namespace zarel {

enum registry_root_t : int32_t {
    REGISTRY_CLASSES_ROOT = 0,
    REGISTRY_CURRENT_USER = 1,
    REGISTRY_LOCAL_MACHINE = 2,
    REGISTRY_USERS = 3,
};

constexpr const char* processor_clock_value_path =
    "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0\\~MHz";
// Names the head-tracker client of ours to use: "none" or "udp".
constexpr const char* head_tracker_value_path =
    "HKEY_CURRENT_USER\\Software\\NaturalPoint\\NATURALPOINT\\NPClient Location\\Path";
// The UDP client's "address:port" (127.0.0.1 and its own port without it).
constexpr const char* head_tracker_address_value_path = "HKEY_CURRENT_USER\\Software\\Trovik\\Head Tracker\\Address";
// The developer id the game registers with the tracker (a number).
constexpr const char* head_tracker_developer_id_value_path =
    "HKEY_CURRENT_USER\\Software\\Trovik\\Head Tracker\\Developer Id";

struct registry_key_t {
    int32_t root = -1;
    std::string sub_key;
};

bool split_value_path(const char* value_path, std::string& key_path, std::string& value_name);
bool open_registry_key(const char* key_path, registry_key_t& key, bool verbose);
// Whether the head-tracking client has registered its location.
bool registry_value_exists();
// Whether a value can be queried; quiet about keys that do not open.
bool registry_value_exists(const char* value_path);
bool read_registry_string(const char* value_path, std::string& out);
// The processor clock in MHz.
bool read_registry_dword(uint32_t& out);
bool read_registry_dword(const char* value_path, uint32_t& out);

// The settings file read by the look-ups: "registry.txt" in the home folder
// unless a path is set here (tests); an empty path brings the default back.
void set_registry_file(const char* path);
std::string registry_file();

}  // namespace zarel
