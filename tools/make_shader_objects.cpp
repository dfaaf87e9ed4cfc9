// Shader object files from our own sources, with the engine's own
// standard-library-only writer.
//
//   make_shader_objects <folder>
//     writes a few files below <folder>/shader/: ARB vertex and fragment
//     programs and Direct3D 9 shaders with every kind of symbol, from fixed
//     texts so that every run writes the same bytes; the seeds of the shader
//     object fuzzer.
//
//   make_shader_objects programs <source-folder> <out-folder>
//     turns every ARB program of the source folder (<name>.vp, <name>.fp)
//     into the shader object files of the OpenGL paths that run ARB programs
//     of version 1.0 (<name>.arb2.vso and <name>.arb3.vso, or .fso). The
//     program text goes in as it is; its symbols come from comment lines the
//     driver skips:
//
//       #!input <name> <slot>...        a vertex input and its attribute slots
//       #!uniform <name> <type> <reg>   a uniform, its type and first register
//       #!sampler <name> <unit>...      a sampler and its texture units
//
//     Numbers are 0 to 254. A malformed line names its file and line and
//     fails the run. A line "#!include <file>" stands for the text of that
//     file of the source folder (not itself a program, and including no
//     other), so that several programs share one piece of code and its
//     symbols.
//
//   make_shader_objects d3d9 <source-folder> <out-folder>
//     writes, for the same sources and from the same symbol lines, the shader
//     object files of the two Direct3D 9 paths: <name>.sm20.vso and
//     <name>.sm3x.vso (or .fso). There is no shader compiler here: the code is
//     the least token stream a device takes, the version token of shader model
//     2.0 or 3.0 and the end token, while the symbol tables are the program's
//     own (a vertex input's number is its semantic code on this back end: 0
//     position, 5 colour, 7 the first texture coordinate).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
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

int write_fuzz_seeds(const std::filesystem::path& root)
{
    using namespace zarel;
    const std::filesystem::path folder = root / "shader";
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
    // A mod's programs that name the game's own uniforms with wider types
    // than their providers give ("opacity" is one value), up to the last
    // registers, and sampler units past the binding cache.
    const std::vector<symbol> mod_vertex_symbols = {
        symbol(shader_symbol_vertex_input, "in.position", {0}),
        symbol(shader_symbol_uniform, "transform.mvp_matrix", {0}, 15),
        symbol(shader_symbol_uniform, "opacity", {4}, 15),
        symbol(shader_symbol_uniform, "fog_color", {252}, 21),
    };
    const std::vector<symbol> mod_fragment_symbols = {
        symbol(shader_symbol_sampler, "texture", {0, 15, 200}),
        symbol(shader_symbol_uniform, "opacity", {0}, 18),
        symbol(shader_symbol_uniform, "texmatrix_0", {1}, 2),
    };
    const char* mod_vertex_program = "!!ARBvp1.0\nPARAM m[4] = { program.local[0..3] };\nPARAM o = program.local[7];\n"
                                     "DP4 result.position.x, m[0], vertex.position;\n"
                                     "DP4 result.position.y, m[1], vertex.position;\n"
                                     "DP4 result.position.z, m[2], vertex.position;\n"
                                     "DP4 result.position.w, m[3], vertex.position;\n"
                                     "MOV result.color, o;\nEND\n";
    const char* mod_fragment_program = "!!ARBfp1.0\nTEMP c;\nTEX c, fragment.texcoord[0], texture[0], 2D;\n"
                                       "MUL result.color, c, program.local[3];\nEND\n";
    const std::vector<symbol> no_symbols;
    const char* vertex_program = "!!ARBvp1.0\nATTRIB p = vertex.position;\nMOV result.position, p;\nEND\n";
    const char* fragment_program = "!!ARBfp1.0\nTEMP c;\nTEX c, fragment.texcoord[0], texture[0], 2D;\n"
                                   "MOV result.color, c;\nEND\n";
    const std::string vertex_tokens = d3d9_minimal_tokens(true, 3, 0);
    const std::string pixel_tokens = d3d9_minimal_tokens(false, 3, 0);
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
        {"mod.arb3.vso", mod_vertex_program, mod_vertex_symbols},
        {"mod.arb3.fso", mod_fragment_program, mod_fragment_symbols},
    };
    for (const auto& file : files) {
        if (!write_file(folder / file.name, write_shader_object(file.code, file.symbols))) {
            std::fprintf(stderr, "make_shader_objects: cannot write %s\n", (folder / file.name).c_str());
            return 1;
        }
    }
    return 0;
}

bool read_number(std::istringstream& words, uint8_t& out)
{
    int value = -1;
    if (!(words >> value) || value < 0 || value > 254)
        return false;
    out = uint8_t(value);
    return true;
}

// The symbols of a program's "#!" lines; false (reported) for a line that is
// not one of the three forms.
bool read_symbols(const std::string& text, const std::string& file, std::vector<symbol>& out)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.rfind("#!", 0) != 0)
            continue;
        std::istringstream words(line.substr(2));
        std::string kind;
        symbol s;
        words >> kind >> s.name;
        bool good = !s.name.empty();
        if (kind == "input" || kind == "sampler") {
            s.kind = kind == "input" ? zarel::shader_symbol_vertex_input : zarel::shader_symbol_sampler;
            uint8_t value = 0;
            while (good && read_number(words, value))
                s.values.push_back(value);
            good = good && !s.values.empty() && words.eof();
        } else if (kind == "uniform") {
            s.kind = zarel::shader_symbol_uniform;
            uint8_t reg = 0;
            good = good && read_number(words, s.uniform_type) && read_number(words, reg) &&
                   zarel::uniform_register_count(s.uniform_type) != 0;
            s.values = {reg};
            std::string rest;
            good = good && !(words >> rest);
        } else {
            good = false;
        }
        if (!good) {
            std::fprintf(stderr, "make_shader_objects: %s:%d: not a symbol line: %s\n", file.c_str(), number,
                         line.c_str());
            return false;
        }
        out.push_back(std::move(s));
    }
    return true;
}

// The whole file; false when it cannot be opened or read.
bool read_text_file(const std::filesystem::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The program's text with each "#!include" line replaced by the named file
// of the source folder; false (reported) for a name that leaves the folder
// or is no file, a file that cannot be read or one that includes again.
bool expand_includes(const std::filesystem::path& sources, const std::string& text, const std::string& file,
                     std::string& out)
{
    if (text.find("#!include") == std::string::npos) {
        out = text;
        return true;
    }
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.rfind("#!include ", 0) != 0) {
            out += line;
            out += '\n';
            continue;
        }
        const std::string name = line.substr(10);
        std::error_code error;
        std::string piece;
        const bool read = !name.empty() && name.find('/') == std::string::npos &&
                          std::filesystem::is_regular_file(sources / name, error) &&
                          read_text_file(sources / name, piece);
        if (!read || piece.find("#!include") != std::string::npos) {
            std::fprintf(stderr, "make_shader_objects: %s:%d: cannot include: %s\n", file.c_str(), number,
                         line.c_str());
            return false;
        }
        out += piece;
        if (!piece.empty() && piece.back() != '\n')
            out += '\n';
    }
    return true;
}

// The shader object files of one program for the paths that take it.
struct target_path_t {
    const char* name;
    // The code of a vertex or a pixel shader from the program's text.
    std::string (*code)(const std::string& text, bool vertex);
};

std::string program_text(const std::string& text, bool) { return text; }
std::string model_2_tokens(const std::string&, bool vertex) { return zarel::d3d9_minimal_tokens(vertex, 2, 0); }
std::string model_3_tokens(const std::string&, bool vertex) { return zarel::d3d9_minimal_tokens(vertex, 3, 0); }

constexpr target_path_t arb_paths[] = {{"arb2", program_text}, {"arb3", program_text}};
constexpr target_path_t d3d9_paths[] = {{"sm20", model_2_tokens}, {"sm3x", model_3_tokens}};

int write_programs(const std::filesystem::path& sources, const std::filesystem::path& out,
                   std::span<const target_path_t> paths)
{
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(sources, error))
        if (entry.is_regular_file() && (entry.path().extension() == ".vp" || entry.path().extension() == ".fp"))
            files.push_back(entry.path());
    if (error) {
        std::fprintf(stderr, "make_shader_objects: cannot list %s\n", sources.c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& path : files) {
        std::string source;
        std::vector<symbol> symbols;
        if (!read_text_file(path, source))
            return 1;
        std::string text;
        if (!expand_includes(sources, source, path.string(), text) || !read_symbols(text, path.string(), symbols))
            return 1;
        const bool vertex = path.extension() == ".vp";
        for (const target_path_t& gfx_path : paths) {
            const std::vector<uint8_t> bytes = zarel::write_shader_object(gfx_path.code(text, vertex), symbols);
            const std::filesystem::path target =
                out / (path.stem().string() + "." + gfx_path.name + (vertex ? ".vso" : ".fso"));
            if (!write_file(target, bytes)) {
                std::fprintf(stderr, "make_shader_objects: cannot write %s\n", target.c_str());
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2)
        return write_fuzz_seeds(argv[1]);
    if (argc == 4 && std::string(argv[1]) == "programs")
        return write_programs(argv[2], argv[3], arb_paths);
    if (argc == 4 && std::string(argv[1]) == "d3d9")
        return write_programs(argv[2], argv[3], d3d9_paths);
    std::fprintf(stderr, "usage: make_shader_objects <folder>\n"
                         "       make_shader_objects programs <source-folder> <out-folder>\n"
                         "       make_shader_objects d3d9 <source-folder> <out-folder>\n");
    return 2;
}
