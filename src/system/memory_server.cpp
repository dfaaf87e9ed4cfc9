/*
 * Obtains one large block of memory, gives it to a memory manager as its pool, and takes both down
 * again in a fixed order. Construction publishes the server, builds the unit system, then asks for
 * virtual memory with malloc as the fallback; without a block the process exits. Destruction
 * empties the manager first and frees the block only when no item is left alive in it. The console
 * commands that work on the manager look it up through the current server at each call and skip
 * their work without one.
 */
#include "system/memory_server.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/virtual_memory.h"
#include "render/resource_unit.h"
#include "system/command_line.h"
#include "system/console.h"
#include "system/log.h"
#include "system/resource_loader.h"
#include "system/system_memory.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

memory_server_t* current = nullptr;
const pool_memory_ops_t* installed_ops = nullptr;

const char* const server_source = "m_server";
constexpr uint32_t max_stopping_steps = 101;
constexpr uint32_t max_flush_rounds = 512;

bool platform_status(memory_status_t& out) { return read_memory_status(out); }
void* platform_heap_alloc(size_t size) { return std::malloc(size); }
void platform_heap_free(void* memory) { std::free(memory); }

// The installed ops with the platform's filling every gap.
pool_memory_ops_t pool_ops()
{
    // Read afresh at each call, so a set installed later also applies to a server that already
    // holds its pool. Replacing it between allocation and free_pool would pair one set's memory
    // with another's free function.
    pool_memory_ops_t ops = installed_ops ? *installed_ops : pool_memory_ops_t{};
    if (!ops.read_status)
        ops.read_status = platform_status;
    if (!ops.vm_alloc)
        ops.vm_alloc = vm_alloc;
    if (!ops.vm_lock)
        ops.vm_lock = vm_lock;
    if (!ops.vm_unlock)
        ops.vm_unlock = vm_unlock;
    if (!ops.vm_free)
        ops.vm_free = vm_free;
    if (!ops.heap_alloc)
        ops.heap_alloc = platform_heap_alloc;
    if (!ops.heap_free)
        ops.heap_free = platform_heap_free;
    return ops;
}

}  // namespace

void set_pool_memory_ops(const pool_memory_ops_t* ops) { installed_ops = ops; }

memory_server_t* current_memory_server() { return current; }

memory_manager_t* current_memory_manager() { return current ? &current->manager() : nullptr; }

uint32_t requested_pool_size(uint64_t total_physical)
{
    uint32_t request = default_pool_size;
    int option = find_option(1, "-mm_pool_size");
    // The option counts only with exactly one parameter: found at index 3, its word is 4 and the
    // parameters must end at 5. Otherwise the default request stands.
    if (option >= 0 && command_line_parameter_end() == uint32_t(option) + 2) {
        const char* word = command_line_word(uint32_t(option) + 1);
        // strtoull reports overflow through errno and does not clear it on success, so it is
        // zeroed first.
        errno = 0;
        // Base 0 reads 512, 0x200 and 01000 as the same number. A word without digits gives 0,
        // which the minimum below raises.
        unsigned long long megabytes = std::strtoull(word, nullptr, 0);
        // The pool size is a 32-bit count of bytes: a larger request (or one
        // that does not even fit 64 bits) would wrap round to a tiny pool.
        constexpr unsigned long long largest = UINT32_MAX >> 20;
        if (megabytes > largest || errno == ERANGE) {
            log_warning("[mem] The pool size '%s' MiB is out of range; %llu MiB is used.", word ? word : "", largest);
            megabytes = largest;
        }
        request = uint32_t(uint64_t(megabytes) << 20);
    }
    if (request < min_pool_size)
        return min_pool_size;
    // A 500 MiB request on a machine with 800 MiB gives 400 MiB. The cast loses nothing, since
    // half is used only when it is below a 32-bit request.
    uint64_t half = total_physical / 2;
    return half < request ? uint32_t(half) : request;
}

memory_server_t::memory_server_t() : vprocess(0) { construct(false, 0); }

memory_server_t::memory_server_t(uint32_t pool_bytes) : vprocess(0) { construct(true, pool_bytes); }

void memory_server_t::construct(bool fixed_size, uint32_t pool_bytes)
{
    // Published before the rest is built, so current_memory_manager already answers while the
    // loader and the commands are registered.
    current = this;
    // The unit system is built on the bank, so the bank comes first here and goes last in the
    // destructor.
    bank_ = new unit_bank_t;
    units_ = new unit_system_t(*bank_);
    manager_.set_unit_system(units_);
    set_name("mm");

    memory_status_t status;
    pool_ops().read_status(status);
    log_info("[mem] physical memory detected (%zuK/%zuK)", size_t(status.total_physical >> 10),
             size_t(status.available_physical >> 10));
    log_info("[mem] virtual memory detected (%zuK/%zuK)", size_t(status.total_virtual >> 10),
             size_t(status.available_virtual >> 10));

    bool allocated = false;
    if (fixed_size) {
        allocated = try_allocate_pool(pool_bytes);
    } else {
        // From 500 MiB the tries run 500, 484, 468 and so on down to 132; the next step, 116, is
        // below the minimum and ends the loop. The minimum also keeps the unsigned subtraction
        // from wrapping.
        for (uint32_t size = requested_pool_size(status.total_physical); size >= min_pool_size;
             size -= pool_size_step) {
            if ((allocated = try_allocate_pool(size)))
                break;
        }
    }
    if (!allocated) {
        log_error("[mem] Memory allocation failed.");
        std::exit(-1);
    }
    manager_.add_pool(pool_memory_, pool_size_);

    fallback_loader_ = new resource_loader_t("", &plain_u::descriptor);
    manager_.register_loader(fallback_loader_);
    register_memory_commands(1);
}

// Tries virtual memory first and malloc second at the same size, so a smaller pool is tried only
// after both refuse. The address, size and fallback flag change only on success; the lock flag is
// reset at each try.
bool memory_server_t::try_allocate_pool(uint32_t size)
{
    const pool_memory_ops_t ops = pool_ops();
    log_info("[mem] Trying to allocate memory pool (%uK)", size / 1024);
    int error = 0;
    void* memory = ops.vm_alloc(size, error);
    uint8_t fallback = 0;
    locked_ = false;
    if (memory) {
        // Without the right to lock this much the pool still works; it may
        // page, which only costs time.
        int lock_error = 0;
        locked_ = ops.vm_lock(memory, size, lock_error);
        if (!locked_)
            log_warning("[mem] Could not lock the memory pool in physical memory (error code %d); it may page.",
                        lock_error);
    } else {
        log_error("[mem] Virtual memory allocation failed... error code %d", error);
        log_info("Using malloc fallback.");
        memory = ops.heap_alloc(size);
        fallback = 1;
    }
    if (!memory)
        return false;
    pool_memory_ = memory;
    pool_size_ = size;
    malloc_fallback_ = fallback;
    return true;
}

// Mirrors try_allocate_pool: the recorded flags choose the matching release call, and a locked
// range is unlocked before it is freed. The manager must have dropped the pool by then.
void memory_server_t::free_pool()
{
    const pool_memory_ops_t ops = pool_ops();
    if (malloc_fallback_) {
        ops.heap_free(pool_memory_);
    } else {
        if (locked_)
            ops.vm_unlock(pool_memory_, pool_size_);
        ops.vm_free(pool_memory_, pool_size_);
    }
    pool_memory_ = nullptr;
}

memory_server_t::~memory_server_t()
{
    // The commands go first, so none can reach a manager that is being taken apart.
    register_memory_commands(2);
    if (fallback_loader_) {
        // Unregistered before it is deleted, so the manager is not left with a pointer to a dead
        // loader.
        manager_.unregister_loader(fallback_loader_);
        delete fallback_loader_;
    }
    manager_.free_all_hw_data();
    manager_.release_memory_data();
    manager_.destroy_idle_items();
    manager_.destroy_idle_items();
    // Items kept out of the LRU keep their data through the sweeps above;
    // nothing references them any more, so they go too.
    for (uint32_t round = 0; round < max_flush_rounds && manager_.flush(nullptr) != 0; ++round) {
    }

    // Items still alive point into the pool: freeing it under them would turn
    // every later use into a wild write, so it stays, and they are named.
    const bool removed = manager_.remove_pool(pool_memory_, pool_size_);
    const uint32_t live = manager_.report_live_items();
    if (removed && live == 0)
        free_pool();
    else
        log_error("[mem] %u resource(s) still alive: the memory pool is not freed.", live);

    // The units released above wait in the deferred queue; their system must
    // still exist when they go.
    run_deferred_unit_destruction(deferred_unit_queue());
    delete units_;
    delete bank_;
    // A server made after this one has already replaced the pointer and must keep it.
    if (current == this)
        current = nullptr;
}

// Does nothing until the process is stopping. Each step then flushes twice, first for plain_u and
// then without a descriptor. Steps 1 to 101 return; step 102 lists what is left and ends in the
// fatal error.
void memory_server_t::system()
{
    if (state != PROCESS_STOPPING)
        return;
    manager_.flush(&plain_u::descriptor);
    manager_.flush(nullptr);
    if (++stopping_steps_ <= max_stopping_steps)
        return;
    uint32_t count = 0;
    size_t total = 0;
    manager_.dump_items(count, total);
    if (count)
        log_info("%u entries, %zu bytes occupied", count, total);
    ZL_FATAL_AT(server_source, "[mem] Number of safe iterations exceeded, aborting...");
}

namespace {

// Each letter sets the mode, so the last one wins: "bm" dumps with mode 2. A question mark or an
// unknown letter prints its text and returns at once, without a dump.
int32_t mm_dump_command(command_context_t& context)
{
    int32_t mode = 1;
    for (uint32_t i = 1; i < context.count(); ++i) {
        for (const char* c = context.argument(i); *c; ++c) {
            switch (*c) {
            case '?':
                log_info("Flags:");
                log_info(" m - memory-valid    h - HW valid");
                log_info(" d - imm-destroy     M - in memory-LRU   D - memory-LRU disal");
                log_info(" s - shared");
                log_info(" r - referenced      f - fixed           l - locked");
                return command_done;
            case 'b':
                mode = 0;
                break;
            case 'i':
                mode = 1;
                break;
            case 'm':
                mode = 2;
                break;
            default:
                log_info("Usage: mm_dump [?bim] (help, blocks, items, mlru) [c] (children)");
                return command_done;
            }
        }
    }
    if (memory_manager_t* manager = current_memory_manager()) {
        uint32_t count = 0;
        size_t total = 0;
        manager->dump(mode, count, total);
    }
    return command_done;
}

int32_t mm_flush_command(command_context_t&)
{
    if (memory_manager_t* manager = current_memory_manager())
        manager->flush(nullptr);
    return command_done;
}

int32_t mm_flush_repeatedly_command(command_context_t&)
{
    // Stops at the first flush that returns 0; the round limit keeps the console from hanging if
    // that does not come.
    if (memory_manager_t* manager = current_memory_manager())
        for (uint32_t round = 0; round < max_flush_rounds && manager->flush(nullptr) != 0; ++round) {
        }
    return command_done;
}

int32_t mm_check_command(command_context_t&)
{
    if (memory_manager_t* manager = current_memory_manager())
        manager->check_integrity();
    return command_done;
}

int32_t mm_defrag_command(command_context_t&)
{
    if (memory_manager_t* manager = current_memory_manager()) {
        // Idle data and items go first, so defragmentation has only the remaining ones to deal
        // with.
        manager->release_memory_data();
        manager->destroy_idle_items();
        manager->defragment(defragment_all);
    }
    return command_done;
}

int32_t mm_sys_command(command_context_t&)
{
    log_info("system memory usage : %zu bytes", size_t(uint32_t(system_memory_count())));
    return command_done;
}

// Static storage keeps the entries alive between registering and unregistering, which both pass
// their addresses.
console_command_t memory_commands[] = {
    {"mm_dump", mm_dump_command},
    {"mm_flush", mm_flush_command},
    {"mm_flush_repeatedly", mm_flush_repeatedly_command},
    {"mm_check", mm_check_command},
    {"mm_defrag", mm_defrag_command},
    {"mm_sys", mm_sys_command},
};

}  // namespace

void register_memory_commands(int phase)
{
    for (console_command_t& command : memory_commands) {
        if (phase == 1)
            register_command(&command, command_queue_immediate);
        else if (phase == 2)
            unregister_command(&command);
    }
}

}  // namespace zarel
