// The sample world's archive as the build packs it, two folders above the
// program, for tests that read what the tools wrote.
#pragma once

#include <filesystem>
#include <string>

namespace zarel::test {

inline std::string built_base_archive_path()
{
    return (std::filesystem::path(TROVIK_EXE).parent_path() / "../../base.vkp").lexically_normal().string();
}

}  // namespace zarel::test
