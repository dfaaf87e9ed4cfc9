// Shader object files: the header check, the bounds of every offset a
// reader follows, the symbol lookups and the tables both back ends read.
#include "render/shader_object_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zarel {
namespace {

using bytes_t = std::vector<uint8_t>;

// Writes the word lowest byte first, so 0x4F444853 lands as 53 48 44 4F, the text "SHDO". Nothing
// checks the range: the file must hold four bytes from the given offset on.
void put_u32(bytes_t& file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + size_t(i)] = uint8_t(value >> (8 * i));
}

using symbol = shader_symbol_spec_t;

// A vertex shader's worth of symbols: two inputs, a uniform, a sampler.
bytes_t sample_file()
{
    // The order matters to the tests below, which address symbols by position: 1 is in_texcoord0
    // with two values, 2 the uniform of type 15, 3 the sampler, whose record the bounds test
    // patches.
    return write_shader_object("!!ARBvp1.0\nEND\n",
                               {symbol(shader_symbol_vertex_input, "in_position", {0}),
                                symbol(shader_symbol_vertex_input, "in_texcoord0", {7, 3}),
                                symbol(shader_symbol_uniform, "transform.mv_matrix", {4}, 15),
                                symbol(shader_symbol_sampler, "diffuse", {0, 2})});
}

TEST(shader_object_file, written_files_read_back_field_by_field)
{
    const bytes_t file = sample_file();
    shader_object_view_t view;
    ASSERT_TRUE(shader_object_parse(file.data(), file.size(), view));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.code()), view.code_size()), "!!ARBvp1.0\nEND\n");
    // Fatal on a mismatch, because the lines below index symbols up to 3 and must not run past a
    // shorter table.
    ASSERT_EQ(view.symbol_count(), 4u);
    const shader_symbol_t texcoord = view.symbol(1);
    EXPECT_EQ(texcoord.kind, shader_symbol_vertex_input);
    EXPECT_STREQ(texcoord.name, "in_texcoord0");
    ASSERT_EQ(texcoord.value_count(), 2u);
    EXPECT_EQ(texcoord.values[0], 7);
    EXPECT_EQ(texcoord.values[1], 3);
    const shader_symbol_t uniform = view.symbol(2);
    EXPECT_EQ(uniform.uniform_type, 15);
    EXPECT_EQ(uniform.values[0], 4);
    EXPECT_STREQ(view.symbol(3).name, "diffuse");
}

TEST(shader_object_file, headers_of_another_signature_or_version_are_refused)
{
    struct case_t {
        const char* name;
        size_t at;
        uint32_t value;
        // Expected of the signature check and of the full parse alike; it is false for a wrong
        // version too, as the signature check also covers the word at offset 4.
        bool signature_valid;
    };
    const case_t cases[] = {
        {"good", 0, 0x4F444853, true},  // "SHDO" again
        {"wrong signature", 0, 0x4F444858, false},
        {"version 1", 4, 1, false},
        {"version 3", 4, 3, false},
    };
    for (const case_t& c : cases) {
        // A fresh file for each case, so that one case's patch can't make the next one fail.
        bytes_t file = sample_file();
        put_u32(file, c.at, c.value);
        shader_object_view_t view;
        EXPECT_EQ(shader_object_signature_valid(file.data(), file.size()), c.signature_valid) << c.name;
        EXPECT_EQ(shader_object_parse(file.data(), file.size(), view), c.signature_valid) << c.name;
    }
    shader_object_view_t view;
    // The right signature alone is not enough: four bytes are shorter than the header.
    EXPECT_FALSE(shader_object_parse("SHDO", 4, view));
    EXPECT_FALSE(shader_object_parse(nullptr, 0, view));
}

// Every offset and count a reader follows is checked against the size;
// a symbol whose count byte is 255 has no usable count and is skipped.
TEST(shader_object_file, offsets_and_counts_must_stay_inside_the_file)
{
    // Holds only while the writer puts the symbol table straight behind the code and this string
    // equals the one in sample_file(), 15 bytes long.
    const size_t table = shader_object_header_size + std::strlen("!!ARBvp1.0\nEND\n");
    const size_t second = table + shader_symbol_record_size;
    const size_t sampler = table + 3 * shader_symbol_record_size;
    struct case_t {
        const char* name;
        size_t at;
        uint32_t value;
        bool byte;  // write one byte instead of a word
    };
    // The large offsets also guard against 32-bit sums: a table at 0xFFFFFFF0 with 48 bytes of
    // records would wrap to 0x20 and seem to lie inside the file. The sampler's count is 200
    // rather than 255, since 255 is the reserved count and would be skipped instead of refused.
    const case_t cases[] = {
        {"code beyond the end", 16, 0x7FFFFFF0u, false},
        {"code offset wrapping", 8, 0xFFFFFFF0u, false},
        {"symbol table beyond the end", 12, 0xFFFFFFF0u, false},
        {"more records than the file holds", 20, 1000, false},
        {"more records than any shader has", 20, shader_object_max_symbols + 1, false},
        {"name beyond the end", second + 8, 0x10000, false},
        {"value beyond the end", second + 4, 0x10000, false},
        {"sampler units beyond the end", sampler + 3, 200, true},
    };
    for (const case_t& c : cases) {
        bytes_t file = sample_file();
        // A whole word written at offset 3 of the record would spill into the value offset at 4,
        // and the case would no longer test the count alone.
        if (c.byte)
            file[c.at] = uint8_t(c.value);
        else
            put_u32(file, c.at, c.value);
        shader_object_view_t view;
        EXPECT_FALSE(shader_object_parse(file.data(), file.size(), view)) << c.name;
    }

    // A name whose terminator lies past the end is no name.
    bytes_t unterminated = sample_file();
    // The file's last byte is the terminator of a name, so overwriting it lets that name run to
    // the very end.
    unterminated.back() = 'x';
    shader_object_view_t view;
    EXPECT_FALSE(shader_object_parse(unterminated.data(), unterminated.size(), view));
    // This name is terminated and inside the file; its 300 characters alone get it refused.
    std::vector<shader_symbol_spec_t> long_name = {symbol(shader_symbol_uniform, std::string(300, 'n'), {0}, 1)};
    bytes_t too_long = write_shader_object("", long_name);
    EXPECT_FALSE(shader_object_parse(too_long.data(), too_long.size(), view));

    shader_symbol_spec_t reserved = symbol(shader_symbol_sampler, "reserved", {});
    // The override puts the reserved count into the record, whatever the length of the value list.
    // The parse still succeeds, and the symbol reads as having no values.
    reserved.count_override = shader_symbol_count_reserved;
    bytes_t skipped = write_shader_object("", {reserved});
    ASSERT_TRUE(shader_object_parse(skipped.data(), skipped.size(), view));
    EXPECT_EQ(view.symbol(0).value_count(), 0u);
}

TEST(shader_object_file, vertex_inputs_match_elements_by_name_suffix)
{
    struct case_t {
        const char* input;
        const char* element;
        bool matches;
    };
    // The input's name must end in the element's name, not the reverse: "tex0" is too short to end
    // in "texcoord0". An empty element name is a suffix of every input.
    const case_t cases[] = {
        {"in_texcoord0", "texcoord0", true},
        {"texcoord0", "texcoord0", true},
        {"tex0", "texcoord0", false},
        {"in_texcoord0", "texcoord1", false},
        {"in_texcoord0", "", true},
    };
    for (const case_t& c : cases) {
        // The uniform comes first, so a correct match is index 1; a search that ignored the kind
        // would answer 0.
        const bytes_t file = write_shader_object("", {symbol(shader_symbol_uniform, c.element, {0}, 1),
                                                      symbol(shader_symbol_vertex_input, c.input, {9})});
        shader_object_view_t view;
        ASSERT_TRUE(shader_object_parse(file.data(), file.size(), view));
        // The uniform of the same name is passed over: only inputs match.
        EXPECT_EQ(view.find_vertex_input(c.element), c.matches ? 1 : -1) << c.input << " / " << c.element;
    }
}

TEST(shader_object_file, uniform_types_fill_their_registers)
{
    // Indexed by type: 1 to 12 take one register, 13 to 21 run through 2, 3, 4 three times, and
    // type 15, the sample's matrix, takes 4. Types 0 and 22 take none.
    const uint32_t expected[] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 2, 3, 4, 2, 3, 4, 0};
    for (uint32_t type = 0; type < std::size(expected); ++type)
        EXPECT_EQ(uniform_register_count(uint8_t(type)), expected[type]) << type;
    EXPECT_EQ(uniform_register_count(255), 0u);
}

TEST(shader_object_file, semantic_codes_give_direct3d_usages)
{
    struct case_t {
        uint8_t code;
        vertex_usage_t usage;
        uint8_t index;
    };
    // Texcoord codes start at 7, so 14 gives index 14 - 7 = 7. Code 4, between the normals and the
    // colors, and codes from 15 up fall back to position 0.
    const case_t cases[] = {
        {0, vertex_usage_position, 0}, {1, vertex_usage_position, 1}, {2, vertex_usage_normal, 0},
        {3, vertex_usage_normal, 1},   {4, vertex_usage_position, 0}, {5, vertex_usage_color, 0},
        {6, vertex_usage_color, 1},    {7, vertex_usage_texcoord, 0}, {14, vertex_usage_texcoord, 7},
        {15, vertex_usage_position, 0}, {255, vertex_usage_position, 0},
    };
    for (const case_t& c : cases) {
        const vertex_semantic_t semantic = vertex_semantic_of(c.code);
        // The cast makes a failure print the code as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(semantic.usage, c.usage) << int(c.code);
        EXPECT_EQ(semantic.index, c.index) << int(c.code);
    }
}

}  // namespace
}  // namespace zarel
