// The game's process over the engine-side one: it starts the first command
// from the command line, owns the commands that replace the controller
// ("preview" and "exit" so far) and runs the live controller's frame.
#pragma once

#include <cstdint>
#include <string>

#include "game/game_process.h"
#include "system/console.h"

namespace zarel {

class game_proc_t;

// A console command run by a method of the game process.
struct proc_command_t : console_command_t {
    game_proc_t* process = nullptr;
    int32_t (game_proc_t::*method)(command_context_t& context) = nullptr;
};

// The first command the command line asks for: "edit" with its map (or
// alone) when "-edit" is given, else "preview" with its map, else "exit".
std::string first_command_from_command_line();

class game_proc_t : public core_game_proc_t {
public:
    game_proc_t();
    ~game_proc_t() override;

    // Posts the first command to the game's queue; once the input is up.
    void post_first_command();

    // "preview <map>": the old controller goes, then a preview drive of the
    // map is loaded and, when it has its actor, becomes the controller.
    int32_t preview_command(command_context_t& context);
    // "exit": from a preview, "edit" of the previewed map; otherwise the
    // controller goes and the game waits for the menu.
    int32_t exit_command(command_context_t& context);

protected:
    // The game tick: the controller's pre-update and update with the scaled
    // frame time, then its camera, prepare, render and draw into the
    // viewport, and the frame ends.
    bool controller_frame() override;

private:
    // Releases the controller; it is destroyed with the frame's released
    // units, so "no current controller" comes a frame later.
    void drop_controller();
    static void apply_game_bindings();

    proc_command_t preview_record_;
    proc_command_t exit_record_;
};

}  // namespace zarel
