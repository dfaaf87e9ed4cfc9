/*
 * Makes a uniquely named folder for one user, and writes, reads and clears files in it with plain
 * POSIX calls. No state is kept between calls: the caller holds the path that make_private_folder
 * returns, builds file paths under it, and hands it to remove_private_folder at the end. Failure
 * shows as an empty path or false, while the removals report nothing.
 */
#include "platform/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarel {

std::string make_private_folder(const std::string& parent, const char* prefix)
{
    std::string pattern = parent;
    if (pattern.empty())
        return {};
    if (pattern.back() != '/')
        pattern += '/';
    pattern += prefix ? prefix : "";
    pattern += "XXXXXX";
    // mkdtemp writes the chosen letters over the six X's, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700 whatever the umask says.
    if (!mkdtemp(buffer.data()))
        return {};
    return std::string(buffer.data());
}

bool write_private_file(const std::string& path, const void* data, size_t size)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return false;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // Close can report a write error that came late, so its result counts as well.
    const bool closed = close(fd) == 0;
    if (done == size && closed)
        return true;
    unlink(path.c_str());
    return false;
}

bool read_private_file(const std::string& path, std::vector<uint8_t>& out)
{
    out.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // The check is on the open descriptor, so what is checked is what is read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        out.insert(out.end(), chunk, chunk + n);
    }
    close(fd);
    return ok;
}

void remove_private_files(const std::string& folder, const char* containing)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    // The names are collected first, so that no entry is removed while readdir is still walking
    // the folder.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        if (!containing || std::strstr(entry->d_name, containing))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : names)
        unlink((folder + "/" + name).c_str());
}

void remove_private_folder(const std::string& folder)
{
    // An empty path is what make_private_folder returns on failure, so its result can be passed on
    // unchecked.
    if (folder.empty())
        return;
    remove_private_files(folder, nullptr);
    rmdir(folder.c_str());
}

}  // namespace zarel
