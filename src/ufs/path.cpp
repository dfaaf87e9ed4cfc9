#include "ufs/path.h"

#include <cstring>
#include <utility>

#include "system/log.h"

namespace zarel {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Index of the "." that starts the extension, or -1.
int find_extension_dot(const char* path)
{
    int separator = find_last_path_separator(path);
    const char* dot = std::strrchr(path + separator + 1, '.');
    return dot ? int(dot - path) : -1;
}

}  // namespace

int find_last_path_separator(const char* path)
{
    int last = -1;
    for (int i = 0; path[i]; ++i)
        if (is_separator(path[i]))
            last = i;
    return last;
}

void split_path(const char* path, std::string* directory, std::string* name, std::string* extension)
{
    int separator = find_last_path_separator(path);
    int dot = find_extension_dot(path);
    if (extension)
        *extension = dot >= 0 ? std::string(path + dot) : std::string();
    if (name) {
        const char* start = path + separator + 1;
        // A bare ".cfg" is a name of its own, not a nameless extension.
        if (separator < 0 && path[0] == '.')
            *name = path;
        else
            *name = dot >= 0 ? std::string(start, path + dot) : std::string(start);
    }
    if (directory)
        *directory = separator > 0 ? std::string(path, size_t(separator)) : std::string();
}

void join_path(const char* directory, const char* name, std::string& out)
{
    size_t length = std::strlen(directory);
    out = directory;
    if (length == 0 || !is_separator(directory[length - 1]))
        out += '/';
    out += name;
}

bool make_path_with_extension(const char* directory, const char* name, std::string& out, const char* extension)
{
    join_path(directory, name, out);
    if (extension && *extension) {
        if (*extension != '.')
            out += '.';
        out += extension;
    }
    return true;
}

bool strip_trailing_separator(std::string& path)
{
    if (path.empty() || !is_separator(path.back()))
        return false;
    path.pop_back();
    return true;
}

void get_extension(const char* path, std::string& out)
{
    int dot = find_extension_dot(path);
    out = dot >= 0 ? std::string(path + dot) : std::string();
}

void replace_extension(std::string& path, const char* extension)
{
    int dot = find_extension_dot(path.c_str());
    if (dot >= 0)
        path.resize(size_t(dot));
    path += extension;
}

bool fs_path_stays_inside(const char* path)
{
    int depth = 0;
    const char* p = path;
    while (*p) {
        while (is_separator(*p))
            ++p;
        const char* start = p;
        while (*p && !is_separator(*p))
            ++p;
        size_t length = size_t(p - start);
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            if (--depth < 0) {
                log_error("[fs] path leaves its device, refused (%s)", path);
                return false;
            }
        } else if (length > 0 && !(length == 1 && start[0] == '.')) {
            ++depth;
        }
    }
    return true;
}

bool fs_path_is_rooted(const char* path)
{
    if (*path && *path != '/') {
        log_error("[fs] path without a leading \"/\" refused (%s)", path);
        return false;
    }
    return true;
}

bool fs_device_path_allowed(const char* path) { return fs_path_is_rooted(path) && fs_path_stays_inside(path); }

// A backslash is an ordinary character of a name on this system, so it
// separates nothing here; but a ".." between backslashes still climbs out of
// a folder on a system where it does separate, and is refused all the same.
bool fs_canonical_path(std::string_view path, std::string& out)
{
    std::string canonical;
    canonical.reserve(path.size());
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(start, end - start);
        for (size_t at = 0; at <= component.size();) {
            size_t cut = component.find('\\', at);
            if (cut == std::string_view::npos)
                cut = component.size();
            if (component.substr(at, cut - at) == "..")
                return false;
            at = cut + 1;
        }
        if (!component.empty() && component != ".") {
            canonical += '/';
            canonical += component;
        }
        start = end + 1;
    }
    out = std::move(canonical);
    return true;
}

}  // namespace zarel
