/*
 * Ties the game's file system, main window, render device, sound and frame clock to one process
 * object. setup_game_file_system must run before mount_game_home, which uses the home path it
 * stores. The video methods share video_, a copy of the settings taken at the start, so stopping,
 * restoring and switching activity act on that copy and not on the caller's. Frame statistics are
 * gathered only while their console variables are on.
 */
#include "system/common_proc.h"

#include <string>

#include "system/console.h"
#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "system/console_file.h"
#include "platform/crash_handler.h"
#include "sound/sound_device.h"
#include "sound/sound_system.h"
#include "ufs/fs.h"
#include "ufs/uberfs_device.h"

namespace zarel {

namespace {
constinit cvar_t g_fps = make_cvar("g_fps", "0", CVAR_INT, 1, 0);
constinit cvar_t g_texture_usage_stats = make_cvar("g_texture_usage_stats", "0", CVAR_INT, 1, 0);

// 0 while no render context is current or the context does not answer.
uint32_t render_statistic(uint32_t kind)
{
    uint32_t value = 0;
    if (r_context_t* context = current_render_context())
        context->query_attribute(kind, value);
    return value;
}

double megabytes(uint32_t bytes) { return double(bytes) / 1048576.0; }
}  // namespace

// Phases other than 1 and 2 do nothing.
void register_common_cvars(int32_t phase)
{
    if (phase == 1) {
        cvar_register(&g_fps, false);
        cvar_register(&g_texture_usage_stats, false);
    } else if (phase == 2) {
        cvar_unregister(&g_fps);
        cvar_unregister(&g_texture_usage_stats);
    }
}

common_proc_t::common_proc_t() : vprocess(-100) { set_name("[common_proc]"); }

// A device still mounted when it is deleted would leave the root device
// pointing at freed memory: each slot is taken off the root device first.
common_proc_t::~common_proc_t()
{
    for (uint32_t i = 0; i < device_slots_.size(); ++i)
        release_fs_device_slot(device_slots_, i);
}

// Fails without a home path, profile 0 or a root device; the outcome of mounting saved maps is not
// part of the result. Slots filled before a failure stay in device_slots_ for the destructor to
// release.
bool common_proc_t::setup_game_file_system(const char* title)
{
    std::string home;
    if (!get_home_path(home, title)) {
        log_error("[ufs] Failed to determine application directory!");
        return false;
    }
    home_path_.assign_cstr(home.c_str());
    if (!mount_profile(0, device_slots_))
        return false;
    mount_saved_maps(device_slots_);
    uberfs_device_t* root = fs_uberfs_device();
    return root && register_symlinks_file(root);
}

bool common_proc_t::mount_game_home()
{
    if (!mount_home_directory(home_path_.c_str(), device_slots_)) {
        log_error("[ufs] Failed to mount home directory '%s'", home_path_.c_str());
        return false;
    }
    // Reached only with the home mounted; after a failure the crash report path set earlier stays
    // in force.
    std::string report = std::string(home_path_.c_str()) + "/game.crash";
    set_crash_report_path(report.c_str());
    return true;
}

void common_proc_t::update_frame_statistics()
{
    if (g_fps.hash && cvar_get_int(&g_fps) != 0) {
        // The times form a ring: each call overwrites the oldest slot, and the sum is taken anew
        // so rounding errors do not build up. Times from before g_fps was switched off stay in the
        // average until they are overwritten.
        frame_times_[frame_time_index_] = float(frame_time);
        frame_time_index_ = (frame_time_index_ + 1) % frame_time_count;
        float sum = 0.0f;
        for (float time : frame_times_)
            sum += time;
        average_frame_time_ = sum / float(frame_time_count);
        render_statistic_3_ = render_statistic(3);
        render_statistic_7_ = render_statistic(7);
        render_statistic_5_ = render_statistic(5);
    }
    // Independent of g_fps: while on, each call queries the context afresh and logs a line.
    if (g_texture_usage_stats.hash && cvar_get_int(&g_texture_usage_stats) != 0)
        log_trace("Tss: %.3fM (%.3fM) / Tuniq: %.3fM (%.3fM) / Treq: %.3fM (%.3fM)", megabytes(render_statistic(8)),
                  megabytes(render_statistic(9)), megabytes(render_statistic(12)), megabytes(render_statistic(13)),
                  megabytes(render_statistic(10)), megabytes(render_statistic(11)));
}

// True means the text was read and handed to the script runner, not that its commands succeeded.
// After a failed read nothing is executed.
bool common_proc_t::run_command_file(const char* path)
{
    std::string contents;
    unsigned long long size = 0;
    switch (read_whole_file(path, contents, size)) {
    case file_read_result_t::missing:
    case file_read_result_t::open_failed:
        log_error("Failed to open '%s'", path);
        return false;
    case file_read_result_t::too_big:
        log_error("Failed to open '%s'. Too big! (%llu)", path, size);
        return false;
    case file_read_result_t::read_failed:
        log_error("Failed to read '%s'", path);
        return false;
    case file_read_result_t::ok:
        break;
    }
    execute_script_text(int32_t(contents.size()), contents.c_str());
    return true;
}

bool common_proc_t::create_main_window()
{
    oswindow_t* application = application_window();
    oswindow_t* record = construct_oswindow(OSWINDOW_MAIN);
    const char* title = application ? application->title.c_str() : "";
    if (!create_os_window(false, 640, 480, record, title)) {
        // The record is still ours when window creation fails, so it is given back here and
        // main_window_ stays null for stop_video to test.
        release_oswindow(record);
        main_window_ = nullptr;
        return false;
    }
    main_window_ = record;
    return true;
}

bool common_proc_t::start_video(const video_settings_t& settings, bool window_kind)
{
    video_ = settings;
    video_.window_kind = window_kind ? 1 : 0;
    bool selected = select_render_device(video_);
    // The window is attempted even when no device was selected, and the result reports the device
    // alone; main_window_ tells whether a window exists.
    create_main_window();
    return selected;
}

void common_proc_t::stop_video()
{
    if (main_window_) {
        destroy_os_window(main_window_);
        release_oswindow(main_window_);
        // Cleared so that a second stop does not destroy the same window again but falls to the
        // render window, if there is one.
        main_window_ = nullptr;
    } else if (oswindow_t* window = render_window()) {
        destroy_os_window(window);
        release_oswindow(window);
    }
    release_render_device(video_);
}

bool common_proc_t::restore_video_mode() { return set_video_mode(video_, video_.mode_index); }

void common_proc_t::release_video_resources() { release_device_resources(video_); }

bool common_proc_t::start_video_hidden(const video_settings_t& settings)
{
    // The settings are kept even when selection fails; the window is hidden only after success.
    video_ = settings;
    if (!select_render_device(video_))
        return false;
    hide_main_window();
    return true;
}

void common_proc_t::stop_video_device() { release_render_device(video_); }

bool common_proc_t::set_active(bool active)
{
    video_.active = active ? 1 : 0;
    if (video_.fullscreen) {
        if (active) {
            // A failed mode change returns before sound, drawing and clock are touched, though
            // video_.active is already 1. Nothing here tests the old state, so a repeated call
            // goes through every step again.
            if (!restore_video_mode())
                return false;
        } else {
            release_video_resources();
        }
    }
    if (sound_device_t* device = sound_current_device()) {
        if (active)
            device->resume();
        else
            device->suspend();
    }
    // Only a fullscreen game that is inactive stops drawing; a windowed one goes on drawing in the
    // background, although its sound and frame clock stop.
    drawing_allowed_ = !video_.fullscreen || active;
    // The clock is switched only when its state differs, so repeated calls with the same value
    // leave it alone.
    if (active && !frame_clock_running())
        frame_clock_set_running(true);
    else if (!active && frame_clock_running())
        frame_clock_set_running(false);
    return true;
}

}  // namespace zarel
