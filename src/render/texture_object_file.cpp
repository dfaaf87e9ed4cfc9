/*
 * Converts a .tobj header between its struct and the file's little-endian bytes, and builds a
 * whole file from a header and its image names.
 */
#include "render/texture_object_file.h"

#include <cstring>

namespace zarel {

namespace {

// Shifting gives the same bytes on any machine: 0x70B10A01 is stored as 01 0A B1 70.
void put32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t get32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

}  // namespace

// The byte fields sit at their file offsets already; only the 32-bit words
// need their byte order fixed, so the rest is copied as it stands.
void tobj_header_to_bytes(const tobj_header_t& header, uint8_t out[tobj_header_size])
{
    std::memcpy(out, &header, tobj_header_size);
    put32(out, header.version);
    for (int i = 0; i < 4; ++i) {
        uint32_t bits;
        // The float's bits are copied into an integer, because reading them through a cast pointer
        // would break the aliasing rules.
        std::memcpy(&bits, &header.border_color[i], 4);
        // The four colours follow the version word, at offsets 4, 8, 12 and 16.
        put32(out + 4 + 4 * i, bits);
    }
}

tobj_header_t tobj_header_from_bytes(const uint8_t bytes[tobj_header_size])
{
    tobj_header_t header;
    std::memcpy(&header, bytes, tobj_header_size);
    header.version = get32(bytes);
    for (int i = 0; i < 4; ++i) {
        const uint32_t bits = get32(bytes + 4 + 4 * i);
        std::memcpy(&header.border_color[i], &bits, 4);
    }
    return header;
}

std::vector<uint8_t> tobj_file_bytes(const tobj_header_t& header, const std::vector<std::string>& image_names)
{
    std::vector<uint8_t> out(tobj_header_size);
    tobj_header_to_bytes(header, out.data());
    for (const std::string& name : image_names) {
        uint8_t length[8] = {};
        // Fills the low four bytes; the upper four stay zero from the initialiser.
        put32(length, uint32_t(name.size()));
        out.insert(out.end(), length, length + 8);
        out.insert(out.end(), name.begin(), name.end());
    }
    return out;
}

}  // namespace zarel
