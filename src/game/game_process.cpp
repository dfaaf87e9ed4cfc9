#include "game/game_process.h"

#include <string>

#include "platform/native_window.h"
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
    unregister_command_queue(&command_queue_);
    if (file_system_ready_) {
        save_cvars_to_file("/home/config.cfg", 0);
        unmount_game_file_system();
    }
    destroy_all_windows();
    main_window_ = nullptr;
}

// The application window, the main window and, until the render front end
// makes one, a render window of our own that the player sees and closes.
bool core_game_proc_t::open_windows()
{
    if (!platform_display_available()) {
        log_info("[win] No display found, running without a window.");
        return false;
    }
    if (!create_application_window(nullptr, game_title) || !create_main_window() ||
        !create_window_of_kind(nullptr, OSWINDOW_RENDER, render_width, render_height, false)) {
        log_warning("[win] The display could not open a window, running without one.");
        destroy_all_windows();
        main_window_ = nullptr;
        return false;
    }
    show_os_window(nullptr);
    activate_render_window();
    return true;
}

void core_game_proc_t::tick()
{
    run_command_queue();
    update_frame_statistics();
    // There is nothing to play yet: without a window nobody could end the
    // program, so it ends once the first frame has run.
    if (headless_)
        signal_all_processes();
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
