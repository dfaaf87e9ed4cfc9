#include "platform/posix_io_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "system/engine_thread.h"
#include "ufs/io_system.h"

namespace zarel {

struct io_file_t {
    int descriptor = -1;
};

namespace {

constinit std::atomic<io_slice_observer_t> slice_observer{nullptr};

// Seconds between 1601 and 1970, the epoch of the times callers compare.
constexpr uint64_t file_time_epoch_offset = 11644473600ull;

uint64_t file_time_of(const struct stat& info)
{
    return (uint64_t(info.st_mtim.tv_sec) + file_time_epoch_offset) * 10000000ull + uint64_t(info.st_mtim.tv_nsec) / 100;
}

// Permissions do not change what an entry is: a read-only file is a file.
uint32_t entry_type_of(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return FS_ENTRY_DIRECTORY;
    if (S_ISREG(info.st_mode))
        return FS_ENTRY_FILE;
    return FS_ENTRY_OTHER;
}

void fill_stat(const struct stat& info, fs_stat_t* out)
{
    if (!out)
        return;
    out->type = entry_type_of(info);
    out->time = file_time_of(info);
    out->size = S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
}

struct io_request_t {
    uint8_t* buffer = nullptr;
    uint64_t position = 0;
    uint64_t total = 0;
    uint64_t issued = 0;
    uint64_t completed = 0;
    int descriptor = -1;
    uint8_t flag = 0;
    bool write = false;
    bool done = false;  // succeeded; read only after signalled
    bool failed = false;
    bool signalled = false;  // the event: guarded by the system's done lock
    io_request_t* next_free = nullptr;
};

struct io_slice_t {
    io_request_t* request = nullptr;
    uint8_t* buffer = nullptr;
    uint64_t count = 0;
    uint64_t offset = 0;
    io_slice_t* next_free = nullptr;
};

// What the completion port carries: a new request, a finished slice, or
// neither (the order to stop).
struct io_packet_t {
    io_request_t* request = nullptr;
    io_slice_t* slice = nullptr;
    uint64_t transferred = 0;
    bool ok = false;
};

class posix_dir_iterator_t final : public io_dir_iterator_t {
public:
    explicit posix_dir_iterator_t(DIR* dir) : dir_(dir) {}
    ~posix_dir_iterator_t() override
    {
        if (dir_)
            closedir(dir_);
    }

    bool next(std::string& name, uint32_t& type) override
    {
        if (!dir_)
            return false;
        dirent* entry = readdir(dir_);
        if (!entry) {
            closedir(dir_);
            dir_ = nullptr;
            return false;
        }
        name = entry->d_name;
        struct stat info;
        type = fstatat(dirfd(dir_), entry->d_name, &info, 0) == 0 ? entry_type_of(info) : uint32_t(FS_ENTRY_OTHER);
        return true;
    }

private:
    DIR* dir_;
};

// The completion port is a locked packet queue; "issuing" a slice performs
// the transfer on the IO thread and posts its completion back to the queue, so
// the thread's bookkeeping (slices in flight, FIFO request queue) is the same
// as with overlapped IO.
class posix_io_system_t final : public io_system_t {
public:
    posix_io_system_t() : thread_(start_engine_thread("io", [this] { io_thread_proc(); })) {}

    ~posix_io_system_t() override
    {
        post({});
        thread_.join();
    }

    io_file_t* open_read(const char* native_path) override
    {
        int descriptor = ::open(native_path, O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0)
            posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
        return adopt(descriptor);
    }

    io_file_t* create(const char* native_path) override
    {
        return adopt(::open(native_path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    }

    io_file_t* append(const char* native_path) override
    {
        return adopt(::open(native_path, O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    }

    void close(io_file_t* file) override
    {
        if (!file)
            return;
        ::close(file->descriptor);
        delete file;
    }

    bool remove(const char* native_path) override { return ::unlink(native_path) == 0; }

    fs_request_t read_async(io_file_t* file, void* buffer, uint64_t count, uint64_t position, uint8_t flag) override
    {
        return start(file, static_cast<uint8_t*>(buffer), count, position, flag, false);
    }

    fs_request_t write_async(io_file_t* file, const void* buffer, uint64_t count, uint64_t position, uint8_t flag) override
    {
        return start(file, static_cast<uint8_t*>(const_cast<void*>(buffer)), count, position, flag, true);
    }

    bool is_done(fs_request_t handle) override
    {
        if (!handle)
            return false;
        std::lock_guard lock(done_mutex_);
        return static_cast<io_request_t*>(handle)->signalled;
    }

    bool wait(fs_request_t handle) override
    {
        if (!handle)
            return false;
        auto* request = static_cast<io_request_t*>(handle);
        {
            std::unique_lock lock(done_mutex_);
            done_cv_.wait(lock, [request] { return request->signalled; });
        }
        bool succeeded = request->done;
        free_request(request);
        return succeeded;
    }

    bool release_request(fs_request_t handle) override { return wait(handle); }

    bool stat_file(io_file_t* file, fs_stat_t* out) override
    {
        struct stat info;
        if (!file || fstat(file->descriptor, &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        fill_stat(info, out);
        return true;
    }

    bool stat_path(const char* native_path, fs_stat_t* out) override
    {
        struct stat info;
        if (::stat(native_path, &info) != 0)
            return false;
        fill_stat(info, out);
        return true;
    }

    bool make_directory(const char* native_path) override
    {
        return ::mkdir(native_path, 0777) == 0 || errno == EEXIST;
    }

    bool remove_directory(const char* native_path) override { return ::rmdir(native_path) == 0; }

    std::unique_ptr<io_dir_iterator_t> open_iterator(const char* native_path) override
    {
        return std::make_unique<posix_dir_iterator_t>(opendir(*native_path ? native_path : "."));
    }

    bool rename(const char* from, const char* to) override { return ::rename(from, to) == 0; }

private:
    // Only ordinary files are served, as only disk files were on the
    // original back end: a folder or a device node is closed again.
    static io_file_t* adopt(int descriptor)
    {
        if (descriptor < 0)
            return nullptr;
        struct stat info;
        if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(descriptor);
            return nullptr;
        }
        return new io_file_t{descriptor};
    }

    fs_request_t start(io_file_t* file, uint8_t* buffer, uint64_t count, uint64_t position, uint8_t flag, bool write)
    {
        if (!file)
            return nullptr;
        io_request_t* request = take_request();
        request->buffer = buffer;
        request->position = position;
        request->total = count;
        request->descriptor = file->descriptor;
        request->flag = flag;
        request->write = write;
        // Nothing to transfer means no slice would ever complete it: finish
        // it here so that waiting cannot hang.
        if (count == 0) {
            signal(request, true);
            return request;
        }
        post({request, nullptr, 0, false});
        return request;
    }

    io_request_t* take_request()
    {
        std::lock_guard lock(pool_mutex_);
        if (!free_requests_) {
            auto block = std::make_unique<io_request_t[]>(next_block_size_);
            for (size_t i = 0; i < next_block_size_; ++i) {
                block[i].next_free = free_requests_;
                free_requests_ = &block[i];
            }
            request_blocks_.push_back(std::move(block));
            next_block_size_ *= 2;
        }
        io_request_t* request = free_requests_;
        free_requests_ = request->next_free;
        *request = io_request_t{};
        return request;
    }

    void free_request(io_request_t* request)
    {
        std::lock_guard lock(pool_mutex_);
        request->next_free = free_requests_;
        free_requests_ = request;
    }

    void signal(io_request_t* request, bool succeeded)
    {
        std::lock_guard lock(done_mutex_);
        request->done = succeeded;
        request->signalled = true;
        done_cv_.notify_all();
    }

    void post(const io_packet_t& packet)
    {
        std::lock_guard lock(port_mutex_);
        port_.push_back(packet);
        port_cv_.notify_one();
    }

    io_packet_t dequeue()
    {
        std::unique_lock lock(port_mutex_);
        port_cv_.wait(lock, [this] { return !port_.empty(); });
        io_packet_t packet = port_.front();
        port_.pop_front();
        return packet;
    }

    io_slice_t* take_slice()
    {
        if (!free_slices_) {
            auto block = std::make_unique<io_slice_t[]>(7);
            for (int i = 0; i < 7; ++i) {
                block[i].next_free = free_slices_;
                free_slices_ = &block[i];
            }
            slice_blocks_.push_back(std::move(block));
        }
        io_slice_t* slice = free_slices_;
        free_slices_ = slice->next_free;
        return slice;
    }

    // A short transfer is continued where it stopped until the slice is
    // whole; one that moves nothing (an error, the end of the file) ends it,
    // and the slice fails.
    static uint64_t transfer(const io_slice_t& slice, bool write, bool& ok)
    {
        uint64_t moved = 0;
        while (moved < slice.count) {
            ssize_t got = write ? ::pwrite(slice.request->descriptor, slice.buffer + moved, slice.count - moved, off_t(slice.offset + moved))
                                : ::pread(slice.request->descriptor, slice.buffer + moved, slice.count - moved, off_t(slice.offset + moved));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            moved += uint64_t(got);
        }
        ok = moved == slice.count;
        return moved;
    }

    void issue(io_request_t* request)
    {
        io_slice_t* slice = take_slice();
        uint64_t remaining = request->total - request->issued;
        slice->request = request;
        slice->buffer = request->buffer + request->issued;
        slice->offset = request->position + request->issued;
        // A write goes in one slice, so that the writes of a file land in the
        // order they were asked. It is not all or nothing: transfer goes on
        // after a short write until the slice is whole, and a write that
        // cannot finish (a full disk, a file-size limit) fails the request
        // with its first bytes already in the file. Files a player owns are
        // therefore written to a temporary file and renamed over.
        slice->count = request->write ? remaining : std::min<uint64_t>(remaining, slice_size);
        request->issued += slice->count;
        ++in_flight_;
        if (io_slice_observer_t observer = slice_observer.load())
            observer(request, slice->count, request->write, in_flight_);
        bool ok = false;
        uint64_t moved = transfer(*slice, request->write, ok);
        post({nullptr, slice, moved, ok});
    }

    void complete(const io_packet_t& packet)
    {
        io_slice_t* slice = packet.slice;
        io_request_t* request = slice->request;
        if (!packet.ok || packet.transferred < slice->count)
            request->failed = true;
        request->completed += slice->count;
        --in_flight_;
        if (request->completed == request->total)
            signal(request, !request->failed);
        slice->next_free = free_slices_;
        free_slices_ = slice;
    }

    void io_thread_proc()
    {
        std::deque<io_request_t*> queue;
        for (;;) {
            io_packet_t packet = dequeue();
            if (!packet.request && !packet.slice)
                break;
            if (packet.request)
                queue.push_back(packet.request);
            else
                complete(packet);
            while (!queue.empty() && in_flight_ < max_slices_in_flight) {
                io_request_t* front = queue.front();
                issue(front);
                if (front->issued == front->total)
                    queue.pop_front();
            }
        }
        free_slices_ = nullptr;
        slice_blocks_.clear();
    }

    std::mutex port_mutex_;
    std::condition_variable port_cv_;
    std::deque<io_packet_t> port_;

    // Several threads may start and wait for requests at once: the pool is
    // locked, and completions are announced on one condition variable.
    std::mutex pool_mutex_;
    std::vector<std::unique_ptr<io_request_t[]>> request_blocks_;
    io_request_t* free_requests_ = nullptr;
    size_t next_block_size_ = 7;

    std::mutex done_mutex_;
    std::condition_variable done_cv_;

    // IO thread only.
    std::vector<std::unique_ptr<io_slice_t[]>> slice_blocks_;
    io_slice_t* free_slices_ = nullptr;
    uint32_t in_flight_ = 0;

    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace

void set_io_slice_observer(io_slice_observer_t observer) { slice_observer.store(observer); }

std::unique_ptr<io_system_t> create_io_system() { return std::make_unique<posix_io_system_t>(); }

}  // namespace zarel
