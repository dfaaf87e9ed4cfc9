#include "ufs/io_cache.h"

#include <new>

#include "system/log.h"
#include "system/system_memory.h"
#include "ufs/fs.h"
#include "zlcore/collections/node_pool.h"

namespace zarel {

namespace {

constexpr uint64_t cache_four_gib = 1ull << 32;
// The first block of entries; enough for the prefab descriptors of a map region.
constexpr size_t entries_per_block = 7;

constinit std::unique_ptr<node_pool_t> entry_pool;
uint32_t live_entries = 0;

io_cache_entry_t* take_entry()
{
    if (!entry_pool)
        entry_pool = std::make_unique<node_pool_t>(sizeof(io_cache_entry_t), entries_per_block);
    ++live_entries;
    return new (entry_pool->alloc()) io_cache_entry_t();
}

void give_back_entry(io_cache_entry_t* entry)
{
    entry->~io_cache_entry_t();
    entry_pool->free(entry);
    --live_entries;
}

}  // namespace

io_cache_entry_t* io_cache_open(const char* path)
{
    std::unique_ptr<file_t> file = fs_open_read(path);
    if (!file) {
        log_error("[iocache] failed to open file creating mapping (%s)", path);
        return nullptr;
    }
    uint64_t size = file->get_size();
    if (size >= cache_four_gib) {
        log_error("[iocache] refusing to read (%s) because of large size (%llu bytes)", path, (unsigned long long)size);
        return nullptr;
    }
    // One byte at least, so an empty file still has a buffer of its own.
    auto* buffer = static_cast<uint8_t*>(mem_alloc(size ? size_t(size) : 1));
    if (!buffer) {
        log_error("[iocache] failed to allocate memory region for (%s) of %llu bytes", path, (unsigned long long)size);
        return nullptr;
    }
    io_cache_entry_t* entry = take_entry();
    entry->size = uint32_t(size);
    entry->buffer = buffer;
    entry->path.assign_cstr(path);
    entry->file = std::move(file);
    // An empty file has nothing to read: it is ready at once.
    if (size) {
        entry->pending_request = entry->file->read_async(buffer, size, 0, 0);
        // A read that cannot even be started is a failed read, reported when
        // the bytes are asked for, like one that fails on the IO thread.
        entry->read_failed = entry->pending_request == nullptr;
    }
    return entry;
}

void io_cache_release(io_cache_entry_t* entry)
{
    if (!entry)
        return;
    // The IO thread may still be writing into the buffer.
    if (entry->pending_request) {
        entry->file->release_request(entry->pending_request);
        entry->pending_request = nullptr;
    }
    entry->file.reset();
    mem_free(entry->buffer);
    give_back_entry(entry);
}

bool io_cache_is_ready(io_cache_entry_t* entry)
{
    if (!entry)
        return false;
    return !entry->pending_request || entry->file->is_done(entry->pending_request);
}

const uint8_t* io_cache_collect(io_cache_entry_t* entry)
{
    if (!entry)
        return nullptr;
    if (entry->pending_request) {
        // A request is finished exactly once, whatever its outcome.
        if (!entry->file->wait(entry->pending_request))
            entry->read_failed = true;
        entry->pending_request = nullptr;
    }
    if (!entry->read_failed)
        return entry->buffer;
    if (!entry->failure_reported) {
        entry->failure_reported = true;
        log_error("[iocache] failed finish IO requset on cache mapping (%s)", entry->path.c_str());
    }
    return nullptr;
}

void io_cache_shutdown()
{
    if (live_entries)
        ZL_FATAL("IO cache shut down while entries are still open.");
    entry_pool.reset();
}

uint32_t io_cache_live_entries() { return live_entries; }

}  // namespace zarel
