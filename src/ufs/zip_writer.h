// Writes zip archives the zip device reads: every entry carries Unix type
// bits, and times are fixed so that the same input gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarel {

struct zip_member_t {
    std::string name;  // "/"-separated, no leading "/"; folders may end with "/"
    std::string data;  // ignored for folders
    bool folder = false;
    bool deflate = true;
    // Overrides for writing archives as other makers do (or as broken ones
    // do): a method other than 0 or 8 stores the data as given under that
    // number; host_system is the high byte of "version made by";
    // external_attributes replaces the Unix mode bits worked out from folder.
    int method = -1;
    uint8_t host_system = 3;
    int64_t external_attributes = -1;
    // When set, written instead of the data's own CRC-32.
    int64_t crc_override = -1;
    // When set, the stored compressed data is cut to this many bytes.
    int64_t truncate_compressed = -1;
};

// What the format's 16- and 32-bit fields can hold: entries in the end
// record, and bytes of a member, an offset or the whole archive.
constexpr uint32_t zip_max_entries = 65535;
constexpr uint64_t zip_byte_limit = UINT32_MAX;
constexpr size_t zip_max_name = 65535;

class zip_writer_t {
public:
    // The byte limit is the format's; tests lower it.
    explicit zip_writer_t(uint64_t byte_limit = zip_byte_limit) : byte_limit_(byte_limit) {}

    // False, and the archive unchanged, when the member would pass one of
    // the format's limits: its name, its sizes, the archive's size or its
    // count of entries.
    bool add(const zip_member_t& member);
    bool add_file(const std::string& name, const std::string& data, bool deflate = true);
    bool add_folder(const std::string& name);
    uint32_t count() const { return count_; }

    // The finished archive: local records, central directory, end record;
    // empty when the comment is longer than the end record can hold.
    std::string finish(const std::string& comment = std::string()) const;
    // finish() written to an operating-system path.
    bool write(const char* native_path, const std::string& comment = std::string()) const;

private:
    std::string body_;
    std::string central_;
    uint32_t count_ = 0;
    uint64_t byte_limit_;
};

// Raw deflate (no zlib header) at the default level, as the archives carry it.
std::string zip_deflate(const std::string& data);
uint32_t zip_crc32(const void* data, size_t size);

// Packs every file and folder below the folder into a zip archive, names in
// byte order; false with a message on stderr when something cannot be read
// or written.
bool pack_folder_to_zip(const char* folder, const char* archive_path, bool deflate = true);

}  // namespace zarel
