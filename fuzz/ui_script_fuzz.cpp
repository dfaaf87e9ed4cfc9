// Loads arbitrary bytes as a UI script, with the UI's classes registered and
// a window manager running, then shows the window and gives it one update
// and one draw into a pipeline that counts what it is handed. The script is
// written into a temporary folder mounted as the root, where the loader
// opens it as the game opens its scripts. Work per input is capped by its
// size; the loader bounds the tree's depth. After every input the window
// is gone, the manager's lists are empty and no deferred unit is left.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "input/input_manager.h"
#include "render/render_pipeline.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ui/look_templates.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace {

using namespace zarel;

// Counts the prototypes a draw hands over, keeping none of them.
struct counting_pipeline_t : render_pipeline_t {
    void add(r_proto_t*) override { ++added; }
    void flush() override {}
    void draw() override {}
    uint64_t added = 0;
};

class fuzz_world_t {
public:
    fuzz_world_t()
    {
        char pattern[] = "/tmp/trovik_ui_script_fuzz.XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder_ = pattern;
        if (!acquire_default_unit_system())
            std::abort();
        register_ui_unit_types(1);
        ui::register_template_unit_types(1);
        input_init();
        ui::ui_set_reference_size(1024, 768);
        ui::ui_set_screen_size(1280, 720);
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_);
        fs_set_root_device(root_.get());
        manager_ = std::make_unique<ui::window_manager_t>();
        // A script whose portal embeds the input, for inputs that embed it
        // (two scripts naming each other), and a file that is no video.
        std::ofstream(folder_ + "/other.kul")
            << "KulNunit {\nui::window : .w {\n my_children[]: .p\n}\n"
               "ui::portal : .p {\n child_path: \"/input.kul\"\n}\n}\n";
        std::ofstream(folder_ + "/broken.ogv", std::ios::binary) << "OggS-not-a-video";
    }
    ~fuzz_world_t()
    {
        manager_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
        run_deferred_unit_destruction();
        ui::register_template_unit_types(2);
        register_ui_unit_types(2);
        release_default_unit_system();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void write(const uint8_t* data, size_t size) const
    {
        std::ofstream(folder_ + "/input.kul", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    ui::window_manager_t& manager() const { return *manager_; }

private:
    std::string folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<ui::window_manager_t> manager_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    static fuzz::quiet_handler_t quiet;
    static fuzz_world_t world;
    // Reading, checking and initialising grow with the text.
    if (size > (64u << 10))
        return 0;
    world.write(data, size);
    {
        owner_ptr_t<ui::window_u> window(load_ui_script("fuzz", "fuzz", 0, "/input.kul"));
        if (window) {
            ui::show_window(window.get(), ui::UI_SHOW_CENTRED);
            window->update();
            counting_pipeline_t pipeline;
            window->geometry_pass(&pipeline);
            ui::hide_window(window.get());
        }
    }
    run_deferred_unit_destruction();
    if (!world.manager().visible_windows().empty() || !world.manager().hidden_windows().empty()) {
        std::fprintf(stderr, "the manager still lists a destroyed window\n");
        std::abort();
    }
    return 0;
}
