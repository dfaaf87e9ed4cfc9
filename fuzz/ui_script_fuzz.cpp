// Loads arbitrary bytes as a UI script, with the UI's classes and the support
// library's registered, the look templates loaded and a window manager
// running, then shows the window and gives it a few updates (a faded text
// runs its fade) and one draw into a pipeline that counts what it is
// handed. The script is written into a temporary folder mounted as the root,
// where the loader opens it as the game opens its scripts; the same bytes
// are read as the UI definitions "/def/ui.kul". Work per input is capped by
// its size; the loader bounds the tree's depth. After every input the window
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
#include "system/frame_clock.h"
#include "system/process.h"
#include "render/render_pipeline.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ui/template_manager.h"
#include "ui/ui_def.h"
#include "ui/ui_type_registration.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_naming.h"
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
        register_support_types(1);
        frame_clock_init();
        input_init();
        ui::ui_set_reference_size(1024, 768);
        ui::ui_set_screen_size(1280, 720);
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_);
        fs_set_root_device(root_.get());
        put_templates();
        owner_ptr_ret_t<ui::template_manager_u> made = create_default_unit<ui::template_manager_u>();
        templates_.adopt(made);
        if (!register_unit_name(false, ui::template_manager_name, templates_->name_node))
            std::abort();
        templates_->load_ui_templates();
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
        templates_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
        run_deferred_unit_destruction();
        // The clock's "init" process lives in the process list.
        reset_process_list();
        frame_clock_release();
        register_support_types(2);
        register_ui_unit_types(2);
        release_default_unit_system();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void write(const uint8_t* data, size_t size) const
    {
        for (const char* name : {"/input.kul", "/def/ui.kul"})
            std::ofstream(folder_ + name, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    ui::window_manager_t& manager() const { return *manager_; }

private:
    // One template of each kind, named as the shipped ones, so that scripts
    // linking "look.*.std" get a template and others a missing link.
    void put_templates() const
    {
        std::filesystem::create_directories(folder_ + "/ui/template");
        std::filesystem::create_directories(folder_ + "/def");
        const struct {
            const char* file;
            const char* text;
        } files[] = {
            {"text", "ui::text_template : look.text.std {\n height: 24\n text: \"<b>%1 %0</b>\"\n}\n"},
            {"button", "ui::button_template : look.button.std {\n width: 136\n height: 32\n n_zml: \"%0\"\n"
                       " s_zml: \"s%0\"\n s2_zml: \"c%0\"\n p_zml: \"p%0\"\n d_zml: \"d%0\"\n}\n"},
            {"frame", "ui::frame_template : look.frame.std {\n width: 200\n corner: \"/c.mat\"\n"
                      " text_zml: \"%0|%1\"\n}\n"},
            {"slider", "ui::slider_template : look.slider.std {\n n_zml_horiz: \"<img width=16>\"\n"
                       " n_zml_vert: \"<img height=16>\"\n margin_vert: 4\n n_background_horiz: \"%0\"\n}\n"},
            {"inputline", "ui::inputline_template : look.input.std {\n height: 20\n style: \"<b>%s\"\n"
                          " limit: nil\n keep_input: false\n}\n"},
        };
        for (const auto& f : files)
            std::ofstream(folder_ + "/ui/template/" + f.file + ".kul", std::ios::binary | std::ios::trunc)
                << "KulNunit\n{\n" << f.text << "}\n";
    }

    std::string folder_;
    owner_ptr_t<ui::template_manager_u> templates_;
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
            for (int frame = 0; frame < 4; ++frame) {
                frame_clock_advance(0.1);
                window->update();
            }
            counting_pipeline_t pipeline;
            window->geometry_pass(&pipeline);
            ui::hide_window(window.get());
        }
    }
    run_deferred_unit_destruction();
    const ui_reference_size_t reference = read_ui_reference_size("/def/ui.kul");
    if (reference.width == 0 || reference.height == 0 || reference.width > ui_def_u::largest_side ||
        reference.height > ui_def_u::largest_side) {
        std::fprintf(stderr, "a reference size of %ux%u was taken\n", reference.width, reference.height);
        std::abort();
    }
    run_deferred_unit_destruction();
    if (!world.manager().visible_windows().empty() || !world.manager().hidden_windows().empty()) {
        std::fprintf(stderr, "the manager still lists a destroyed window\n");
        std::abort();
    }
    return 0;
}
