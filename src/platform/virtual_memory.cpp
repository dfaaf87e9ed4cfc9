#include "platform/virtual_memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zarel {

namespace {

// One "Name:   value kB" line of /proc/meminfo, in bytes.
bool meminfo_value(const char* text, const char* name, uint64_t& out)
{
    const char* at = std::strstr(text, name);
    if (!at)
        return false;
    unsigned long long kib = 0;
    if (std::sscanf(at + std::strlen(name), " %llu", &kib) != 1)
        return false;
    out = uint64_t(kib) * 1024u;
    return true;
}

}  // namespace

bool read_memory_status(memory_status_t& out)
{
    out = memory_status_t{};
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file)
        return false;
    char text[8192];
    size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = '\0';
    bool ok = meminfo_value(text, "MemTotal:", out.total_physical);
    if (!meminfo_value(text, "MemAvailable:", out.available_physical))
        meminfo_value(text, "MemFree:", out.available_physical);
    // The address space of the process: its limit, or the 47-bit user half of
    // the x86-64 address space when there is none.
    struct rlimit limit {};
    uint64_t space = uint64_t(1) << 47;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        space = limit.rlim_cur;
    out.total_virtual = space;
    out.available_virtual = space;
    return ok;
}

void* vm_alloc(size_t size, int& error)
{
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return memory;
}

bool vm_lock(void* memory, size_t size, int& error)
{
    // Locking on fault pins each page as it is first used instead of
    // populating the whole pool at start-up.
    if (mlock2(memory, size, MLOCK_ONFAULT) == 0) {
        error = 0;
        return true;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        if (mlock(memory, size) == 0) {
            error = 0;
            return true;
        }
    }
    error = errno;
    return false;
}

void vm_unlock(void* memory, size_t size) { munlock(memory, size); }

void vm_free(void* memory, size_t size) { munmap(memory, size); }

}  // namespace zarel
