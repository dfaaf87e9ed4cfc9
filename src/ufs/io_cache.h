// Whole files read into memory in the background from the moment they are
// named, so that their bytes are ready (or nearly) when first needed.
// Used from the main thread only; the reads themselves run on the IO thread.
#pragma once

#include <cstdint>
#include <memory>

#include "ufs/file.h"
#include "zlcore/strings/mstring.h"

namespace zarel {

struct io_cache_entry_t {
    uint32_t size = 0;
    // Exactly size bytes from the C heap, counted with the directly allocated bytes.
    uint8_t* buffer = nullptr;
    string_dyn_t path;
    std::unique_ptr<file_t> file;
    // The read not yet collected; null once collected (or never started).
    fs_request_t pending_request = nullptr;
    // Set when the collected read failed: the buffer then holds no file data.
    bool read_failed = false;
    bool failure_reported = false;
};

// A new entry whose read has been started, or null after an error message.
io_cache_entry_t* io_cache_open(const char* path);
// Waits for a read still running, then closes the file, frees the buffer and
// returns the entry to the pool. A null entry is ignored.
void io_cache_release(io_cache_entry_t* entry);
// Whether the bytes can be taken without waiting (false for a null entry).
bool io_cache_is_ready(io_cache_entry_t* entry);
// Waits for the read when needed; the file's bytes, or null when the read
// failed (reported once, on the first call) and for a null entry.
const uint8_t* io_cache_collect(io_cache_entry_t* entry);
// Frees the pool's blocks; every entry must have been released.
void io_cache_shutdown();
// Entries currently taken from the pool.
uint32_t io_cache_live_entries();

}  // namespace zarel
