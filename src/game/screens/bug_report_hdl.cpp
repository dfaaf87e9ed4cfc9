/*
 * Takes one line of text over the running drive and appends it to a text file with the time,
 * position and viewing direction. The opener sets position and orientation beforehand, since
 * shown() displays the one and write_note() stores both. While the window is shown three pause
 * counters are raised, and hidden() lowers them again, with raised_pause keeping the two in
 * balance. Accepting writes first and then hides the window; cancel and the escape key only hide
 * it.
 */
#include "game/screens/bug_report_hdl.h"

#include <cstdarg>
#include <cstdio>

#include "game/game_process.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ui/input_line.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(bug_report_hdl_u, "bug_report_hdl")

namespace {

constexpr uint16_t note_escape_key = 1;

// The work a note stops while its window is open; the world is still drawn.
constexpr pause_count_t note_pauses[] = {PAUSE_map_cache, PAUSE_physics, PAUSE_controller};

// The format attribute has the compiler check the arguments against the format string, as it does
// for printf.
std::string note_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string note_text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy, taken before the
    // first call.
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A failed or empty format gives size <= 0 and so an empty string. Otherwise the second pass
    // writes size characters, and its terminating zero lands on the string's own terminator.
    std::string text(size > 0 ? size_t(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

}  // namespace

std::unique_ptr<file_t> fs_open_append(const char* path)
{
    return fs_open(path ? path : "", FS_OPEN_APPEND, FS_DEVICE_ROOT);
}

// Numbers go through %g, which keeps six significant digits: 12345.678 is stored as 12345.7.
// Looking along (0, 0, -1) from (10, 2.5, -3) ends the line with "(dir:0:0:-1);10;2.5;-3".
std::string bug_note_line(const std::string& note, const std::tm& local_time, const vec3_t& direction,
                          const vec3_t& position)
{
    char stamp[128];
    // On a zero return strftime leaves the buffer's contents unspecified, so it is made an empty
    // string before it is printed.
    if (std::strftime(stamp, sizeof(stamp), "%d/%m/%Y  %H:%M", &local_time) == 0)
        stamp[0] = '\0';
    return note_text(" %s ; [%s] (dir:%g:%g:%g);%g;%g;%g\r\n", note.c_str(), stamp, double(direction.x),
                     double(direction.y), double(direction.z), double(position.x), double(position.y),
                     double(position.z));
}

std::tm bug_report_hdl_u::local_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct, not the static one that localtime shares between
    // callers.
    localtime_r(&now, &local);
    return local;
}

void bug_report_hdl_u::shown()
{
    if (ui::window_manager_t* manager = ui::get_window_manager())
        manager->select_pointer(0);
    // The flag keeps a second shown() without a hidden() between them from raising the counters
    // twice.
    if (game_proc_t* game = game_process(); game && !raised_pause) {
        for (pause_count_t counter : note_pauses)
            ++game->pause_counts[counter];
        raised_pause = true;
    }
    ui::window_u* window = window_link.get();
    if (!window)
        return;
    if (ui::view_u* text = window->find_view_by_id(bug_report_position_view, false)) {
        const std::string value = note_text("Position : < %g %g %g >", double(position.x), double(position.y),
                                            double(position.z));
        text->set_text(value.c_str());
    }
    if (ui::view_u* line = window->find_view_by_id(bug_report_input_line, false)) {
        line->set_text("");
        // The hover callback runs only when the flag really changes, not on a line that is
        // selected already.
        if (!line->selected) {
            line->selected = true;
            line->on_hover_changed(false);
        }
    }
}

void bug_report_hdl_u::hidden()
{
    if (ui::window_manager_t* manager = ui::get_window_manager(); manager && manager->active_pointer() != -1)
        manager->select_pointer(-1);
    // Lowers only what shown() raised: if no game ran then, the counters stay untouched.
    if (game_proc_t* game = game_process(); game && raised_pause)
        for (pause_count_t counter : note_pauses)
            --game->pause_counts[counter];
    raised_pause = false;
}

void bug_report_hdl_u::hide()
{
    if (ui::window_u* window = window_link.get())
        ui::hide_window(window);
}

// A click message from the input line counts as accept, just like the accept button. Other clicks
// are left unhandled.
bool bug_report_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (code == ui::UI_MSG_CLICKED && sender) {
        if (sender->id == bug_report_input_line || sender->id == bug_report_accept_button) {
            // The note is read from the input line, so it is written before the window goes. The
            // window closes even when writing fails.
            write_note();
            hide();
            return true;
        }
        if (sender->id == bug_report_cancel_button) {
            hide();
            return true;
        }
        return false;
    }
    // The key counts only when it comes without a sender or from the window itself; a key message
    // sent by a view inside falls through as unhandled.
    if (code == ui::UI_MSG_KEY_UP && parameter && (!sender || sender == window_link.get()) &&
        static_cast<const ui::ui_key_message_t*>(parameter)->key == note_escape_key) {
        hide();
        return true;
    }
    return false;
}

void bug_report_hdl_u::write_note()
{
    std::unique_ptr<file_t> file = fs_open_append(notes_path);
    if (!file) {
        log_error("BUGREPORT: cannot open '%s' file", notes_path);
        return;
    }
    // Without the window or an input line of the expected type the note stays empty, but the line
    // with time and place is still written.
    std::string note;
    if (ui::window_u* window = window_link.get())
        if (const auto* line =
                dynamic_cast<const ui::inputline_u*>(window->find_view_by_id(bug_report_input_line, false)))
            note = line->get_text();
    // The view looks along its own negative z axis, so turning that axis by the orientation gives
    // the direction in the world.
    const vec3_t direction = quat_rotate_vector(orientation, {0.0f, 0.0f, -1.0f});
    const std::string text = bug_note_line(note, clock(), direction, position);
    if (!file->write(text.data(), text.size()))
        log_error("BUGREPORT: cannot write '%s' file", notes_path);
}

}  // namespace zarel
