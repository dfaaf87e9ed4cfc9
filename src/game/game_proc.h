// The game's process over the engine-side one: it posts the first command
// from the command line, owns the commands that replace the controller and
// runs the live controller's frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "game/game_process.h"
#include "game/job_manager.h"
#include "game/profile_manager.h"
#include "system/console.h"

namespace zarel {

// The first command the command line asks for: "edit" with its map (or
// alone) when "-edit" is given, else "preview" with its map, else "exit".
std::string first_command_from_command_line();

class sound_u;

class game_proc_t : public core_game_proc_t {
public:
    // The time a faded sound takes to fall silent.
    static constexpr float fade_seconds = 5.0f;

    game_proc_t();
    ~game_proc_t() override;

    // The engine side's start, the scene packets (made whether it worked or
    // not), the message box and low-framerate windows, the weather, the
    // game's sound distances, then the first command.
    bool init() override;
    // The engine side's end, then what the game's start made.
    void shutdown() override;
    // The profile list.
    void setup_ufs() override;
    // Posts the first command to the game's queue; once the input is up.
    void post_first_command();
    void save_settings() override;
    // Only in the menu and a drive, and not while the dialog is up.
    void show_low_framerate_dialog() override;
    // With one language folder it is taken at once; else the player chooses
    // in the language window.
    void choose_language() override;
    void after_video_mode_change() override;

    // The controller commands: each drops the old controller, waits a frame
    // for it to go, sets the game mode and makes the new one.
    int32_t game_command(command_context_t& context);
    int32_t preview_command(command_context_t& context);
    int32_t exit_command(command_context_t& context);
    int32_t edit_command(command_context_t& context);
    // Developer commands.
    int32_t g_time_command(command_context_t& context);
    int32_t cheat_command(command_context_t& context);
    int32_t set_no_col_command(command_context_t& context);
    int32_t set_left_hand_command(command_context_t& context);
    int32_t set_right_hand_command(command_context_t& context);
    // Refused in the menu, during a drive's warm-up and while the view is
    // covered.
    int32_t pause_command(command_context_t& context) override;

    // One faded sound at a time (the menu's music, a town's loop). A new one
    // starts when none plays, waits for a running fade-out to end, and is
    // dropped otherwise; nothing plays over the drive's radio.
    void play_faded_sound(const char* name, float volume);
    // The first call starts the five-second fade-out (the tick calls again at
    // its end); a call once the fade has run releases the sound.
    void stop_faded_sound();
    // The playing faded sound takes the volume at once (the cab hears it
    // softer).
    void set_faded_volume(float volume);
    // The playing faded sound falls silent, and none follows it; a fade
    // already running runs on.
    void fade_out_faded_sound();
    // The tick's fade step with the scaled frame time.
    void fade_step(float dt);
    // The faded sound while it lives, else null.
    sound_u* faded_sound() const;
    const std::string& queued_faded_sound() const { return next_sound_; }
    bool fade_pending() const { return fade_pending_; }

    // The shared message box: refused while its window is missing, dead or
    // shown; else the box is filled and queued, and the next tick selects
    // the pointer and opens it. While queued the box counts as open.
    bool show_message_box(int32_t kind, const char* title, const char* text, int32_t default_code,
                          int32_t pointer_index);
    // The tick's step that opens a queued message box.
    void open_queued_message_box();

    // The tick's step for a requested preview export.
    void preview_export_step();

    // What the job manager reads of the game now: the active controller's
    // career data, live weather flow and map (through the routes given), the
    // drive's clock and truck, the profiles.
    job_world_t job_world(job_routes_t* routes) const;

    profile_manager_t profile_manager;
    owner_ptr_t<job_manager_u> job_manager;
    owner_ptr_t<ui::window_u> message_box_window;
    owner_ptr_t<ui::window_u> low_framerate_window;
    bool message_box_queued = false;
    int32_t message_box_pointer = -1;
    // Non-zero asks the next frame for a 256 x 256 preview of the view,
    // written into the folder.
    uint32_t preview_export_request = 0;
    std::string preview_export_folder;
    // The last asked export drew nothing or left a file unwritten.
    bool preview_export_failed = false;

protected:
    // The game tick: the fade, the controller's pre-update and update with
    // the scaled frame time, then its camera, prepare, render and draw into
    // the viewport.
    void game_frame() override;

private:
    // Releases the controller; it is destroyed with the frame's released
    // units, so "no current controller" comes a frame later.
    void drop_controller();
    void hide_pointer();
    void take_controller(core_ctrl_u* controller);
    int32_t change_item_flags(uint32_t road_set, uint32_t road_clear, uint32_t prefab_set, uint32_t prefab_clear);
    static void apply_game_bindings();

    // Released at once, without a fade.
    void release_faded_sound();

    bool game_shut_down_ = false;
    bool fade_pending_ = false;
    float fade_time_ = 0.0f;
    link_ptr_t<sound_u> faded_sound_;
    std::string next_sound_;
    float next_volume_ = 1.0f;
};

// The game process while it lives, else null.
game_proc_t* game_process();

}  // namespace zarel
