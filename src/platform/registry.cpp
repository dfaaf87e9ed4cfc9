/*
 * Answers look-ups of registry-style values from a text file and a built-in processor clock. Each
 * look-up calls load_entries, which parses the file afresh into a vector, so an edit to the file
 * shows at the next call. look_up then splits the path into key and value name, opens the key and
 * searches the vector. The entry it returns points into that vector, which the caller must keep
 * alive while using it. The only state held here is the file override.
 */
#include "platform/registry.h"

#include <strings.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "system/home_folder.h"
#include "system/log.h"
#include "zlcore/strings/mstring.h"

namespace zarel {

namespace {

// The index in this table is the root number kept in entries and keys, so the order must match
// registry_root_t.
constexpr const char* root_names[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
constexpr size_t key_path_size = 512;
constexpr size_t value_name_size = 256;

enum value_type_t { VALUE_STRING, VALUE_DWORD };

// The type tells which of text and number holds the value; the other may be left over from an
// earlier line, since load_entries reuses one entry.
struct registry_entry_t {
    int32_t root = -1;
    std::string sub_key;
    std::string name;
    value_type_t type = VALUE_STRING;
    std::string text;
    uint32_t number = 0;
};

constinit string_dyn_t file_override;

int32_t root_index(const std::string& name)
{
    for (int32_t i = 0; i < 4; ++i)
        if (name == root_names[i])
            return i;
    return -1;
}

// Turns one line into an entry, or returns false for a line to be skipped. Fields may already have
// changed by then, so the entry counts only on true. For HKEY_USERS\A\B=x, first is 10 and last is
// 12, which gives the sub-key A and the name B.
bool parse_line(std::string line, registry_entry_t& entry)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == ';')
        return false;
    size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    std::string path = line.substr(0, equals);
    size_t first = path.find('\\');
    size_t last = path.rfind('\\');
    if (first == std::string::npos || first == 0 || last + 1 >= path.size())
        return false;
    entry.root = root_index(path.substr(0, first));
    if (entry.root < 0)
        return false;
    entry.sub_key = last > first ? path.substr(first + 1, last - first - 1) : "";
    entry.name = path.substr(last + 1);
    std::string value = line.substr(equals + 1);
    if (value.compare(0, 6, "dword:") == 0) {
        entry.type = VALUE_DWORD;
        // Base 0 lets the digits choose their own base: 0x10 is 16, 010 is 8, and text that is no
        // number gives 0.
        entry.number = uint32_t(std::strtoul(value.c_str() + 6, nullptr, 0));
    } else {
        entry.type = VALUE_STRING;
        entry.text = value;
    }
    return true;
}

// Values every system answers unless the settings file says otherwise: the
// processor clock, as the kernel reports it. There is no DirectX here, so its
// version is deliberately absent.
void add_built_in_entries(std::vector<registry_entry_t>& entries)
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.compare(0, 7, "cpu MHz") != 0)
            continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            break;
        double mhz = std::strtod(line.c_str() + colon + 1, nullptr);
        registry_entry_t entry;
        // The clock is rounded to the nearest whole number: 2799.6 becomes 2800. Going through
        // parse_line splits the path just as for a line of the file.
        if (mhz > 0 && parse_line(std::string(processor_clock_value_path) + "=dword:" +
                                      std::to_string(unsigned(mhz + 0.5)),
                                  entry))
            entries.push_back(entry);
        break;
    }
}

// The file first, so that it overrides the built-in values.
std::vector<registry_entry_t> load_entries()
{
    std::vector<registry_entry_t> entries;
    registry_entry_t entry;
    std::ifstream file(registry_file());
    std::string line;
    while (std::getline(file, line))
        if (parse_line(line, entry))
            entries.push_back(entry);
    add_built_in_entries(entries);
    return entries;
}

bool same_name(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// A key exists when some value lies in it or below it.
bool key_exists(const std::vector<registry_entry_t>& entries, const registry_key_t& key)
{
    for (const registry_entry_t& e : entries) {
        if (e.root != key.root || e.sub_key.size() < key.sub_key.size())
            continue;
        if (strncasecmp(e.sub_key.c_str(), key.sub_key.c_str(), key.sub_key.size()) != 0)
            continue;
        // The match must end at a separator: SOFTWARE\Foo is found in SOFTWARE\Foo\Bar, where the
        // character at index 12 is a backslash, but not in SOFTWARE\Foobar. An empty sub-key is
        // met by any value under the root.
        if (key.sub_key.empty() || e.sub_key.size() == key.sub_key.size() || e.sub_key[key.sub_key.size()] == '\\')
            return true;
    }
    return false;
}

const registry_entry_t* find_value(const std::vector<registry_entry_t>& entries, const registry_key_t& key,
                                   const std::string& name)
{
    // The first match wins: that is what lets a file entry hide a built-in one, and of two lines
    // with the same path the earlier counts.
    for (const registry_entry_t& e : entries)
        if (e.root == key.root && same_name(e.sub_key, key.sub_key) && same_name(e.name, name))
            return &e;
    return nullptr;
}

// The verbose flag covers only the messages about a missing key; a malformed path or an unknown
// root is logged either way. The key may be filled in even when the result is false.
bool open_key_in(const std::vector<registry_entry_t>& entries, const char* key_path, registry_key_t& key,
                 bool verbose)
{
    std::string path = key_path;
    size_t split = path.find('\\');
    if (split == std::string::npos || split == 0) {
        log_error("[reg] Invalid registry key path '%s'.", key_path);
        return false;
    }
    std::string root = path.substr(0, split);
    key.root = root_index(root);
    key.sub_key = path.substr(split + 1);
    if (key.root < 0) {
        log_error("[reg] Registry root key name '%s' from key path '%s' did not match any known registry root.",
                  root.c_str(), key_path);
        return false;
    }
    if (key_exists(entries, key))
        return true;
    if (verbose) {
        log_error("[reg] Failed to open registry sub key '%s'.", key.sub_key.c_str());
        log_error("[reg] Failed to open key '%s' under tree '%s'.", key.sub_key.c_str(), root.c_str());
    }
    return false;
}

// Splits and opens; the entries stay loaded for the query that follows.
const registry_entry_t* look_up(const std::vector<registry_entry_t>& entries, const char* value_path,
                                std::string& value_name, bool verbose, bool& key_opened)
{
    // A null result alone is ambiguous: key_opened tells a missing value, which the readers log
    // themselves, from a path or key that failed before the search.
    key_opened = false;
    std::string key_path;
    registry_key_t key;
    if (!split_value_path(value_path, key_path, value_name) || !open_key_in(entries, key_path.c_str(), key, verbose))
        return nullptr;
    key_opened = true;
    return find_value(entries, key, value_name);
}

}  // namespace

bool split_value_path(const char* value_path, std::string& key_path, std::string& value_name)
{
    std::string path = value_path;
    size_t last = path.rfind('\\');
    if (last == std::string::npos || last == 0 || last + 1 >= path.size()) {
        log_error("[reg] Invalid value path '%s'.", value_path);
        return false;
    }
    // The longest key path that passes is 511 characters and the longest name 255, one less than
    // each size.
    if (last >= key_path_size || path.size() - last - 1 >= value_name_size) {
        log_error("[reg] Invalid absolute value name '%s'.", value_path);
        return false;
    }
    key_path = path.substr(0, last);
    value_name = path.substr(last + 1);
    return true;
}

bool open_registry_key(const char* key_path, registry_key_t& key, bool verbose)
{
    return open_key_in(load_entries(), key_path, key, verbose);
}

bool registry_value_exists(const char* value_path)
{
    std::vector<registry_entry_t> entries = load_entries();
    std::string name;
    bool opened = false;
    // Only presence is asked, so a value of either type counts, even an empty string.
    return look_up(entries, value_path, name, false, opened) != nullptr;
}

bool registry_value_exists() { return registry_value_exists(head_tracker_value_path); }

bool read_registry_string(const char* value_path, std::string& out)
{
    std::vector<registry_entry_t> entries = load_entries();
    std::string name;
    bool opened = false;
    const registry_entry_t* value = look_up(entries, value_path, name, true, opened);
    if (!opened)
        return false;
    if (!value) {
        log_error("[reg] Failed to get registry value '%s'.", name.c_str());
        return false;
    }
    if (value->type != VALUE_STRING) {
        log_error("[reg] Registry value '%s' had incorrect type - expected REG_SZ.", name.c_str());
        return false;
    }
    // A line with nothing after the equals sign makes an entry, but it cannot be read as a string.
    if (value->text.empty()) {
        log_error("[reg] Registry value '%s' had bad string length.", name.c_str());
        return false;
    }
    out = value->text;
    return true;
}

bool read_registry_dword(uint32_t& out) { return read_registry_dword(processor_clock_value_path, out); }

bool read_registry_dword(const char* value_path, uint32_t& out)
{
    std::vector<registry_entry_t> entries = load_entries();
    std::string name;
    bool opened = false;
    const registry_entry_t* value = look_up(entries, value_path, name, true, opened);
    if (!opened)
        return false;
    if (!value) {
        log_error("[reg] Failed to get registry value '%s'.", name.c_str());
        return false;
    }
    if (value->type != VALUE_DWORD) {
        log_error("[reg] Registry value '%s' had incorrect type - expected integer with size %zu bytes.",
                  name.c_str(), sizeof(uint32_t));
        return false;
    }
    // Written only here, so a default the caller put in out survives a failed look-up.
    out = value->number;
    return true;
}

// Null and an empty path both clear the override.
void set_registry_file(const char* path) { file_override.assign_cstr(path ? path : ""); }

std::string registry_file()
{
    if (file_override.c_str()[0])
        return file_override.c_str();
    std::string home = home_path();
    // The search runs only when home_path gives nothing. If both come back empty, so does the
    // result, no file opens, and only the built-in entry can be found.
    if (home.empty())
        home = find_home_path();
    return home.empty() ? home : home + "/registry.txt";
}

}  // namespace zarel
