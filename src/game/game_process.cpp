#include "game/game_process.h"

#include <cstdio>
#include <string>

#include "game/loading_screen.h"
#include "game/management/map_path.h"
#include "gamesup/management/core_resource_server.h"
#include "input/input_bindings.h"
#include "platform/native_window.h"
#include "render/debug_lines.h"
#include "render/dynamic_texture.h"
#include "render/effect_manager.h"
#include "render/render_context.h"
#include "sound/sound_system.h"
#include "system/cvar.h"
#include "system/home_folder.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "ufs/fs.h"
#include "ufs/uberfs_device.h"

namespace zarel {

namespace {
constexpr uint32_t render_width = 800;
constexpr uint32_t render_height = 600;
}  // namespace

core_game_proc_t::core_game_proc_t()
{
    set_name("game");
    register_command_queue(&command_queue_);
    headless_ = !open_windows();
}

core_game_proc_t::~core_game_proc_t()
{
    // The controller goes first: its drive holds sounds, models and bodies.
    active_controller.reset();
    directory_units.clear();
    end_sound();
    unregister_command_queue(&command_queue_);
    if (file_system_ready_) {
        input_bindings_shutdown();
        save_cvars_to_file("/home/config.cfg", 0);
        unmount_game_file_system();
    }
    effect_manager_release();
    release_render_device(video_);
    destroy_all_windows();
    main_window_ = nullptr;
}

// The device named by "r_device", windowed at 800 x 600.
video_settings_t core_game_proc_t::default_video_settings()
{
    video_settings_t settings;
    if (cvar_t* device = find_cvar("r_device"))
        std::snprintf(settings.device_name, sizeof(settings.device_name), "%s", cvar_value_string(device));
    settings.fullscreen = 0;
    settings.width = render_width;
    settings.height = render_height;
    settings.bits_per_pixel = 32;
    settings.refresh_rate = 0;
    return settings;
}

// The front end chooses the device and opens the render window. With no
// driver registered there is nothing to choose: the game still gives the
// player a render window of the same size to see and close.
bool core_game_proc_t::set_video_mode(const video_settings_t& settings, bool window_kind)
{
    video_ = settings;
    video_.window_kind = window_kind ? 1 : 0;
    bool shown = false;
    if (device_table_count() != 0) {
        shown = select_render_device(video_);
        // Effects take the technique of the chosen device's path.
        if (shown)
            effect_manager_rebuild();
    }
    if (!shown && !render_window()) {
        oswindow_type_t kind = window_kind ? OSWINDOW_RENDER : OSWINDOW_RENDER_ALT;
        shown = create_window_of_kind(nullptr, kind, video_.width, video_.height, false) != nullptr;
    }
    const bool made = create_main_window();
    hide_main_window();
    return made && shown;
}

// The application window, then the render window and the main window.
bool core_game_proc_t::open_windows()
{
    if (!platform_display_available()) {
        log_info("[win] No display found, running without a window.");
        return false;
    }
    if (!create_application_window(nullptr, game_title) || !set_video_mode(default_video_settings(), true)) {
        log_warning("[win] The display could not open a window, running without one.");
        effect_manager_release();
        release_render_device(video_);
        destroy_all_windows();
        main_window_ = nullptr;
        return false;
    }
    show_os_window(nullptr);
    activate_render_window();
    return true;
}

// The frame, then the queued commands: a command that replaces the
// controller does so between two frames.
void core_game_proc_t::tick()
{
    update_frame_statistics();
    sound_update();
    // Videos keep their own clock, which runs on while nothing is drawn.
    dynamic_textures_update(float(frame_time));
    if (!controller_frame())
        draw_frame();
    run_command_queue();
    // There is nothing to play yet: without a window nobody could end the
    // program, so it ends once the first frame has run.
    if (headless_)
        signal_all_processes();
}

void core_game_proc_t::system()
{
    if (state == PROCESS_QUIT_REQUESTED) {
        active_controller.reset();
        directory_units.clear();
        end_sound();
    }
}

void core_game_proc_t::end_sound()
{
    if (sound_ended_)
        return;
    sound_ended_ = true;
    sound_release_all_channels();
    sound_shutdown_devices();
}

// The game's frame as far as there is anything to show: no controller is
// live yet, so the whole window is cleared to black, the debug lines
// collected during the frame are drawn over it, and the frame is presented.
bool core_game_proc_t::drawing_ready() const
{
    return current_render_context() && video_.mode_set && drawing_allowed_;
}

void core_game_proc_t::set_whole_window_view(r_context_t& context)
{
    r_view_t whole_window;
    whole_window.right = float(context.screen.right);
    whole_window.top = float(context.screen.top);
    context.set_view(whole_window);
}

void core_game_proc_t::draw_frame()
{
    if (!drawing_ready())
        return;
    r_context_t* context = current_render_context();
    context->begin_scene();
    set_whole_window_view(*context);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context->set_clear_color(black);
    context->clear(true, true, true);
    context->clear(false, true, true);
    lines_draw();
    context->end_scene();
    run_capture_requests();
    context->present();
}

void core_game_proc_t::set_current_map(const char* name)
{
    if (!name || !*name)
        current_map_path.clear();
    else
        current_map_path = game_map_path(name);
}

void core_game_proc_t::show_loading_screen(uint32_t steps)
{
    loading_steps_done = 0;
    if (steps == 0) {
        game_loading_screen_hide();
        return;
    }
    loading_steps_total = steps;
    game_loading_screen_show();
}

void core_game_proc_t::loading_step()
{
    ++loading_steps_done;
    game_loading_step(loading_steps_done, loading_steps_total);
}

void core_game_proc_t::preload_directory_units()
{
    if (directory_units.count() != 0)
        return;
    fs_device_t* root = fs_root_device();
    for (const char* folder : {"/unit/hookup", "/unit/post_hookup", "/unit/tree"})
        if (root && root->list(folder, true))
            load_unit_directory(directory_units, &unit_t::descriptor, folder);
}

void core_game_proc_t::setup()
{
    setup_ufs();
    run_command_file("/autoexec.cfg");
}

void core_game_proc_t::setup_ufs()
{
    bool mounted = setup_game_file_system(game_title);
    if (std::unique_ptr<fs_device_t> embedded = mount_embedded_archive())
        extra_devices_.push_back(std::move(embedded));
    if (!mounted)
        ZL_FATAL("The game filesystem failed to initialize, aborting now...");
    if (!mount_game_home())
        ZL_FATAL("Failed to mount application home directory!");
    file_system_ready_ = true;
    fs_root_device()->make_directory("/home/mod");
    std::string mods = std::string(home_path()) + "/mod";
    int packages = mount_extra_packages(mods.c_str(), extra_devices_);
    if (packages != -1 && packages != 0)
        extra_packages_in_use_ = 1;
}

void core_game_proc_t::unmount_game_file_system()
{
    uberfs_device_t* root = fs_uberfs_device();
    for (std::unique_ptr<fs_device_t>& device : extra_devices_)
        if (root)
            root->unmount(device.get());
    extra_devices_.clear();
    for (uint32_t i = 0; i < device_slots_.size(); ++i)
        release_fs_device_slot(device_slots_, i);
}

}  // namespace zarel
