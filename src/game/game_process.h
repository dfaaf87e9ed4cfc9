// The game's own process, "game".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "system/common_proc.h"
#include "system/console.h"

namespace zarel {

class core_game_proc_t : public common_proc_t {
public:
    core_game_proc_t();
    ~core_game_proc_t() override;
    void tick() override;
    // Asked to quit, the game gives back every sound channel and shuts the
    // sound devices down.
    void system() override;

    // Runs once, after the process was spawned: the file system, then
    // "/autoexec.cfg".
    void setup();
    // Mounts the game's data, the embedded archive, the home folder and the
    // extra packages; a game without its data or its home cannot run.
    void setup_ufs();
    void unmount_game_file_system();

    const std::vector<std::unique_ptr<fs_device_t>>& extra_devices() const { return extra_devices_; }
    uint32_t extra_packages_in_use() const { return extra_packages_in_use_; }

    // True when no window could be opened: the program then runs one frame.
    bool headless() const { return headless_; }

    // The display set-up: the device "r_device" names (or the first that
    // works) with its render window, then the process's own window, which
    // the player never sees: it is hidden at once and the render window keeps
    // the focus. True when a render window stands.
    bool set_video_mode(const video_settings_t& mode, bool window_kind);
    bool start_video(const video_settings_t& settings, bool window_kind) override
    {
        return set_video_mode(settings, window_kind);
    }
    static video_settings_t default_video_settings();

    // A name beginning with "/" is a path and gets ".mbd"; another name is a
    // map of "/map/"; an empty name clears the path.
    void set_current_map(const char* name);
    // The loading screen with its total of steps, or closed with 0.
    void show_loading_screen(uint32_t steps);
    // One step of the loading screen.
    void loading_step();
    // Keeps the settings of the active profile; the engine side has none.
    virtual void save_settings() {}
    // The hookup and tree units the controllers share, read once from the
    // folders of them that the data has; they stay until the end.
    void preload_directory_units();

    // 0 none yet, 1 menu, 3 editor, 4 drive, 5 preview.
    int32_t game_mode = 0;
    owner_ptr_t<core_ctrl_u> active_controller;
    std::string current_map_path;
    // Multiplies the frame time the controller gets.
    float time_scale = 1.0f;
    uint32_t loading_steps_total = 1;
    uint32_t loading_steps_done = 0;
    owner_array_t<unit_base_t> directory_units;

protected:
    // The frame of a live controller; false (nothing done) without one,
    // and the window is cleared instead.
    virtual bool controller_frame() { return false; }
    // The current context's view over the whole window.
    static void set_whole_window_view(r_context_t& context);
    bool drawing_ready() const;

private:
    bool open_windows();
    void draw_frame();
    void end_sound();

    command_queue_t command_queue_;
    // Owned here: the embedded archive and the extra packages.
    std::vector<std::unique_ptr<fs_device_t>> extra_devices_;
    uint32_t extra_packages_in_use_ = 0;
    bool file_system_ready_ = false;
    bool headless_ = true;
    bool sound_ended_ = false;
};

}  // namespace zarel
