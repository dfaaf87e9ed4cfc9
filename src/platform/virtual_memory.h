// Page-level memory of the operating system for the resource pool: an
// anonymous mapping, locked in physical memory where the limits allow, and
// the machine's memory status.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarel {

struct memory_status_t {
    uint64_t total_physical = 0;
    uint64_t available_physical = 0;
    uint64_t total_virtual = 0;
    uint64_t available_virtual = 0;
};

// False when the status cannot be read; the fields are then 0.
bool read_memory_status(memory_status_t& out);
// Committed read-write memory, or null with the system's error code.
void* vm_alloc(size_t size, int& error);
// Keeps the pages in physical memory once touched, so an untouched mapping
// still costs nothing. False with the error code when the limits refuse.
bool vm_lock(void* memory, size_t size, int& error);
void vm_unlock(void* memory, size_t size);
void vm_free(void* memory, size_t size);

}  // namespace zarel
