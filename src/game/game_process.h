// The game's own process, "game".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/environment_targets.h"
#include "gamesup/management/core_ctrl.h"
#include "render/render_context.h"
#include "system/common_proc.h"
#include "system/console.h"
#include "system/cvar.h"
#include "ui/ui_def.h"

namespace zarel {

namespace ui {
class window_u;
struct console_record_t;
}
class game_materials_t;

// The game modes: none before the first controller command completes, then
// the menu, the editor, a drive or a preview drive.
// The pause counters, in this order: each stops its work while above 0.
// Full-screen screens over a drive raise all four; a dialog (the message
// box, the bug note) leaves world rendering running.
enum pause_count_t : uint32_t {
    PAUSE_map_cache = 0,
    PAUSE_world_render = 1,
    PAUSE_physics = 2,
    // The controller's update with the game clock.
    PAUSE_controller = 3,
    pause_count_total = 4,
};

enum game_mode_t : int32_t {
    GAME_MODE_none = 0,
    GAME_MODE_menu = 1,
    // A job screen ended the drive: the menu that follows goes on with the
    // career.
    GAME_MODE_job_screens = 2,
    GAME_MODE_editor = 3,
    GAME_MODE_drive = 4,
    GAME_MODE_preview = 5,
};

class core_game_proc_t : public common_proc_t {
public:
    // Frames of 1/12 s and longer add up; after 10 s of them the player is
    // told that the game runs too slowly.
    static constexpr float low_framerate_frame = 1.0f / 12.0f;
    static constexpr float low_framerate_limit = 10.0f;
    static constexpr float frame_statistics_period = 0.1f;

    core_game_proc_t();
    ~core_game_proc_t() override;
    // The game's frame, then the core tick.
    void tick() override;
    // Asked to quit, the game gives back every sound channel and shuts the
    // sound devices down.
    void system() override;

    static constexpr const char* game_version = "1.0";
    static constexpr const char* game_revision = "29478";

    // Runs once, after the process was spawned: the file system, the
    // language, the display, the input, the UI's windows. False when no video
    // mode could be set: the no-graphics box has then asked every process to
    // quit.
    virtual bool init();
    // Asked to quit: everything init brought up goes down again, the
    // settings are saved.
    virtual void shutdown();
    // The first steps of init: the file system, "/autoexec.cfg", the
    // language and the game's name.
    void setup();
    // The display steps of init: the application window, the UI's reference
    // size, the video mode from the video variables and the desktop, the
    // render window brought to the front. False when the mode failed.
    bool start_display();
    void select_language();
    // Mounts the game's data, the embedded archive, the home folder and the
    // extra packages; a game without its data or its home cannot run.
    virtual void setup_ufs();
    void unmount_game_file_system();

    const std::vector<std::unique_ptr<fs_device_t>>& extra_devices() const { return extra_devices_; }
    uint32_t extra_packages_in_use() const { return extra_packages_in_use_; }

    // True when no window could be opened: the program then runs one frame.
    bool headless() const { return headless_; }

    // The display set-up: the device "r_device" names (or the first that
    // works) with its render window, then the process's own window, which
    // the player never sees: it is hidden at once and the render window keeps
    // the focus. With a device, its render targets, the letterbox, the
    // effects' passes for its path and the gamma follow. True when a render
    // window stands and all of that was done.
    bool set_video_mode(const video_settings_t& mode, bool window_kind);
    bool start_video(const video_settings_t& settings, bool window_kind) override
    {
        return set_video_mode(settings, window_kind);
    }
    // At the end: the effects' passes, the render targets, then the device
    // with its windows.
    void release_video_mode();
    void stop_video() override { release_video_mode(); }
    // After a lost device or a re-activation: the kept mode set again (the
    // device logs its "[gfx] Trying to set" lines), then what depends on it.
    bool restore_device();
    bool restore_video_mode() override { return restore_device(); }
    // Before a lost device is set again: the device objects of every item
    // and prototype go, the records stay.
    void release_device();
    void release_video_resources() override { release_device(); }
    // The mode "g_mode" and "g_msaa" switch to, and back to on failure,
    // after release_before_mode_change; false when no device takes it.
    virtual bool change_video_mode(const display_mode_t& mode);
    // The input's capture and activity are kept for change_video_mode to
    // restore; the device and its window go.
    virtual void release_before_mode_change();
    // What follows a video mode change; the game's actor re-reads its
    // control settings.
    virtual void after_video_mode_change() {}
    virtual bool render_targets_allowed() const { return true; }
    // Raises the generation and makes the environment and mirror targets
    // anew; a target whose texture cannot be had stays empty (logged).
    bool create_render_targets();
    // Last first.
    void release_render_targets();
    // "-rdevice" with exactly one word names the render device; true when it
    // did.
    static bool apply_render_device_override();
    // The mode the video variables ask for, no larger than the desktop (a
    // desktop of 0 x 0 is unknown and limits nothing); an empty "r_mode"
    // becomes the desktop's size first, and a device no driver answers to
    // the default one.
    static display_mode_t video_mode_from_variables(uint32_t desktop_width, uint32_t desktop_height);
    static video_settings_t video_settings_of(const display_mode_t& mode);
    // The mode the display last took, in the form of the video variables.
    const display_mode_t& display_mode() const { return display_mode_; }

    // "/material/material.db" and the game's records of its substances
    // ("/def/material.kul"): map collision reads their groups.
    void load_material_database();
    void release_material_database();

    // The viewport the game draws into, in pixels with y upward: the whole
    // render window, or with the letterbox on, bars above and below when the
    // window is narrower than the UI's reference aspect less 0.05. A window
    // without area (or none) gets an empty viewport without bars.
    r_view_t compute_viewport() const;
    // The device's environment targets take the vehicle's reflection only
    // in a drive or a preview with "g_reflection" asking for it (bit 1).
    void apply_reflection_setup();
    // Off, the vehicle's target renders nothing; the generic one always
    // renders.
    void set_reflection_sources(bool off);
    // A change recomputes the viewport, logs it and gives it to the UI; the
    // same value again does nothing.
    void set_letterbox(bool on);

    // The game's queue (1), which the core tick runs.
    command_queue_t& command_queue() { return command_queue_; }

    // A name beginning with "/" is a path and gets ".mbd"; another name is a
    // map of "/map/"; an empty name clears the path.
    void set_current_map(const char* name);
    // The loading screen with its total of steps (its first step taken at
    // once), or hidden and released with 0.
    virtual void show_loading_screen(uint32_t steps);
    // The fill takes the share of the steps done so far, then one more is
    // counted and the frame drawn at once; nothing without a loading window
    // or while nothing is drawn, so every mode may call it.
    void loading_step();
    // True while the loading window stands shown.
    bool loading_screen_shown() const;
    // A whole frame drawn now, outside the tick, then four rounds of sound
    // and device updates: long loads keep the picture, sound and input alive.
    void draw_frame_now(bool clear);
    // Selects the language and has every window reset with its texts.
    virtual void change_language(const char* name);
    // The language window, loaded when missing, shown.
    virtual void choose_language();
    // Keeps the settings of the active profile; the engine side has none.
    virtual void save_settings() {}
    // The low-framerate dialog; the engine side has none.
    virtual void show_low_framerate_dialog() {}
    // The task-modal box that says no graphics device works, then every
    // process is asked to quit.
    void show_no_graphics_box();
    // The hookup and tree units the controllers share, read once from the
    // folders of them that the data has; they stay until the end.
    void preload_directory_units();

    // The commands of the engine-side process.
    int32_t warp_command(command_context_t& context);
    virtual int32_t pause_command(command_context_t& context);
    int32_t g_mode_command(command_context_t& context);
    int32_t g_msaa_command(command_context_t& context);
    int32_t g_path_command(command_context_t& context);
    int32_t g_ui_recache_command(command_context_t& context);
    virtual int32_t screenshot_command(command_context_t& context);

    // Every pause request raises and lowers the map cache, physics and
    // controller counters together; the world is still drawn.
    void raise_pause_counters();
    void lower_pause_counters();
    // Lowers every pause counter to 0.
    void clear_pause_counts();

    int32_t game_mode = GAME_MODE_none;
    owner_ptr_t<core_ctrl_u> active_controller;
    std::string current_map_path;
    // Multiplies the frame time the controller gets.
    float time_scale = 1.0f;
    owner_ptr_t<ui::window_u> loading_window;
    uint32_t loading_steps_total = 1;
    uint32_t loading_steps_done = 0;
    owner_ptr_t<ui::window_u> language_window;
    owner_array_t<unit_base_t> directory_units;
    int32_t pause_counts[pause_count_total] = {};
    bool paused = false;
    owner_ptr_t<ui::window_u> pause_window;
    // The developer console (its window only with "g_console" set at the
    // start); the console window's handler reads it as the UI's console
    // record while the process runs.
    std::unique_ptr<ui::console_record_t> console;
    // The pointer windows, by slot; the window manager keeps them once it
    // has its process.
    // The viewport record; empty bounds until the first video mode.
    r_view_t viewport = empty_viewport();
    // Width / height of the viewport record. A viewport without area keeps
    // the last one, so the cameras and the UI never get an infinite or
    // undefined aspect.
    float viewport_aspect = 4.0f / 3.0f;
    // Bars above and below a window narrower than the UI's reference.
    bool letterbox = false;
    // The vehicle's, the generic and the dashboard's, as the process's video
    // mode made them.
    std::array<environment_target_t, environment_target_count> environment_targets;
    // Raised every time the render targets are made.
    uint32_t render_target_generation = 0;
    // The next core tick switches the sound back on when it is off.
    bool sound_resume_request = false;
    float low_framerate_time = 0.0f;
    float frame_statistics_timer = 0.0f;
    // Whether the window counted as active at the last core tick.
    bool active = true;
    // Set by an editor dialog the map maker brings forward: the next core
    // tick keeps the game running beside it (active again when it was not).
    bool activation_request = false;
    // The render window's own state at the last core tick: a window that
    // stays inactive does not undo a requested activation, which so holds
    // while the dialog has the focus.
    bool window_seen_active = true;
    // Set when the player must choose the language.
    bool language_choice = false;
    // "@@game_name@@" in the selected language.
    std::string game_name;
    // The UI's reference resolution ("/def/ui.kul").
    ui_reference_size_t ui_reference_size;

    static r_view_t empty_viewport();

protected:
    // The game's frame: the engine side has no controller of its own, so
    // the window is cleared.
    virtual void game_frame();
    void core_tick();
    // The current context's view over the whole window.
    static void set_whole_window_view(r_context_t& context);
    bool drawing_ready() const;
    void draw_frame();
    void frame_statistics();
    void low_framerate_watch();
    void return_to_mode(const display_mode_t& kept);
    // Every window laid out anew, and the map's camera takes the aspect of
    // the new viewport.
    void after_mode_command();

    // When the device was lost: released, then set again.
    void restore_lost_device();
    // Colour to black, depth and stencil, in the current view or over the
    // whole window.
    static void clear_to_black(r_context_t& context);
    static void clear_whole_window(r_context_t& context);

private:
    void end_sound();
    // The console window (its history written) while the file system stands.
    void release_console();
    void store_viewport(const r_view_t& view);
    // The UI lies in the viewport: its screen size is the viewport's and its
    // pointer area the viewport's sides in the render window, so that it
    // draws between the letterbox's bars and the pointer hits what it shows.
    // A changed size recomputes the windows' keep-aspect canvases.
    void give_ui_the_viewport();
    // What follows a mode set on the device: the viewport and the UI's size,
    // the effects' passes and the gamma.
    void after_mode_set();
    // "r_gamma" on the current device.
    void apply_gamma();
    static void rebuild_map_buffers();

    command_queue_t command_queue_;
    display_mode_t display_mode_;
    // Owned here: the embedded archive and the extra packages.
    std::vector<std::unique_ptr<fs_device_t>> extra_devices_;
    std::unique_ptr<game_materials_t> game_materials_;
    uint32_t extra_packages_in_use_ = 0;
    bool file_system_ready_ = false;
    bool shut_down_ = false;
    bool headless_ = true;
    bool sound_ended_ = false;
};

// The one game process while it lives, else null.
core_game_proc_t* core_game_process();

// The number a time factor ("warp", "g_time warp") is read as; false for a
// text that is no finite number, which would make every later frame time or
// the game clock not a number.
bool finite_factor(const char* text, float& factor);

}  // namespace zarel
