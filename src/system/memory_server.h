// The memory server, process "mm": owner of the resource memory pool and its
// memory manager, of a unit type registry and unit system for the resource
// units, of the built-in loaders and the "mm_*" console commands. Every
// library guard keeps it alive, so it is the last service to stop; while it
// stops it flushes unreferenced resources every frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system/memory_manager.h"
#include "system/process.h"

namespace zarel {

class unit_bank_t;
class unit_system_t;
class resource_loader_t;
struct memory_status_t;

constexpr uint32_t default_pool_size = 500u << 20;
constexpr uint32_t min_pool_size = 128u << 20;
constexpr uint32_t pool_size_step = 16u << 20;

// The operating system's side of the pool. Tests install their own to drive
// the fall-backs and the failure; null members use the platform.
struct pool_memory_ops_t {
    bool (*read_status)(memory_status_t& out) = nullptr;
    void* (*vm_alloc)(size_t size, int& error) = nullptr;
    bool (*vm_lock)(void* memory, size_t size, int& error) = nullptr;
    void (*vm_unlock)(void* memory, size_t size) = nullptr;
    void (*vm_free)(void* memory, size_t size) = nullptr;
    void* (*heap_alloc)(size_t size) = nullptr;
    void (*heap_free)(void* memory) = nullptr;
};
// Null: the platform's. The ops must outlive every server made meanwhile.
void set_pool_memory_ops(const pool_memory_ops_t* ops);

// The pool size the server asks for first: 500 MiB or "-mm_pool_size" in
// MiB (one parameter, C notation; beyond 4095 MiB it is logged and clamped
// there), at least 128 MiB, at most half the physical memory.
uint32_t requested_pool_size(uint64_t total_physical);

class memory_server_t : public vprocess {
public:
    // Sizes the pool from the command line and the machine, trying 16 MiB
    // less after each failure; ends the process when no 128 MiB can be had.
    memory_server_t();
    // A pool of exactly this size, tried once: tests and tools that must not
    // take the default pool.
    explicit memory_server_t(uint32_t pool_bytes);
    ~memory_server_t() override;

    // Flushes while stopping; gives up after 101 steps.
    void system() override;

    unit_system_t* unit_system() const { return units_; }
    unit_bank_t* unit_bank() const { return bank_; }
    memory_manager_t& manager() { return manager_; }
    void* pool_memory() const { return pool_memory_; }
    uint32_t pool_size() const { return pool_size_; }
    bool malloc_fallback() const { return malloc_fallback_ != 0; }
    // Whether the pool's pages are locked in physical memory.
    bool pool_locked() const { return locked_; }
    uint32_t stopping_steps() const { return stopping_steps_; }

private:
    void construct(bool fixed_size, uint32_t pool_bytes);
    bool try_allocate_pool(uint32_t size);
    void free_pool();

    void* pool_memory_ = nullptr;
    uint32_t pool_size_ = 0;
    uint8_t malloc_fallback_ = 0;
    bool locked_ = false;
    memory_manager_t manager_;
    unit_bank_t* bank_ = nullptr;
    unit_system_t* units_ = nullptr;
    resource_loader_t* fallback_loader_ = nullptr;
    uint32_t stopping_steps_ = 0;
};

memory_server_t* current_memory_server();
// The current server's manager; null when there is no server.
memory_manager_t* current_memory_manager();

// "mm_dump", "mm_flush", "mm_flush_repeatedly", "mm_check", "mm_defrag" and
// "mm_sys"; phase 1 registers them, 2 unregisters them.
void register_memory_commands(int phase);

}  // namespace zarel
