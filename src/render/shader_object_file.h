// Shader object files (".vso", ".fso"): one compiled shader for one rendering
// path, with the table of symbols the back end binds (samplers, uniform
// constants, vertex inputs). Both back ends read the same layout, little-endian
// and without gaps:
//
//   0   "SHDO"
//   4   u32 version, 2
//   8   u32 offset of the program code
//   12  u32 offset of the symbol table
//   16  u32 size of the program code
//   20  u32 number of symbol records
//
// A symbol record is 12 bytes: kind, uniform type, a byte nobody reads, the
// count of value bytes, then the u32 offsets of the first value byte and of
// the zero-terminated name, both counted from the start of the record.
//
// No engine service is used here, so that the tools can write the files the
// tests and the fuzzer start from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zarel {

constexpr uint32_t shader_object_version = 2;
constexpr size_t shader_object_header_size = 24;
constexpr size_t shader_symbol_record_size = 12;
// No compiled shader comes near these; they bound what one hostile file can
// make a reader do.
constexpr uint32_t shader_object_max_symbols = 4096;
constexpr uint32_t shader_object_max_name = 255;
// The count byte a record read for its count must not carry: decoded it would
// make the reading loop run far past the record. Readers skip such records.
constexpr uint8_t shader_symbol_count_reserved = 255;

enum shader_symbol_kind_t : uint8_t {
    shader_symbol_sampler = 1,
    shader_symbol_uniform = 2,
    shader_symbol_vertex_input = 3,
};

struct shader_symbol_t {
    uint8_t kind = 0;
    uint8_t uniform_type = 0;
    uint8_t count = 0;
    const uint8_t* values = nullptr;
    const char* name = nullptr;

    // Sampler units or indices, and the OpenGL attribute slots of a vertex
    // input: as many as the count says, none for a reserved count.
    uint32_t value_count() const { return count == shader_symbol_count_reserved ? 0 : count; }
};

// A checked file: every offset, count and name that a reader of either back
// end follows lies inside the bytes.
class shader_object_view_t {
public:
    const uint8_t* code() const { return data_ + code_offset_; }
    uint32_t code_size() const { return code_size_; }
    uint32_t symbol_count() const { return symbol_count_; }
    shader_symbol_t symbol(uint32_t index) const;

    // The first vertex input, in file order, whose name ends with the element
    // name; -1 when none does.
    int32_t find_vertex_input(const char* element_name) const;

private:
    friend bool shader_object_parse(const void* data, size_t size, shader_object_view_t& view);

    const uint8_t* data_ = nullptr;
    uint32_t code_offset_ = 0;
    uint32_t code_size_ = 0;
    uint32_t symbol_offset_ = 0;
    uint32_t symbol_count_ = 0;
};

// The signature and version test of the load step.
bool shader_object_signature_valid(const void* data, size_t size);
// The signature test, then every bound: false for any file a reader could
// not walk inside its bytes.
bool shader_object_parse(const void* data, size_t size, shader_object_view_t& view);

// Four-float constant registers a uniform of the type fills; 0 for a type
// no back end knows.
uint32_t uniform_register_count(uint8_t uniform_type);

// How the Direct3D 9 back end declares a vertex input of a semantic code.
enum vertex_usage_t : uint8_t {
    vertex_usage_position,
    vertex_usage_normal,
    vertex_usage_color,
    vertex_usage_texcoord,
};
struct vertex_semantic_t {
    vertex_usage_t usage;
    uint8_t index;
};
vertex_semantic_t vertex_semantic_of(uint8_t code);

// Whether the record name ends with the element name, byte for byte.
bool symbol_name_matches(const char* record_name, const char* element_name);

// What the writer puts in one record.
struct shader_symbol_spec_t {
    shader_symbol_spec_t() = default;
    shader_symbol_spec_t(uint8_t kind_, std::string name_, std::vector<uint8_t> values_, uint8_t uniform_type_ = 0)
        : kind(kind_), uniform_type(uniform_type_), values(std::move(values_)), name(std::move(name_))
    {
    }

    uint8_t kind = 0;
    uint8_t uniform_type = 0;
    std::vector<uint8_t> values;
    std::string name;
    // Written as the count byte instead of the number of values when set.
    int count_override = -1;
};

// Header, code, records, value bytes, names.
std::vector<uint8_t> write_shader_object(const std::string& code, const std::vector<shader_symbol_spec_t>& symbols,
                                         uint32_t version = shader_object_version);

// The least Direct3D 9 shader token stream a device takes: the version token
// (0xFFFE0000 for vertex, 0xFFFF0000 for pixel shaders, with the major and
// minor version below) and the end token, little-endian.
std::string d3d9_minimal_tokens(bool vertex, uint32_t major, uint32_t minor);

}  // namespace zarel
