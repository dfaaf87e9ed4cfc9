// Base of the game's application process: the first process of every frame,
// owner of the main window and of the devices the game mounts, keeper of the
// frame statistics.
#pragma once

#include <cstdint>
#include <memory>

#include "render/render_device.h"
#include "system/process.h"
#include "ufs/mount_profile.h"
#include "zlcore/strings/mstring.h"

namespace zarel {

struct oswindow_t;

// Registers "g_fps" and "g_texture_usage_stats" with phase 1, unregisters
// them with phase 2.
void register_common_cvars(int32_t phase);

class common_proc_t : public vprocess {
public:
    static constexpr uint32_t device_slot_count = 20;
    static constexpr uint32_t frame_time_count = 100;

    common_proc_t();
    ~common_proc_t() override;

    void tick() override {}
    void system() override {}
    virtual void update_frame_statistics();

    // Reads the file and runs its text as console lines; false when it could
    // not be read.
    bool run_command_file(const char* path);
    // The main window takes the application window's title; false when it
    // could not be made.
    bool create_main_window();

    // Works out the home path from the title, mounts profile 0 and reads
    // "/symlinks.txt" when the data has one; false when any step failed.
    bool setup_game_file_system(const char* title);
    // The home folder at "/home"; the crash report moves into it.
    virtual bool mount_game_home();

    // The video operations; the game's process replaces the first six.
    // Chooses the device and opens its window, then the main window; the
    // answer is the device selection's.
    virtual bool start_video(const video_settings_t& settings, bool window_kind);
    virtual void stop_video();
    virtual bool restore_video_mode();
    virtual void release_video_resources();
    virtual bool start_video_hidden(const video_settings_t& settings);
    virtual void stop_video_device();
    // In fullscreen, activation restores the mode and deactivation releases
    // the device resources; the frame clock runs only while active.
    virtual bool set_active(bool active);

    video_settings_t& video_settings() { return video_; }
    bool drawing_allowed() const { return drawing_allowed_; }

    const char* home_path() const { return home_path_.c_str(); }
    fs_device_slots_t& device_slots() { return device_slots_; }

    float average_frame_time() const { return average_frame_time_; }
    uint32_t frame_time_index() const { return frame_time_index_; }

protected:
    string_dyn_t home_path_;
    fs_device_slots_t device_slots_;
    oswindow_t* main_window_ = nullptr;
    video_settings_t video_;
    bool drawing_allowed_ = true;
    float frame_times_[frame_time_count] = {};
    uint32_t frame_time_index_ = 0;
    float average_frame_time_ = 0.0f;
    uint32_t render_statistic_3_ = 0;
    uint32_t render_statistic_5_ = 0;
    uint32_t render_statistic_7_ = 0;
};

}  // namespace zarel
