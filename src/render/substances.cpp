#include "render/substances.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "system/log.h"
#include "zlcore/strings/mstring.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

namespace {

struct substance_t {
    uint32_t hash = 0;
    string_dyn_t name;
    void* user = nullptr;
};

constinit substance_t table[substance_count];
uint32_t uses = 0;
constexpr const char* default_substance_file = "/material/material.db";
// Empty until the game names its file: the default name stands then.
constinit string_dyn_t file_path;

void clear_table()
{
    for (substance_t& entry : table)
        entry = substance_t{};
}

constexpr const char* separators = ": \t\r\n";

// The next run of non-separators at or after `at`; false at the end.
bool next_token(const std::string& text, size_t& at, std::string& token)
{
    const size_t start = text.find_first_not_of(separators, at);
    if (start == std::string::npos) {
        at = text.size();
        return false;
    }
    size_t end = text.find_first_of(separators, start);
    if (end == std::string::npos)
        end = text.size();
    token.assign(text, start, end - start);
    at = end;
    return true;
}

void fill_table(const std::string& text)
{
    size_t at = 0;
    std::string index_text;
    std::string name;
    while (next_token(text, at, index_text)) {
        if (!next_token(text, at, name))
            break;
        // The whole word must be the number: "x" or "3x" would otherwise
        // read as 0 or 3 and overwrite an entry the file never named.
        char* number_end = nullptr;
        const long index = std::strtol(index_text.c_str(), &number_end, 0);
        if (*number_end == '\0' && index >= 0 && index < long(substance_count)) {
            table[index].name.assign_cstr(name.c_str());
            table[index].hash = substance_name_hash(name.c_str());
        } else {
            log_error("invalid index for substance %s in file %s", name.c_str(), substance_file());
        }
    }
}

void read_file()
{
    std::unique_ptr<file_t> file = fs_open_read(substance_file());
    if (!file) {
        log_error("can't read substance file %s", substance_file());
        return;
    }
    // The file is read whole and must fit 32 bits; a device may claim any
    // size, so the buffer is asked for without a throw.
    const uint64_t size = file->get_size();
    if (size > 0xFFFFFFFFu) {
        log_error("can't read substance file %s (size %llu too big!)", substance_file(),
                  static_cast<unsigned long long>(size));
        return;
    }
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size_t(size) + 1]);
    if (!bytes || (size && !file->read(bytes.get(), size))) {
        log_error("error reading substance file %s", substance_file());
        return;
    }
    fill_table(std::string(bytes.get(), size_t(size)));
}

}  // namespace

void set_substance_file(const char* path) { file_path.assign_cstr(path ? path : ""); }

const char* substance_file() { return file_path.c_str()[0] ? file_path.c_str() : default_substance_file; }

void load_substances()
{
    if (uses++ != 0)
        return;
    clear_table();
    read_file();
}

void release_substances()
{
    if (uses == 0)
        return;
    if (--uses == 0)
        clear_table();
}

uint32_t substance_use_count() { return uses; }

uint32_t substance_name_hash(const char* name)
{
    uint32_t hash = 0;
    for (const char* p = name; p && *p; ++p)
        hash = hash * 31 + uint8_t(*p);
    return hash;
}

int32_t find_substance(const char* name)
{
    if (!name)
        return -1;
    const uint32_t hash = substance_name_hash(name);
    for (uint32_t i = 0; i < substance_count; ++i)
        if (table[i].hash == hash && std::strcmp(table[i].name.c_str(), name) == 0)
            return int32_t(i);
    return -1;
}

const char* substance_name(uint32_t index) { return index < substance_count ? table[index].name.c_str() : ""; }

void* substance_user(uint32_t index) { return index < substance_count ? table[index].user : nullptr; }

void set_substance_user(uint32_t index, void* user)
{
    if (index < substance_count)
        table[index].user = user;
}

}  // namespace zarel
