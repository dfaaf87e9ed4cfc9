// The developer's bug note during a drive: with "g_developer" on, the
// bugreport impulse opens a small window over the running world that shows
// the camera's position and takes one line of text; accepting it appends
// the text, the local time, the camera's viewing direction and position as
// one line to "/home/bugs.txt", which the editor's bug-note jump reads.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "ui/ui_handler.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"

namespace zarel {

class file_t;

// The views of "/ui/bugreport.kul".
constexpr uint32_t bug_report_position_view = 100;
constexpr uint32_t bug_report_input_line = 110;
constexpr uint32_t bug_report_cancel_button = 120;
constexpr uint32_t bug_report_accept_button = 130;

// A file of the game's file system opened for appending (its position at
// its end), or null with the file system's error line.
std::unique_ptr<file_t> fs_open_append(const char* path);

// The note line: " note ; [dd/mm/yyyy  hh:mm] (dir:x:y:z);x;y;z" and CR LF.
std::string bug_note_line(const std::string& note, const std::tm& local_time, const vec3_t& direction,
                          const vec3_t& position);

class bug_report_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(bug_report_hdl_u, ui::handler_u)

    static constexpr const char* notes_path = "/home/bugs.txt";
    // The local time a note is stamped with; tests put in their own.
    using note_clock_t = std::tm (*)();
    static std::tm local_now();

    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    void shown() override;
    void hidden() override;

    // The note in the input line, stamped and placed, appended to the notes
    // file; a file that cannot be opened is logged and nothing is written.
    void write_note();

    vec3_t position{0.0f, 0.0f, 0.0f};
    quat_t orientation;
    note_clock_t clock = &local_now;

private:
    void hide();
    bool raised_pause = false;
};

}  // namespace zarel
