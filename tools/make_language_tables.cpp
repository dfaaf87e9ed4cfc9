// Writes the language tables: every "<language>.txt" of the source folder
// becomes "<out>/script/<language>/local.def" in the form the localiser
// reads (ui/language_table.h). The same sources always give the same bytes.
//
//   make_language_tables <source folder> <out folder>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/language_table.h"
#include "write_bytes_file.h"

namespace {

// Replaces whatever out held with the file's whole content; a file that cannot be opened is
// reported here, so the caller only has to stop.
bool read_text(const std::filesystem::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_language_tables: cannot read %s\n", path.c_str());
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_language_tables <source folder> <out folder>\n");
        return 2;
    }
    std::error_code failed;
    std::vector<std::filesystem::path> sources;
    // Given the error code, a folder that cannot be opened yields an empty loop instead of an
    // exception. Subfolders are not entered, and the extension must match exactly: "a.TXT" is
    // skipped.
    for (const auto& entry : std::filesystem::directory_iterator(argv[1], failed))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            sources.push_back(entry.path());
    if (failed || sources.empty()) {
        std::fprintf(stderr, "make_language_tables: no language sources in %s\n", argv[1]);
        return 1;
    }
    // Directory order is unspecified; sorting fixes which source is handled first, and so which
    // bad one is reported.
    std::sort(sources.begin(), sources.end());
    for (const std::filesystem::path& source : sources) {
        std::string text;
        std::vector<zarel::language_entry_t> entries;
        std::string error;
        // The first failure ends the run, leaving tables already written for earlier sources in
        // place.
        if (!read_text(source, text))
            return 1;
        if (!zarel::parse_language_source(text, entries, error)) {
            std::fprintf(stderr, "make_language_tables: %s: %s\n", source.c_str(), error.c_str());
            return 1;
        }
        // With out folder "base", "src/english.txt" goes to "base/script/english/local.def".
        const std::filesystem::path folder = std::filesystem::path(argv[2]) / "script" / source.stem();
        // A folder that already exists is no error, so the tool can run again over its own output.
        std::filesystem::create_directories(folder, failed);
        const std::string table = zarel::encode_language_table(entries);
        if (failed || !write_bytes_file("make_language_tables", (folder / "local.def").c_str(),
                                        std::vector<unsigned char>(table.begin(), table.end())))
            return 1;
    }
    return 0;
}
