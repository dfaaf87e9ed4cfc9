/*
 * Builds zip archives in memory and writes them to a native file in one go. zip_writer_t::add()
 * grows two buffers side by side, local records with their data in body_ and directory records in
 * central_; finish() joins them and appends the end record, and write() stores the result.
 * pack_folder_to_zip() lists a folder, sorts the names and feeds the items through the same calls,
 * so the output path is not touched until the whole folder has been accepted.
 */
#include "ufs/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zarel {

namespace {

// 1980-01-01 00:00:00 in MS-DOS form: the earliest time the format holds.
constexpr uint16_t fixed_dos_time = 0;
constexpr uint16_t fixed_dos_date = (0 << 9) | (1 << 5) | 1;
constexpr uint16_t version_needed = 20;

constexpr uint32_t unix_file_mode = 0100644;
constexpr uint32_t unix_folder_mode = 040755;
constexpr uint32_t dos_folder_attribute = 0x10;
constexpr uint64_t writer_end_record_size = 22;

// Low byte first whatever the host's own order: 0x1234 gives 34 12. Bits above the sixteenth are
// dropped without notice, so callers check ranges first.
void put16(std::string& out, uint32_t value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

uint32_t zip_crc32(const void* data, size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* bytes = static_cast<const Bytef*>(data);
    // crc32 takes 32-bit lengths.
    while (size > 0) {
        uInt chunk = uInt(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
    return uint32_t(crc);
}

std::string zip_deflate(const std::string& data)
{
    z_stream stream{};
    // Negative window bits ask zlib for raw deflate with a 32 KiB window, without the zlib header
    // and checksum, which a zip member must not have.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Worst-case size for this input, so a single deflate call with Z_FINISH has room to end the
    // stream; the slack is cut off below.
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

bool zip_writer_t::add(const zip_member_t& member)
{
    std::string name = member.name;
    if (member.folder && (name.empty() || name.back() != '/'))
        name += '/';
    // Sizes past the fields would be written cut to their low bits, and
    // such an archive reads as another one, or not at all.
    if (count_ >= zip_max_entries || name.size() > zip_max_name || member.data.size() > zip_byte_limit)
        return false;

    std::string payload;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t size = 0;
    if (!member.folder) {
        size = uint32_t(member.data.size());
        crc = zip_crc32(member.data.data(), member.data.size());
        // Methods -1 and 0 both leave the choice to the deflate flag, while 8 deflates whatever
        // the flag says.
        if (member.method > 0 && member.method != 8) {
            method = uint16_t(member.method);
            payload = member.data;
        } else if (member.deflate || member.method == 8) {
            method = 8;
            payload = zip_deflate(member.data);
        } else {
            payload = member.data;
        }
    }
    // Both overrides act on finished values: after a cut, the records hold the shortened
    // compressed size next to the full uncompressed size.
    if (member.crc_override >= 0)
        crc = uint32_t(member.crc_override);
    if (member.truncate_compressed >= 0 && size_t(member.truncate_compressed) < payload.size())
        payload.resize(size_t(member.truncate_compressed));

    // Unix mode in the upper 16 bits, DOS attributes in the low ones: a folder gets 0x41ED0010, a
    // file 0x81A40000.
    uint32_t attributes = member.folder ? (unix_folder_mode << 16) | dos_folder_attribute : unix_file_mode << 16;
    if (member.external_attributes >= 0)
        attributes = uint32_t(member.external_attributes);

    // 30 and 46 are the fixed bytes of the two records written below. A stored 10-byte "a.txt"
    // takes 45 + 51, and 22 for the end record: 118 in all.
    const uint64_t local_size = 30 + name.size() + payload.size();
    const uint64_t central_size = 46 + name.size();
    // The last limits are tested before the first byte is appended, which is what leaves the
    // archive unchanged on refusal. Counting the end record here means that finish() without a
    // comment still fits once a member is in.
    if (payload.size() > zip_byte_limit ||
        body_.size() + local_size + central_.size() + central_size + writer_end_record_size > byte_limit_)
        return false;

    const uint32_t local_offset = uint32_t(body_.size());
    put32(body_, 0x04034b50);
    put16(body_, version_needed);
    put16(body_, 0);  // flags
    put16(body_, method);
    put16(body_, fixed_dos_time);
    put16(body_, fixed_dos_date);
    put32(body_, crc);
    put32(body_, uint32_t(payload.size()));
    put32(body_, size);
    put16(body_, uint32_t(name.size()));
    put16(body_, 0);  // extra
    body_ += name;
    body_ += payload;

    put32(central_, 0x02014b50);
    // Host 3 tells readers that the upper half of the attributes holds a Unix mode; with version
    // 20 the field is 0x0314.
    put16(central_, (uint32_t(member.host_system) << 8) | version_needed);
    put16(central_, version_needed);
    put16(central_, 0);
    put16(central_, method);
    put16(central_, fixed_dos_time);
    put16(central_, fixed_dos_date);
    put32(central_, crc);
    put32(central_, uint32_t(payload.size()));
    put32(central_, size);
    put16(central_, uint32_t(name.size()));
    put16(central_, 0);  // extra
    put16(central_, 0);  // comment
    put16(central_, 0);  // disk start
    put16(central_, 0);  // internal attributes
    put32(central_, attributes);
    put32(central_, local_offset);
    central_ += name;
    ++count_;
    return true;
}

bool zip_writer_t::add_file(const std::string& name, const std::string& data, bool deflate)
{
    zip_member_t member;
    member.name = name;
    member.data = data;
    member.deflate = deflate;
    return add(member);
}

bool zip_writer_t::add_folder(const std::string& name)
{
    zip_member_t member;
    member.name = name;
    member.folder = true;
    return add(member);
}

std::string zip_writer_t::finish(const std::string& comment) const
{
    // Even an archive without members is 22 bytes long, so an empty string can only mean refusal,
    // and write() relies on that.
    if (comment.size() > 0xFFFF || body_.size() + central_.size() + writer_end_record_size + comment.size() > byte_limit_)
        return std::string();
    std::string out = body_;
    out += central_;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count_);
    put16(out, count_);
    put32(out, uint32_t(central_.size()));
    // The directory starts right after the body, so the body's length is its offset.
    put32(out, uint32_t(body_.size()));
    put16(out, uint32_t(comment.size()));
    out += comment;
    return out;
}

bool zip_writer_t::write(const char* native_path, const std::string& comment) const
{
    std::string bytes = finish(comment);
    // Checked before opening, as opening truncates a file already there.
    if (bytes.empty())
        return false;
    std::ofstream file(native_path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(file);
}

namespace {

// Sounds and music are streamed with seeks (the decoder looks for the
// stream's end first), and an archive's deflated file cannot seek: they
// are stored as they are, which costs nothing, as they are compressed
// already.
bool is_streamed_media(const std::string& name)
{
    // The length test keeps the subtraction from wrapping on short names. Case matters: "a.OGG" is
    // not matched.
    for (const char* extension : {".ogg", ".mp3"})
        if (name.size() >= std::strlen(extension) &&
            name.compare(name.size() - std::strlen(extension), std::string::npos, extension) == 0)
            return true;
    return false;
}

}  // namespace

bool pack_folder_to_zip(const char* folder, const char* archive_path, bool deflate)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path root(folder);
    if (!fs::is_directory(root, error)) {
        std::fprintf(stderr, "vkp_pack: '%s' is not a folder\n", folder);
        return false;
    }
    struct item_t {
        std::string name;
        bool folder;
    };
    std::vector<item_t> items;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        bool is_folder = it->is_directory(error);
        if (!is_folder && !it->is_regular_file(error))
            continue;
        // generic_string() gives "/" separators on any platform, as zip names need. A folder has
        // no trailing slash yet, but still sorts ahead of its contents, being a prefix of their
        // names: "snd" before "snd/a.ogg".
        items.push_back({fs::relative(it->path(), root, error).generic_string(), is_folder});
    }
    if (error) {
        std::fprintf(stderr, "vkp_pack: cannot walk '%s': %s\n", folder, error.message().c_str());
        return false;
    }
    // Byte order of the names, not the order the folder happens to list in.
    std::sort(items.begin(), items.end(), [](const item_t& a, const item_t& b) { return a.name < b.name; });

    zip_writer_t writer;
    auto refuse = [](const std::string& name) {
        std::fprintf(stderr, "vkp_pack: '%s' would pass the zip format's limits (%u entries, 4 GiB)\n", name.c_str(),
                     zip_max_entries);
        return false;
    };
    for (const item_t& item : items) {
        if (item.folder) {
            if (!writer.add_folder(item.name))
                return refuse(item.name);
            continue;
        }
        std::ifstream in(root / item.name, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened has its fail bit set without the end-of-file bit, and is
        // caught here instead of being packed as empty.
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "vkp_pack: cannot read '%s'\n", item.name.c_str());
            return false;
        }
        if (!writer.add_file(item.name, data, deflate && !is_streamed_media(item.name)))
            return refuse(item.name);
    }
    if (!writer.write(archive_path)) {
        std::fprintf(stderr, "vkp_pack: cannot write '%s'\n", archive_path);
        return false;
    }
    return true;
}

}  // namespace zarel
