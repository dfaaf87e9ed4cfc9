// Scrambles text files into the form the engine reads back as plain text, and
// unscrambles them for inspection. The data build scrambles whole folders
// before packing them; the same input always gives the same bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "ufs/cipher_stream.h"

namespace {

// Stands in when --parameter is absent. Only scrambling takes a parameter; cipher_unscramble is
// called with the data alone.
constexpr uint8_t default_parameter = 0x5A;

bool read_file(const std::filesystem::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vkp_cipher: cannot read %s\n", path.c_str());
        return false;
    }
    // Replaces whatever out held; an empty file gives an empty string and still counts as read.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_file(const std::filesystem::path& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
    // Closing flushes what is still buffered, so the check below also catches a write that fails
    // only at the end, as on a full disk.
    out.close();
    if (!out) {
        std::fprintf(stderr, "vkp_cipher: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The destination is made afresh, so a file removed from the source does not
// linger in the packed data.
bool scramble_tree(const std::filesystem::path& source, const std::filesystem::path& destination, uint8_t parameter)
{
    std::error_code error;
    if (!std::filesystem::is_directory(source, error)) {
        std::fprintf(stderr, "vkp_cipher: %s is not a folder\n", source.c_str());
        return false;
    }
    // Emptying a folder that holds the source would destroy the data itself,
    // and output inside the source would be scrambled again.
    auto normal = [&error](const std::filesystem::path& path) {
        std::filesystem::path out = std::filesystem::weakly_canonical(path, error);
        return out.has_filename() ? out : out.parent_path();
    };
    const std::filesystem::path from = normal(source);
    const std::filesystem::path to = normal(destination);
    // Compares whole components, not characters: /w/data holds /w/data/out but not /w/data2. Equal
    // paths hold each other, and an empty path, which normal gives on failure, holds everything
    // and so is refused.
    auto within = [](const std::filesystem::path& outer, const std::filesystem::path& inner) {
        return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
    };
    if (error || within(to, from) || within(from, to)) {
        std::fprintf(stderr, "vkp_cipher: %s must lie outside %s\n", destination.c_str(), source.c_str());
        return false;
    }
    // Must come after the checks above, since it deletes the whole destination.
    std::filesystem::remove_all(destination, error);
    std::filesystem::create_directories(destination, error);
    // A folder is visited before its contents, so its target exists by the time its files are
    // written. A failed step ends the loop and is reported after it.
    for (auto it = std::filesystem::recursive_directory_iterator(source, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::filesystem::path target = destination / std::filesystem::relative(it->path(), source);
        if (it->is_directory()) {
            std::filesystem::create_directories(target, error);
            continue;
        }
        // The first file that fails stops the run, leaving the destination partly filled.
        std::string plain;
        if (!read_file(it->path(), plain) || !write_file(target, zarel::cipher_scramble(plain, parameter)))
            return false;
    }
    if (error) {
        std::fprintf(stderr, "vkp_cipher: cannot list %s: %s\n", source.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: vkp_cipher [--parameter N] scramble <in> <out>\n"
                 "       vkp_cipher unscramble <in> <out>\n"
                 "       vkp_cipher [--parameter N] scramble-tree <folder> <out-folder>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    uint8_t parameter = default_parameter;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--parameter") == 0) {
        char* end = nullptr;
        // Base 0 takes decimal, hex and octal alike: 90, 0x5A and 0132 are the same value.
        unsigned long value = std::strtoul(argv[2], &end, 0);
        // An empty argument also leaves end at the terminator, so it needs its own test. Values
        // over 255 would be cut to eight bits by the cast.
        if (!*argv[2] || *end || value > 255)
            return usage();
        parameter = uint8_t(value);
        first = 3;
    }
    // Exactly the command and two paths must remain, whether or not the option came first.
    if (argc - first != 3)
        return usage();
    const char* command = argv[first];
    const char* from = argv[first + 1];
    const char* to = argv[first + 2];
    if (std::strcmp(command, "scramble-tree") == 0)
        return scramble_tree(from, to, parameter) ? 0 : 1;
    bool scramble = std::strcmp(command, "scramble") == 0;
    if (!scramble && std::strcmp(command, "unscramble") != 0)
        return usage();
    // The input is read whole before the output is opened, so both may name the same file.
    std::string data;
    if (!read_file(from, data))
        return 1;
    return write_file(to, scramble ? zarel::cipher_scramble(data, parameter) : zarel::cipher_unscramble(data)) ? 0 : 1;
}
