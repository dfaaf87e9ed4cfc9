// Feeds arbitrary bytes to the editor's bug-note jump as "/home/bugs.txt",
// starting from a cursor the first byte chooses (past the lines too), over
// four jumps. After each the cursor must lie within the file's lines (or be
// 0 for a file without any).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "gamesup/management/editor/core_editor.h"
#include "map_fuzz_setup.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace {

using namespace zarel;

struct bug_notes_world_t {
    std::filesystem::path folder;
    std::unique_ptr<native_device_t> device;
    owner_ptr_t<core_editor_u> editor;

    bug_notes_world_t()
    {
        fuzz::map_fuzz_setup_once();
        folder = std::filesystem::temp_directory_path() /
                 ("bug_notes_fuzz." + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder / "home");
        fs_startup();
        device = std::make_unique<native_device_t>(fs_io_system(), folder.string().c_str());
        fs_set_root_device(device.get());
        owner_ptr_ret_t<core_editor_u> made = create_default_unit<core_editor_u>();
        editor.adopt(made);
    }
    ~bug_notes_world_t()
    {
        // A unit dies at the next deferred destruction, not when let go:
        // the process's exit runs none.
        editor.reset();
        run_deferred_unit_destruction();
        fs_set_root_device(nullptr);
        device.reset();
        fs_shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// The lines as the file system's text reader counts them: the non-empty
// runs between CR and LF.
size_t line_count(const uint8_t* data, size_t size)
{
    size_t lines = 0;
    bool in_line = false;
    for (size_t i = 0; i < size; ++i) {
        const bool end = data[i] == '\r' || data[i] == '\n';
        if (!end && !in_line)
            ++lines;
        in_line = !end;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bug_notes_world_t world;
    {
        std::ofstream file(world.folder / "home" / "bugs.txt", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const size_t lines = line_count(data, size);
    world.editor->bug_note_cursor = size ? data[0] % 8 : 0;
    for (int jump = 0; jump < 4; ++jump) {
        world.editor->goto_next_bug_note();
        const uint32_t cursor = world.editor->bug_note_cursor;
        if (cursor != 0 && cursor >= lines) {
            std::fprintf(stderr, "bug_notes: cursor %u past %zu lines\n", cursor, lines);
            std::abort();
        }
    }
    return 0;
}
