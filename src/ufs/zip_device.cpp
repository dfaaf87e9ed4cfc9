/*
 * Serves the members of a ZIP archive as a read-only folder tree. Mounting finds the end record in
 * the archive's tail, walks the central directory and turns each usable entry into a node under
 * root_; lookups then walk that tree by path component. An opened member reads through the
 * device's single archive handle: stored data goes straight to the caller's buffer, deflated data
 * passes through read-ahead pieces from a shared pool and zlib. Open members point into the device
 * and its nodes, so the device has to outlive them.
 */
#include "ufs/zip_device.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "system/log.h"
#include "ufs/fs.h"

namespace zarel {

namespace {

// The record sizes cover the fixed parts alone; names, extra fields and comments follow with
// lengths of their own.
constexpr uint32_t end_record_size = 22;
constexpr uint32_t end_record_signature = 0x06054b50;
constexpr uint32_t central_record_size = 46;
constexpr uint32_t central_record_signature = 0x02014b50;
constexpr uint32_t local_header_size = 30;
constexpr uint32_t tail_size = 1024;

constexpr uint32_t piece_size = 65536;
// Bounds the read-ahead of one deflated member to 4 * 64 KiB = 256 KiB of compressed data.
constexpr size_t max_pieces_queued = 4;

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// ZIP numbers are little-endian at any alignment, hence the byte-wise build: 50 4b 01 02 gives
// 0x02014b50. Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Calls back for each non-empty "/"-separated component; stops when it returns false.
template <typename F>
bool for_each_component(std::string_view path, F&& f)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        // Empty components are skipped, so "/a//b" and "a/b" walk the same way. The second
        // argument is true when the component reaches the end of the path; the "b" of "a/b/" gets
        // false.
        if (end > start && !f(path.substr(start, end - start), end >= path.size()))
            return false;
        start = end + 1;
    }
    return true;
}

// A 64 KiB slice of a member's compressed data, read ahead on the IO thread.
struct piece_t {
    // Non-null while the archive may still be writing into data; cleared once waited for.
    fs_request_t request = nullptr;
    uint64_t offset = 0;
    uint32_t length = 0;
    // Bytes of data the inflater has taken; the piece is spent when this reaches length.
    uint32_t consumed = 0;
    uint8_t data[piece_size];
};

// Shared by every member; it grows by blocks of 7, then twice the previous
// block, and never shrinks, so streaming many members allocates nothing.
class piece_pool_t {
public:
    piece_t* get()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty()) {
            // Blocks hold 7, 14, 28... pieces. Each is a separate allocation, so pieces already
            // handed out keep their addresses when blocks_ grows.
            blocks_.push_back(std::make_unique<piece_t[]>(next_block_));
            for (size_t i = 0; i < next_block_; ++i)
                free_.push_back(&blocks_.back()[i]);
            next_block_ *= 2;
        }
        piece_t* piece = free_.back();
        free_.pop_back();
        piece->request = nullptr;
        piece->consumed = 0;
        return piece;
    }
    void put(piece_t* piece)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(piece);
    }

private:
    // Guards the free list, the blocks and next_block_ alike.
    std::mutex mutex_;
    std::vector<std::unique_ptr<piece_t[]>> blocks_;
    std::vector<piece_t*> free_;
    size_t next_block_ = 7;
};

piece_pool_t& piece_pool()
{
    static piece_pool_t pool;
    return pool;
}

// Deflated members are inflated inside read_async, so their requests are
// already complete; this token stands for all of them.
char completed_token_storage;
const fs_request_t completed_token = &completed_token_storage;

// One class for both kinds of member. A stored member's requests are the archive's own, noted in
// pending_ until waited for or released, so they must come back through this file. A deflated
// member's read is finished, or has failed, by the time read_async returns.
class zip_member_file_t final : public file_t {
public:
    zip_member_file_t(std::string path, const zip_device_t* device, const zip_node_t* node)
        : file_t(std::move(path)), device_(device), node_(node), archive_(device->archive())
    {
        if (node_->type == FS_ENTRY_FILE && node_->compressed) {
            // Negative window bits tell zlib to expect raw deflate data, without a zlib header or
            // trailer, which is how ZIP stores it; 15 allows the full 32 KiB window.
            inflating_ = inflateInit2(&stream_, -15) == Z_OK;
            if (!inflating_)
                failed_ = true;
        }
        crc_ = uint32_t(crc32(0L, Z_NULL, 0));
    }

    ~zip_member_file_t() override
    {
        if (inflating_)
            inflateEnd(&stream_);
        for (piece_t* piece : queue_) {
            // The archive may still be filling this piece. Back in the pool too early, it could go
            // to another member and be written over.
            if (piece->request)
                archive_->wait(piece->request);
            piece_pool().put(piece);
        }
        // Requests nobody waited for still write into their callers' buffers, so those buffers
        // must live until this file is gone.
        for (const pending_t& pending : pending_)
            archive_->wait(pending.request);
    }

    fs_request_t read_async(void* destination, uint64_t count, uint64_t position, uint8_t flag) override
    {
        if (node_->type != FS_ENTRY_FILE)
            return nullptr;
        if (node_->compressed)
            return read_deflated(static_cast<uint8_t*>(destination), count, position);
        // Comparing position first keeps the subtraction from wrapping. With 100 bytes stored,
        // position 90 and count 20 is refused, because only 10 are left.
        if (position > node_->compressed_size || count > node_->compressed_size - position)
            return nullptr;
        fs_request_t request = archive_->read_async(destination, count, node_->data_offset + position, flag);
        if (request)
            pending_.push_back({request, static_cast<uint8_t*>(destination), count, position});
        return request;
    }

    bool is_done(fs_request_t request) override
    {
        return request == completed_token || archive_->is_done(request);
    }

    bool wait(fs_request_t request) override
    {
        if (request == completed_token)
            return true;
        pending_t pending{};
        // Taken off the list before the wait, so the destructor does not wait for the same request
        // again.
        bool tracked = take_pending(request, pending);
        bool ok = archive_->wait(request);
        // The CRC can only grow in order, so a read counts when it starts where the checked bytes
        // end. Two 64 KiB reads waited for in order bring crc_position_ to 131072; in reverse
        // order the second one is passed over, crc_position_ stops at 65536, and the member goes
        // unchecked unless that part is read again.
        if (ok && tracked && pending.position == crc_position_ && pending.count > 0) {
            add_to_crc(pending.destination, pending.count);
            crc_position_ += pending.count;
            if (crc_position_ == node_->uncompressed_size)
                ok = check_crc();
        }
        return ok;
    }

    bool release_request(fs_request_t request) override
    {
        if (request == completed_token)
            return true;
        pending_t ignored{};
        // The released bytes are not added to the CRC, so reads that follow them no longer line up
        // with crc_position_ and are not checked.
        take_pending(request, ignored);
        return archive_->release_request(request);
    }

    void native_path(std::string& out) const override { out = device_->base_path + path_; }

    bool stat(fs_stat_t& out) override
    {
        out.type = node_->type;
        out.size = node_->uncompressed_size;
        // Members report the archive's time; the times in their own records are not kept.
        out.time = archive_->get_time();
        return true;
    }

private:
    struct pending_t {
        fs_request_t request;
        // The CRC is computed from this buffer after the wait, so the caller must leave it
        // unchanged until then.
        uint8_t* destination;
        uint64_t count;
        uint64_t position;
    };

    bool take_pending(fs_request_t request, pending_t& out)
    {
        for (size_t i = 0; i < pending_.size(); ++i) {
            if (pending_[i].request == request) {
                out = pending_[i];
                pending_.erase(pending_.begin() + ptrdiff_t(i));
                return true;
            }
        }
        return false;
    }

    void add_to_crc(const uint8_t* data, uint64_t count)
    {
        while (count > 0) {
            // zlib takes lengths as uInt, which can be narrower than count, so long runs go in
            // steps of at most 1 GiB.
            uInt chunk = uInt(std::min<uint64_t>(count, 1u << 30));
            crc_ = uint32_t(crc32(crc_, data, chunk));
            data += chunk;
            count -= chunk;
        }
    }

    // Only a member read through to its end can be checked; a mismatch makes
    // that last read fail, so corrupt data never passes for good data.
    bool check_crc()
    {
        if (crc_ == node_->crc)
            return true;
        log_error("[zipfs] CRC mismatch in '%s' of '%s' (expected %08x, got %08x)", path_.c_str(),
                  device_->base_path.c_str(), node_->crc, crc_);
        return false;
    }

    fs_request_t fail()
    {
        // Lasting: after an error the inflater no longer matches delivered_, so later reads of
        // this member are refused as well.
        failed_ = true;
        return nullptr;
    }

    // Reads go strictly forward: the inflater's state is the only record of
    // where it is in the stream.
    fs_request_t read_deflated(uint8_t* destination, uint64_t count, uint64_t position)
    {
        if (position != delivered_) {
            log_error("[zipfs] Sorry, seeking in compressed files not allowed (%s).", path_.c_str());
            return nullptr;
        }
        if (failed_ || count > uint64_t(node_->uncompressed_size) - delivered_)
            return nullptr;
        if (count == 0)
            return completed_token;

        stream_.next_out = destination;
        // The check above keeps count within the 32-bit size from the central directory, so the
        // cast loses nothing.
        stream_.avail_out = uInt(count);
        while (stream_.avail_out > 0) {
            // Spent pieces go back first, which frees places in the queue for the read-ahead
            // below.
            while (!queue_.empty() && !queue_.front()->request && queue_.front()->consumed == queue_.front()->length) {
                piece_pool().put(queue_.front());
                queue_.pop_front();
            }
            // Requests are started before the wait below, so later pieces load while the front one
            // is inflated. A member of 150000 compressed bytes is asked for as 65536, 65536 and
            // 18928.
            while (queue_.size() < max_pieces_queued && started_ < node_->compressed_size) {
                piece_t* piece = piece_pool().get();
                piece->offset = started_;
                piece->length = uint32_t(std::min<uint64_t>(piece_size, node_->compressed_size - started_));
                piece->request = archive_->read_async(piece->data, piece->length, node_->data_offset + started_, 0);
                if (!piece->request) {
                    // Not queued yet, so the destructor would not find this piece; it has to go
                    // back here.
                    piece_pool().put(piece);
                    log_error("ZIPFS: compressed io_read error!");
                    return fail();
                }
                queue_.push_back(piece);
                started_ += piece->length;
            }

            // A stream cut short ends up here with no input left: zlib then
            // reports that it cannot go on, which is an error below.
            static uint8_t no_input;
            stream_.next_in = &no_input;
            stream_.avail_in = 0;
            piece_t* front = queue_.empty() ? nullptr : queue_.front();
            if (front) {
                if (front->request) {
                    bool ok = archive_->wait(front->request);
                    // Cleared whatever the outcome, so that neither the destructor nor the next
                    // pass waits for it again.
                    front->request = nullptr;
                    if (!ok) {
                        front->consumed = front->length;
                        log_error("[zipfs] Failed to read compressed data (%s)", path_.c_str());
                        return fail();
                    }
                }
                stream_.next_in = front->data + front->consumed;
                stream_.avail_in = front->length - front->consumed;
            }

            const uInt in_before = stream_.avail_in;
            const uInt out_before = stream_.avail_out;
            uint8_t* out_start = stream_.next_out;
            int result = inflate(&stream_, Z_SYNC_FLUSH);
            // inflate lowers both counters in place; the differences are what this call took and
            // gave. One piece may fill the output only in part, and the loop then goes on with the
            // next.
            const uInt taken = in_before - stream_.avail_in;
            const uInt given = out_before - stream_.avail_out;
            if (front)
                front->consumed += taken;
            consumed_ += taken;
            delivered_ += given;
            add_to_crc(out_start, given);
            // No progress either way would spin for ever; zlib only allows it
            // when the input is used up or broken.
            if ((result != Z_OK && result != Z_STREAM_END) || (taken == 0 && given == 0) ||
                (result == Z_STREAM_END && stream_.avail_out > 0)) {
                // Also reached when the stream ends before the requested bytes are out, since the
                // member then holds less than its directory entry says.
                log_error("[zipfs] The was an error while decoding (%s)", path_.c_str());
                return fail();
            }
        }
        // The last bytes are already in the caller's buffer when the CRC is compared, so after a
        // null return its contents must not be used.
        if (delivered_ == node_->uncompressed_size && !check_crc())
            return fail();
        return completed_token;
    }

    const zip_device_t* device_;
    const zip_node_t* node_;
    // Shared by all open members of the device; each request names its own offset in the archive.
    file_t* archive_;

    // Stored members: requests in flight, so the CRC can follow sequential reads.
    std::vector<pending_t> pending_;
    // How many bytes from the member's start crc_ covers; used for stored members only, as
    // deflated ones go by delivered_.
    uint64_t crc_position_ = 0;
    uint32_t crc_ = 0;

    // Deflated members.
    z_stream stream_{};
    // True when stream_ was set up and needs inflateEnd.
    bool inflating_ = false;
    bool failed_ = false;
    std::deque<piece_t*> queue_;
    // Compressed bytes requested from the archive so far.
    uint64_t started_ = 0;
    uint64_t consumed_ = 0;
    // Inflated bytes handed out so far, and so the one position the next read may start at.
    uint64_t delivered_ = 0;
};

}  // namespace

zip_node_t* zip_node_t::find_child(std::string_view name) const
{
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

zip_node_t* zip_node_t::add_child(std::unique_ptr<zip_node_t> child)
{
    zip_node_t* added = child.get();
    children_.push_back(std::move(child));
    // The key is taken from the node's own name, which therefore has to be set before this call
    // and left alone afterwards.
    index_.emplace(std::string_view(added->name), added);
    return added;
}

zip_device_t::zip_device_t(const char* archive_path) : fs_device_t(archive_path, true)
{
    archive_ = fs_open(archive_path, FS_OPEN_READ, FS_DEVICE_NATIVE);
    // A failed open or mount still leaves an object; valid is then false and every lookup answers
    // with nothing.
    valid = archive_ && zipfs_mount_archive();
}

zip_device_t::zip_device_t(std::unique_ptr<file_t> archive, std::string name)
    : fs_device_t(std::move(name), true), archive_(std::move(archive))
{
    valid = archive_ && zipfs_mount_archive();
}

zip_device_t::~zip_device_t() = default;

std::unique_ptr<zip_device_t> create_zipfs_device(const char* archive_path)
{
    // Never null, so callers have to look at valid to learn whether the archive was mounted.
    return std::make_unique<zip_device_t>(archive_path);
}

// Damage to the end record or the directory fails the whole mount, while an entry with an
// unsupported method or an unusable name is logged and skipped.
bool zip_device_t::zipfs_mount_archive()
{
    const char* path = base_path.c_str();
    root_.type = FS_ENTRY_DIRECTORY;
    const uint64_t size = archive_->get_size();
    // Also keeps the subtraction of end_record_size from size further down from wrapping.
    if (size <= end_record_size) {
        log_error("[zipfs] Too short file '%s'.", path);
        return false;
    }
    const uint32_t tail_length = uint32_t(std::min<uint64_t>(size, tail_size));
    std::vector<uint8_t> tail(tail_length);
    if (!read_at_position(archive_.get(), tail.data(), tail_length, size - tail_length)) {
        log_error("[zipfs] Failed to read the zip_central_dir_end structure in '%s'.", path);
        return false;
    }
    // The whole end record must lie inside the tail: a signature in its last
    // 21 bytes would have the record read past the buffer.
    int64_t found = -1;
    // Scanning backward picks the last signature in the file, not the same four bytes in data
    // before it. For a 5000-byte archive the tail is 1024 bytes and the scan starts at 1002.
    for (int64_t i = int64_t(tail_length) - end_record_size; i >= 0; --i) {
        if (get32(&tail[size_t(i)]) == end_record_signature) {
            found = i;
            break;
        }
    }
    // Covers the -1 of a failed search too. With a full tail the record must start at 22 or later,
    // so an archive comment may have at most 1024 - 22 - 22 = 980 bytes.
    if (found < int64_t(end_record_size)) {
        log_error("[zipfs] Cannot find the zip_central_dir_end signature in '%s'.", path);
        return false;
    }
    const uint8_t* end_record = &tail[size_t(found)];
    const uint32_t total_entries = get16(end_record + 10);
    const uint32_t directory_offset = get32(end_record + 16);
    if (total_entries > max_entries) {
        log_error("[zipfs] The number of files (%u) in file '%s' exceeded limits (%u).", total_entries, path, max_entries);
        return false;
    }
    if (directory_offset > size - end_record_size) {
        log_error("[zipfs] Invalid central directory offset in '%s'.", path);
        return false;
    }

    // Records are read one after another from here. add_entry reads local headers in between, so
    // read_at_position has to leave this position as it was.
    archive_->set_position(directory_offset);
    uint32_t checksum = 0;
    uint8_t record[central_record_size];
    std::string name;
    for (uint32_t i = 0; i < total_entries; ++i) {
        if (!archive_->read(record, central_record_size)) {
            log_error("[zipfs] Error reading central directory record #%u from '%s'.", i, path);
            return false;
        }
        if (get32(record) != central_record_signature) {
            log_error("[zipfs] Central directory record #%u signature does not match in '%s'.", i, path);
            return false;
        }
        const uint16_t name_length = get16(record + 28);
        if (name_length == 0) {
            log_error("[zipfs] Central directory record #%u has malformed name in '%s'.", i, path);
            return false;
        }
        if (name_length > max_name_length) {
            log_error("[zipfs] Central directory record #%u has too long name, in file '%s'.", i, path);
            return false;
        }
        name.assign(name_length, '\0');
        if (!archive_->read(name.data(), name_length)) {
            log_error("[zipfs] Error reading name for record #%u from '%s'.", i, path);
            return false;
        }
        // Steps over the extra field and the entry comment. This comes before the method check and
        // add_entry, so that a skipped entry still leaves the position at the next record.
        archive_->set_position(archive_->get_position() + get16(record + 30) + get16(record + 32));

        const uint16_t method = get16(record + 10);
        // 0 is stored, 8 is deflate.
        if (method != 0 && method != 8) {
            log_error("[zipfs] Unsupported compression method used: %hu for record #%u - %s from '%s'.", method, i,
                      name.c_str(), path);
            continue;
        }
        const uint32_t crc = get32(record + 16);
        // Sizes and CRC come from the central directory because a writer that streams its output
        // may leave them zero in the local header.
        if (!add_entry(name, get16(record + 4), method, crc, get32(record + 20), get32(record + 24), get32(record + 38),
                       get32(record + 42))) {
            log_error("[zipfs] Failed to process incompatible zip entry: %s", name.c_str());
            continue;
        }
        // An XOR does not depend on the order of the entries; skipped entries are left out of it,
        // though total_entries in the log line counts them.
        checksum ^= crc;
    }

    // The archive comment is whatever follows the end record: with found at 900 in a 1024-byte
    // tail, 102 bytes. It is logged line by line.
    std::string_view comment(reinterpret_cast<const char*>(end_record + end_record_size),
                             tail_length - size_t(found) - end_record_size);
    while (!comment.empty()) {
        size_t end = comment.find('\n');
        std::string line(comment.substr(0, end));
        if (!line.empty())
            log_info("[zipfs] %s: %s", path, line.c_str());
        // Without this stop end + 1 would wrap to 0, nothing would be removed, and the loop would
        // not end.
        if (end == std::string_view::npos)
            break;
        comment.remove_prefix(end + 1);
    }

    const char* file_name = std::strrchr(path, '/');
    log_info("[zipfs] %s: mounted ok, %u entries [%#x]", file_name ? file_name + 1 : path, total_entries, checksum);
    return true;
}

bool zip_device_t::add_entry(const std::string& name, uint16_t version_made_by, uint16_t method, uint32_t crc,
                             uint32_t compressed_size, uint32_t uncompressed_size, uint32_t external_attributes,
                             uint32_t local_header_offset)
{
    // The high byte names the system whose attributes the entry carries: 0 is MS-DOS, 3 Unix, 10
    // NTFS. 0x0314 gives 3.
    const uint32_t host = version_made_by >> 8;
    const bool named_as_folder = !name.empty() && name.back() == '/';
    const bool dos_folder = (external_attributes & 0x10) != 0;
    uint32_t type;
    if (named_as_folder) {
        // Several common writers (Java's, Go's) mark folders by the final "/"
        // alone and leave every attribute bit clear; taken as an empty file,
        // such a folder would hide every entry below it.
        type = FS_ENTRY_DIRECTORY;
    } else if (host == 0 || host == 10) {
        type = dos_folder ? FS_ENTRY_DIRECTORY : FS_ENTRY_FILE;
    } else {
        // Unix writers keep the file mode in the upper half. 0x81A4 has the file bit and 0x41ED
        // the folder bit; a symlink, 0xA1FF, has the file bit and counts as a file. Both bits
        // together, as in a socket's 0xC000, are refused.
        const uint32_t mode = external_attributes >> 16;
        const bool file_bit = (mode & 0x8000) != 0;
        const bool folder_bit = (mode & 0x4000) != 0;
        if (host == 3 && file_bit && folder_bit)
            return false;
        if (host == 3 && (file_bit || folder_bit))
            type = folder_bit ? FS_ENTRY_DIRECTORY : FS_ENTRY_FILE;
        else
            // Writers that leave the Unix type bits out (or other systems)
            // still mark folders by the MS-DOS bit.
            type = dos_folder ? FS_ENTRY_DIRECTORY : FS_ENTRY_FILE;
    }

    std::string_view path(name);
    if (named_as_folder)
        path.remove_suffix(1);

    std::vector<std::string_view> components;
    bool escapes = false;
    for_each_component(path, [&](std::string_view component, bool) {
        // Only a whole ".." component counts; a name such as "a..b" is accepted.
        if (component == "..")
            escapes = true;
        components.push_back(component);
        return true;
    });
    if (escapes) {
        log_error("[zipfs] member name leaves the archive, refused (%s)", name.c_str());
        return false;
    }
    // A name made of slashes alone would mean the root, which exists already.
    if (components.empty())
        return false;

    uint64_t data_offset = 0;
    if (type == FS_ENTRY_FILE) {
        uint8_t local[local_header_size];
        if (!read_at_position(archive_.get(), local, local_header_size, local_header_offset)) {
            log_error("[zipfs] error reading local header @ %llu (%s)", (unsigned long long)local_header_offset,
                      name.c_str());
            return false;
        }
        // The local header has name and extra lengths of its own, and the extra one can differ
        // from the directory's, so the data can only be located from here. With the header at
        // 1000, a name of 8 and an extra field of 28, it starts at 1066. The 64-bit sum cannot
        // wrap near 4 GiB.
        data_offset = uint64_t(local_header_offset) + local_header_size + get16(local + 26) + get16(local + 28);
    }

    zip_node_t* folder = &root_;
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        zip_node_t* child = folder->find_child(components[i]);
        if (!child) {
            // Archives may list a file without its folders, or before them, so missing parents are
            // made here. They keep a new node's default type, which has to be a folder for
            // find_node to pass through.
            auto made = std::make_unique<zip_node_t>();
            made->name = std::string(components[i]);
            child = folder->add_child(std::move(made));
        } else if (child->type != FS_ENTRY_DIRECTORY) {
            return false;
        }
        folder = child;
    }
    // The first entry of a name wins. A folder entry that comes after its own files also ends
    // here, its node having been made for them.
    if (folder->find_child(components.back()))
        return true;
    auto node = std::make_unique<zip_node_t>();
    node->name = std::string(components.back());
    node->type = type;
    if (type == FS_ENTRY_FILE) {
        node->data_offset = data_offset;
        node->compressed_size = compressed_size;
        node->uncompressed_size = uncompressed_size;
        node->compressed = method == 8;
        node->crc = crc;
    }
    folder->add_child(std::move(node));
    return true;
}

// A file met before the last component ends the walk with nothing: "/a/b"
// must not answer the file "/a".
const zip_node_t* zip_device_t::find_node(const char* path) const
{
    // An empty path or "/" has no components and so answers the root.
    const zip_node_t* node = &root_;
    for_each_component(path, [&](std::string_view component, bool) {
        node = node->type == FS_ENTRY_DIRECTORY ? node->find_child(component) : nullptr;
        return node != nullptr;
    });
    return node;
}

std::unique_ptr<file_t> zip_device_t::open_read(const char* path)
{
    const zip_node_t* node = valid ? find_node(path) : nullptr;
    if (!node)
        return nullptr;
    // A folder opens too, for its stat; reads from it are refused in read_async.
    return std::make_unique<zip_member_file_t>(path, this, node);
}

bool zip_device_t::stat(const char* path, fs_stat_t* out)
{
    const zip_node_t* node = valid ? find_node(path) : nullptr;
    if (!node)
        return false;
    // A null out makes this a plain test for existence.
    if (out) {
        out->type = node->type;
        out->size = node->uncompressed_size;
        out->time = archive_->get_time();
    }
    return true;
}

std::unique_ptr<fs_dir_list_t> zip_device_t::list(const char* path, bool full_paths)
{
    const zip_node_t* node = valid ? find_node(path) : nullptr;
    if (!node)
        return nullptr;
    if (node->type != FS_ENTRY_DIRECTORY) {
        log_error("[zipfs] error reading a non-directory entry (%s)", path);
        return nullptr;
    }
    auto listing = std::make_unique<fs_dir_list_t>();
    listing->reserve(node->children().size());
    for (const auto& child : node->children()) {
        fs_dir_entry_t entry;
        entry.type = child->type;
        // Listing "/a" with full paths names its child "b" as "/a/b"; without them, just "b".
        entry.name = full_paths ? std::string(path) + "/" + child->name : child->name;
        listing->push_back(std::move(entry));
    }
    return listing;
}

}  // namespace zarel
