// Writes a generator's output in one go, for the tools that build a whole
// file in memory first. Standard library only, like every header the tools
// share.
#pragma once

#include <cstdio>
#include <vector>

// False, with a line on stderr that names the tool, when the file cannot be
// made or written whole.
inline bool write_bytes_file(const char* tool, const char* path, const std::vector<unsigned char>& bytes)
{
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "%s: could not write %s\n", tool, path);
        return false;
    }
    return true;
}
