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

class zip_writer_t {
public:
    void add(const zip_member_t& member);
    void add_file(const std::string& name, const std::string& data, bool deflate = true);
    void add_folder(const std::string& name);

    // The finished archive: local records, central directory, end record.
    std::string finish(const std::string& comment = std::string()) const;
    // finish() written to an operating-system path.
    bool write(const char* native_path, const std::string& comment = std::string()) const;

private:
    std::string body_;
    std::string central_;
    uint32_t count_ = 0;
};

// Raw deflate (no zlib header) at the default level, as the archives carry it.
std::string zip_deflate(const std::string& data);
uint32_t zip_crc32(const void* data, size_t size);

// Packs every file and folder below the folder into a zip archive, names in
// byte order; false with a message on stderr when something cannot be read
// or written.
bool pack_folder_to_zip(const char* folder, const char* archive_path, bool deflate = true);

}  // namespace zarel
