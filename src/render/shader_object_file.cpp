/*
 * Checks, reads and writes shader object files held in memory. shader_object_parse tests the
 * header, the code range, the symbol table and each record, and fills the view only when all of
 * them pass. The view decodes records from the same bytes without further checks, so those bytes
 * must outlive it and stay unchanged. write_shader_object lays out the same format in one buffer.
 * Separate lookups turn uniform types into register counts and semantic codes into vertex usages.
 */
#include "render/shader_object_file.h"

#include <cstring>

namespace zarel {

namespace {

// Built from single bytes, so p needs no alignment and the host's byte order does not matter: 18
// 00 00 00 in hex reads as 24. The caller makes sure that four bytes are there.
uint32_t read_u32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Whether bytes [offset, offset + length) lie inside the file; 64-bit sums so
// that no offset wraps back into it.
bool inside(uint64_t offset, uint64_t length, size_t size) { return offset <= size && length <= size - offset; }

// The bytes a reader of either back end takes from the record's values.
uint64_t value_bytes_read(uint8_t kind, uint8_t count)
{
    // The reserved count 255 asks for no value bytes, as in shader_symbol_t::value_count. A vertex
    // input still needs one byte when its count is 0 or reserved, and unknown kinds need none.
    const uint64_t counted = count == shader_symbol_count_reserved ? 0 : count;
    switch (kind) {
    case shader_symbol_sampler: return counted;
    case shader_symbol_uniform: return 1;
    // Direct3D 9 reads the semantic code, OpenGL the counted slots.
    case shader_symbol_vertex_input: return counted > 1 ? counted : 1;
    default: return 0;
    }
}

bool record_valid(const uint8_t* data, size_t size, size_t record)
{
    const uint8_t* r = data + record;
    const uint64_t name = uint64_t(record) + read_u32(r + 8);
    if (name >= size)
        return false;
    // The search for the zero stops at the file's end or after 256 bytes, room for 255 characters
    // and the terminator, whichever comes first.
    const size_t room = size - size_t(name);
    const size_t scanned = room < shader_object_max_name + 1 ? room : shader_object_max_name + 1;
    if (!std::memchr(data + name, 0, scanned))
        return false;
    const uint64_t needed = value_bytes_read(r[0], r[3]);
    return needed == 0 || inside(uint64_t(record) + read_u32(r + 4), needed, size);
}

}  // namespace

shader_symbol_t shader_object_view_t::symbol(uint32_t index) const
{
    const size_t record = symbol_offset_ + size_t(index) * shader_symbol_record_size;
    const uint8_t* r = data_ + record;
    shader_symbol_t symbol;
    symbol.kind = r[0];
    symbol.uniform_type = r[1];
    symbol.count = r[3];
    // For a record that needs no value bytes the parser does not check this offset, so the pointer
    // must not be followed then.
    symbol.values = data_ + record + read_u32(r + 4);
    symbol.name = reinterpret_cast<const char*>(data_ + record + read_u32(r + 8));
    return symbol;
}

int32_t shader_object_view_t::find_vertex_input(const char* element_name) const
{
    for (uint32_t i = 0; i < symbol_count_; ++i) {
        shader_symbol_t s = symbol(i);
        if (s.kind == shader_symbol_vertex_input && symbol_name_matches(s.name, element_name))
            return int32_t(i);
    }
    return -1;
}

bool shader_object_signature_valid(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    return data && size >= 8 && std::memcmp(bytes, "SHDO", 4) == 0 && read_u32(bytes + 4) == shader_object_version;
}

bool shader_object_parse(const void* data, size_t size, shader_object_view_t& view)
{
    if (!shader_object_signature_valid(data, size) || size < shader_object_header_size)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t code_offset = read_u32(bytes + 8);
    const uint32_t symbol_offset = read_u32(bytes + 12);
    const uint32_t code_size = read_u32(bytes + 16);
    const uint32_t symbol_count = read_u32(bytes + 20);
    // The count limit and the table's range come before the loop below, because record_valid reads
    // each record without checking its place. At the limit the table takes 4096 * 12 = 49152
    // bytes.
    if (!inside(code_offset, code_size, size) || symbol_count > shader_object_max_symbols ||
        !inside(symbol_offset, uint64_t(symbol_count) * shader_symbol_record_size, size))
        return false;
    for (uint32_t i = 0; i < symbol_count; ++i)
        if (!record_valid(bytes, size, symbol_offset + size_t(i) * shader_symbol_record_size))
            return false;
    view.data_ = bytes;
    view.code_offset_ = code_offset;
    view.code_size_ = code_size;
    view.symbol_offset_ = symbol_offset;
    view.symbol_count_ = symbol_count;
    return true;
}

uint32_t uniform_register_count(uint8_t type)
{
    if (type >= 1 && type <= 12)
        return 1;
    // Types 13 to 21 cycle through 2, 3 and 4 registers: 13 gives 2, 15 gives 4, and 16 gives 2
    // again.
    if (type >= 13 && type <= 21)
        return 2 + uint32_t(type - 13) % 3;
    return 0;
}

vertex_semantic_t vertex_semantic_of(uint8_t code)
{
    switch (code) {
    case 1: return {vertex_usage_position, 1};
    case 2: return {vertex_usage_normal, 0};
    case 3: return {vertex_usage_normal, 1};
    case 5: return {vertex_usage_color, 0};
    case 6: return {vertex_usage_color, 1};
    // Codes 7 to 14 become texture coordinates 0 to 7. The rest, 0 and 4 included, fall back to
    // position 0, unlike code 1, which is position 1.
    default:
        if (code >= 7 && code <= 14)
            return {vertex_usage_texcoord, uint8_t(code - 7)};
        return {vertex_usage_position, 0};
    }
}

bool symbol_name_matches(const char* record_name, const char* element_name)
{
    const size_t record_length = std::strlen(record_name);
    const size_t element_length = std::strlen(element_name);
    // The length test guards the subtraction, which would wrap for a longer element name. An empty
    // element name matches every record.
    return record_length >= element_length &&
           std::memcmp(record_name + record_length - element_length, element_name, element_length) == 0;
}

std::vector<uint8_t> write_shader_object(const std::string& code, const std::vector<shader_symbol_spec_t>& symbols,
                                         uint32_t version)
{
    const size_t code_offset = shader_object_header_size;
    const size_t table = code_offset + code.size();
    // Ten code bytes and two symbols with 1 and 2 values, named "a" and "bc", put the table at 34,
    // the values at 58, the names at 61 and the end at 66.
    size_t values_at = table + symbols.size() * shader_symbol_record_size;
    size_t names_at = values_at;
    for (const shader_symbol_spec_t& s : symbols)
        names_at += s.values.size();
    size_t end = names_at;
    for (const shader_symbol_spec_t& s : symbols)
        end += s.name.size() + 1;

    std::vector<uint8_t> out(end, 0);
    std::memcpy(out.data(), "SHDO", 4);
    put_u32(out, 4, version);
    put_u32(out, 8, uint32_t(code_offset));
    put_u32(out, 12, uint32_t(table));
    put_u32(out, 16, uint32_t(code.size()));
    put_u32(out, 20, uint32_t(symbols.size()));
    std::memcpy(out.data() + code_offset, code.data(), code.size());
    for (size_t i = 0; i < symbols.size(); ++i) {
        const shader_symbol_spec_t& s = symbols[i];
        const size_t record = table + i * shader_symbol_record_size;
        out[record] = s.kind;
        out[record + 1] = s.uniform_type;
        out[record + 3] = s.count_override >= 0 ? uint8_t(s.count_override) : uint8_t(s.values.size());
        put_u32(out, record + 4, uint32_t(values_at - record));
        put_u32(out, record + 8, uint32_t(names_at - record));
        if (!s.values.empty())
            std::memcpy(out.data() + values_at, s.values.data(), s.values.size());
        std::memcpy(out.data() + names_at, s.name.c_str(), s.name.size() + 1);
        values_at += s.values.size();
        names_at += s.name.size() + 1;
    }
    return out;
}

std::string d3d9_minimal_tokens(bool vertex, uint32_t major, uint32_t minor)
{
    // Vertex 2.0 gives 0xFFFE0200, written as the bytes 00 02 FE FF, followed by FF FF 00 00 for
    // the end token.
    const uint32_t tokens[2] = {(vertex ? 0xFFFE0000u : 0xFFFF0000u) | (major & 0xFF) << 8 | (minor & 0xFF),
                                0x0000FFFFu};
    std::string out;
    for (uint32_t token : tokens)
        for (int byte = 0; byte < 4; ++byte)
            out += char(token >> (8 * byte) & 0xFF);
    return out;
}

}  // namespace zarel
