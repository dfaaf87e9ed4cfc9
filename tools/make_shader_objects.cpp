// Writes a few shader object files into a folder, below "shader/": ARB
// vertex and fragment programs and Direct3D 9 shaders with every kind of
// symbol, from fixed texts so that every run writes the same bytes. They are
// the seeds of the shader object fuzzer; the files use the engine's own
// standard-library-only writer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/shader_object_file.h"

namespace {

using symbol = zarel::shader_symbol_spec_t;

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_shader_objects <folder>\n");
        return 2;
    }
    using namespace zarel;
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "shader";
    const std::vector<symbol> vertex_symbols = {
        symbol(shader_symbol_vertex_input, "in_position", {0}),
        symbol(shader_symbol_vertex_input, "in_normal", {2, 2}),
        symbol(shader_symbol_vertex_input, "in_texcoord0", {7, 8}),
        symbol(shader_symbol_uniform, "transform.mvp_matrix", {0}, 15),
        symbol(shader_symbol_uniform, "light.direction", {4}, 3),
        symbol(shader_symbol_uniform, "fog.params", {5}, 13),
    };
    const std::vector<symbol> fragment_symbols = {
        symbol(shader_symbol_sampler, "texture_base", {0}),
        symbol(shader_symbol_sampler, "texture_detail", {1, 2}),
        symbol(shader_symbol_uniform, "material.diffuse", {0}, 4),
        symbol(shader_symbol_uniform, "material.matrix", {1}, 18),
    };
    const std::vector<symbol> no_symbols;
    const char* vertex_program = "!!ARBvp1.0\nATTRIB p = vertex.position;\nMOV result.position, p;\nEND\n";
    const char* fragment_program = "!!ARBfp1.0\nTEMP c;\nTEX c, fragment.texcoord[0], texture[0], 2D;\n"
                                   "MOV result.color, c;\nEND\n";
    // Direct3D 9 token streams: a version token and the end token.
    const std::string vertex_tokens("\x00\x03\xFE\xFF\xFF\xFF\x00\x00", 8);
    const std::string pixel_tokens("\x00\x03\xFF\xFF\xFF\xFF\x00\x00", 8);
    const struct {
        const char* name;
        std::string code;
        const std::vector<symbol>& symbols;
    } files[] = {
        {"sample.arb2.vso", vertex_program, vertex_symbols},
        {"sample.arb2.fso", fragment_program, fragment_symbols},
        {"sample.sm3x.vso", vertex_tokens, vertex_symbols},
        {"sample.sm3x.fso", pixel_tokens, fragment_symbols},
        {"empty.arb3.vso", "", no_symbols},
    };
    for (const auto& file : files) {
        if (!write_file(folder / file.name, write_shader_object(file.code, file.symbols))) {
            std::fprintf(stderr, "make_shader_objects: cannot write %s\n", (folder / file.name).c_str());
            return 1;
        }
    }
    return 0;
}
