// The editor's dialog windows behind one interface. The editor's dialog
// framework makes its windows from templates (platform/dialog_template.h)
// and reaches every control by its template number, with the meaning the
// framework's routing gives it (item data on list entries, three-state
// check boxes, end codes of modal runs, owner-drawn controls). Back ends:
// the scripted one of the tests, the null one for runs without a display,
// and the desktop's.
//
// Every window has its own receiver of events, so a modal run while a
// modeless window is open leaves each window with its own target.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dialog_template.h"

namespace zarel {

// 0 is no window.
using dialog_handle_t = uint32_t;

enum class dialog_check_t : uint8_t { unchecked, checked, indeterminate };

// The notification codes of a control, with the values of the routing
// table they take the place of.
enum dialog_notify_t : int {
    dialog_notify_clicked = 0,
    dialog_notify_selection_change = 1,
    dialog_notify_kill_focus = 4,
    dialog_notify_close_up = 8,
    dialog_notify_select_end_ok = 9,
    dialog_notify_edit_change = 0x300,
};

// What an owner-drawn control or a preview draws with, in the control's
// pixels; a back end that shows nothing may draw nothing.
class dialog_canvas_t {
public:
    virtual ~dialog_canvas_t() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void fill(int x, int y, int width, int height, uint32_t rgb) = 0;
    virtual void polyline(const std::vector<std::pair<int, int>>& points, uint32_t rgb) = 0;
    virtual void text(int x, int y, std::string_view text, uint32_t rgb) = 0;
};

// An owner-drawn entry or control to draw: entry is -1 for the control itself.
struct dialog_draw_t {
    int control = 0;
    int entry = -1;
    bool selected = false;
    dialog_canvas_t* canvas = nullptr;
};

// An owner-drawn entry asks how tall it is (pixels), before it is first
// drawn; the back end's own height when the receiver leaves it.
struct dialog_measure_t {
    int control = 0;
    int entry = -1;
    int height = 16;
};

// A trackbar taller than it is wide stands upright and reports vertical
// scrolls.
inline bool dialog_trackbar_vertical(const dialog_control_t& control)
{
    return control.kind == dialog_control_kind_t::trackbar && control.height > control.width;
}

// The receiver of one window's events: the dialog of the framework.
class dialog_events_t {
public:
    virtual ~dialog_events_t() = default;
    // The window and its controls exist, not yet shown: the dialog fills it.
    virtual void on_init(dialog_handle_t window) = 0;
    // A control's notification (a click is dialog_notify_clicked).
    virtual void on_command(int control, int code) = 0;
    // A trackbar moved: its position after the move.
    virtual void on_scroll(int control, int position) = 0;
    virtual void on_draw_item(const dialog_draw_t& draw) = 0;
    virtual void on_measure_item(dialog_measure_t& measure) { (void)measure; }
    // An upright trackbar moved: its position after the move.
    virtual void on_vscroll(int control, int position)
    {
        (void)control;
        (void)position;
    }
    virtual void on_close() = 0;
    virtual void on_activate() = 0;
    // The window is going: the last event it gets.
    virtual void on_destroy() = 0;
};

enum class dialog_box_kind_t : uint8_t { warning_ok, question_yes_no, question_yes_no_cancel };
enum class dialog_answer_t : uint8_t { ok, yes, no, cancel };

struct dialog_file_request_t {
    bool open = true;
    std::string folder;
    std::string default_extension;
    std::string initial_name;
    // (label, pattern) pairs, such as ("Unit Files (*.kul)", "*.kul").
    std::vector<std::pair<std::string, std::string>> filters;
    // 1-based, as the file dialogs count them.
    int filter_index = 1;
};

class dialog_backend_t {
public:
    virtual ~dialog_backend_t() = default;

    // False for a back end that shows no window at all (no display): its
    // dialogs live without one and answer Cancel, which is no failure.
    virtual bool shows_windows() const { return true; }
    // True when the file dialog's folder and answer are host paths (the
    // desktop's chooser), false when they are paths of the mounted tree.
    virtual bool answers_native_paths() const { return false; }

    // What runs, about every 10 ms, while a modal window or box of this back
    // end waits for the user: the owner dispatches the messages of its other
    // windows, as a desktop's modal loop does. The game's window lets the
    // pointer go when it reads that it lost the focus, so a box whose wait
    // reads none can never be clicked.
    void set_modal_wait(std::function<void()> wait) { modal_wait_ = std::move(wait); }

    // Windows. A window gets on_init before it shows; a failed creation
    // returns 0 (modeless) or -1 (modal) and keeps no window.
    virtual dialog_handle_t create_modeless(const dialog_template_t& dialog, dialog_events_t& events, int x,
                                            int y) = 0;
    // Runs until end_modal is called for the window and returns its code.
    virtual int run_modal(const dialog_template_t& dialog, dialog_events_t& events) = 0;
    virtual void end_modal(dialog_handle_t window, int code) = 0;
    // on_destroy reaches the window's receiver; an unknown window is ignored.
    virtual void destroy(dialog_handle_t window) = 0;
    virtual bool window_position(dialog_handle_t window, int& x, int& y) const = 0;
    virtual void show_window(dialog_handle_t window, bool shown) = 0;
    virtual void set_caption(dialog_handle_t window, std::string_view caption) = 0;
    // Once a frame: every pending event of every window.
    virtual void pump() = 0;
    // During a long editor operation: repaints only; input waits, so that no
    // click changes what the operation walks.
    virtual void pump_repaints() = 0;

    // Controls; every call on a control that does not exist fails (false,
    // -1 or nothing done).
    virtual bool has_control(dialog_handle_t window, int control) const = 0;
    virtual bool set_text(dialog_handle_t window, int control, std::string_view text) = 0;
    virtual bool get_text(dialog_handle_t window, int control, std::string& out) const = 0;
    virtual bool enable(dialog_handle_t window, int control, bool enabled) = 0;
    virtual bool is_enabled(dialog_handle_t window, int control) const = 0;
    virtual bool show(dialog_handle_t window, int control, bool shown) = 0;

    // Combo and list entries. A sorted control inserts by case-insensitive
    // order (after equal texts); the others append. The index taken, or -1.
    virtual int add_entry(dialog_handle_t window, int control, std::string_view text, int64_t data) = 0;
    virtual bool clear_entries(dialog_handle_t window, int control) = 0;
    virtual int entry_count(dialog_handle_t window, int control) const = 0;
    virtual bool entry_text(dialog_handle_t window, int control, int entry, std::string& out) const = 0;
    virtual bool entry_data(dialog_handle_t window, int control, int entry, int64_t& out) const = 0;
    // The first entry after `after` (-1: from the top, wrapping round) whose
    // text begins with the prefix, case-insensitive; -1 when none.
    virtual int find_prefix(dialog_handle_t window, int control, std::string_view prefix, int after = -1) const = 0;
    // The selected entry, -1 for none; -1 clears it. For a multi-selection
    // list the selection is the entry with the focus.
    virtual int selection(dialog_handle_t window, int control) const = 0;
    virtual bool select(dialog_handle_t window, int control, int entry) = 0;
    // Multi-selection lists.
    virtual bool set_entry_selected(dialog_handle_t window, int control, int entry, bool selected) = 0;
    virtual std::vector<int> selected_entries(dialog_handle_t window, int control) const = 0;

    // Check boxes and radio buttons. Indeterminate only on a three-state box;
    // checking a radio button unchecks the others of its group.
    virtual bool set_check(dialog_handle_t window, int control, dialog_check_t state) = 0;
    virtual dialog_check_t check_state(dialog_handle_t window, int control) const = 0;

    // Trackbars; the position is kept inside the range.
    virtual bool set_range(dialog_handle_t window, int control, int low, int high) = 0;
    virtual bool set_position(dialog_handle_t window, int control, int position) = 0;
    virtual int position(dialog_handle_t window, int control) const = 0;

    // Asks for an owner-drawn control (or all of the window's, -1) to be drawn
    // again through on_draw_item; control 0 is the window's preview.
    virtual void redraw(dialog_handle_t window, int control) = 0;
    // The preview beside a window's controls: a 300 x 200 pixel area drawn
    // through on_draw_item as control 0, hidden until placed at a point of
    // the window (pixels). A back end without one answers false.
    virtual bool show_preview(dialog_handle_t window, int x, int y)
    {
        (void)window;
        (void)x;
        (void)y;
        return false;
    }

    // Boxes beside the windows.
    virtual dialog_answer_t message_box(std::string_view caption, std::string_view text, dialog_box_kind_t kind) = 0;
    // The full path chosen; false when cancelled.
    virtual bool file_dialog(const dialog_file_request_t& request, std::string& path) = 0;
    // A colour as 0xRRGGBB, in and out; false when cancelled.
    virtual bool choose_colour(uint32_t& rgb) = 0;

    // Numbers through the text. set_int writes decimal digits; get_int takes
    // an optionally signed decimal integer that fits 32 bits and nothing
    // else; set_float writes "%#.5f"; get_float takes a finite number
    // written whole (blanks around it allowed) and nothing else, so a field
    // typed half way ("-", ".") reads as no value.
    bool set_int(dialog_handle_t window, int control, int value);
    bool get_int(dialog_handle_t window, int control, int& out) const;
    bool set_float(dialog_handle_t window, int control, float value);
    bool get_float(dialog_handle_t window, int control, float& out) const;

protected:
    void modal_wait() const
    {
        if (modal_wait_)
            modal_wait_();
    }

private:
    std::function<void()> modal_wait_;
};

// The order of a sorted combo or list, the same on every back end: byte
// order of the lower-case letters, so that " None" (its leading blank)
// comes first.
bool dialog_text_less(std::string_view a, std::string_view b);
// The prefix search of a combo or list: letters compared as lower case.
bool dialog_text_starts_with(std::string_view text, std::string_view prefix);
// The index of the first entry after `after` (from the first when after is
// none or past the end, wrapping round) whose text starts with the prefix;
// -1 when none does. Entries are anything with a `text`.
template <typename Entries>
int dialog_find_prefix(const Entries& entries, std::string_view prefix, int after)
{
    const size_t count = entries.size();
    const size_t start = after < 0 || size_t(after) >= count ? 0 : size_t(after) + 1;
    for (size_t k = 0; k < count; ++k) {
        const size_t i = (start + k) % count;
        if (dialog_text_starts_with(entries[i].text, prefix))
            return int(i);
    }
    return -1;
}

// The back end the editor uses; null until one is made.
dialog_backend_t* dialog_backend();
// Answers the previous one; the back end must outlive its use.
dialog_backend_t* set_dialog_backend(dialog_backend_t* backend);

}  // namespace zarel
