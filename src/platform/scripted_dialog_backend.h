// The dialog back end of the tests: windows without a display. It keeps every
// control's state as the framework set it, lets a test act as the map maker
// (each action fires the notifications the desktop's controls fire, in the
// same order), runs modal dialogs through a script of steps and answers the
// boxes and file dialogs from queued answers, recording what was asked.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/dialog_backend.h"

namespace zarel {

class scripted_dialog_backend_t final : public dialog_backend_t {
public:
    struct entry_t {
        std::string text;
        int64_t data = 0;
        bool selected = false;  // multi-selection lists
        // Owner-drawn entries: the height the receiver measured.
        int height = 0;
    };
    struct control_t {
        dialog_control_t definition;
        std::string text;
        bool enabled = true;
        bool shown = true;
        std::vector<entry_t> entries;
        int selection = -1;
        dialog_check_t check = dialog_check_t::unchecked;
        int low = 0, high = 100, position = 0;
        // What the last on_draw_item drew, one line an operation.
        std::vector<std::string> drawing;
    };
    struct window_t {
        dialog_handle_t handle = 0;
        int template_id = 0;
        dialog_events_t* events = nullptr;
        bool modal = false;
        bool shown = false;
        int x = 0, y = 0;
        std::string caption;
        std::vector<control_t> controls;
        bool ended = false;
        int end_code = 0;
        // The preview: where it was placed, and what it drew last.
        bool preview_shown = false;
        int preview_x = 0, preview_y = 0;
        std::vector<std::string> preview_drawing;
    };
    struct box_t {
        std::string caption, text;
        dialog_box_kind_t kind;
        dialog_answer_t answer;
    };
    using modal_step_t = std::function<void(scripted_dialog_backend_t&, dialog_handle_t)>;

    dialog_handle_t create_modeless(const dialog_template_t& dialog, dialog_events_t& events, int x, int y) override;
    int run_modal(const dialog_template_t& dialog, dialog_events_t& events) override;
    void end_modal(dialog_handle_t window, int code) override;
    void destroy(dialog_handle_t window) override;
    bool window_position(dialog_handle_t window, int& x, int& y) const override;
    void show_window(dialog_handle_t window, bool shown) override;
    void set_caption(dialog_handle_t window, std::string_view caption) override;
    bool answers_native_paths() const override { return native_paths; }
    void pump() override { ++pumps; }
    void pump_repaints() override { ++repaint_pumps; }

    bool has_control(dialog_handle_t window, int control) const override;
    bool set_text(dialog_handle_t window, int control, std::string_view text) override;
    bool get_text(dialog_handle_t window, int control, std::string& out) const override;
    bool enable(dialog_handle_t window, int control, bool enabled) override;
    bool is_enabled(dialog_handle_t window, int control) const override;
    bool show(dialog_handle_t window, int control, bool shown) override;
    int add_entry(dialog_handle_t window, int control, std::string_view text, int64_t data) override;
    bool clear_entries(dialog_handle_t window, int control) override;
    int entry_count(dialog_handle_t window, int control) const override;
    bool entry_text(dialog_handle_t window, int control, int entry, std::string& out) const override;
    bool entry_data(dialog_handle_t window, int control, int entry, int64_t& out) const override;
    int find_prefix(dialog_handle_t window, int control, std::string_view prefix, int after = -1) const override;
    int selection(dialog_handle_t window, int control) const override;
    bool select(dialog_handle_t window, int control, int entry) override;
    bool set_entry_selected(dialog_handle_t window, int control, int entry, bool selected) override;
    std::vector<int> selected_entries(dialog_handle_t window, int control) const override;
    bool set_check(dialog_handle_t window, int control, dialog_check_t state) override;
    dialog_check_t check_state(dialog_handle_t window, int control) const override;
    bool set_range(dialog_handle_t window, int control, int low, int high) override;
    bool set_position(dialog_handle_t window, int control, int position) override;
    int position(dialog_handle_t window, int control) const override;
    void redraw(dialog_handle_t window, int control) override;
    bool show_preview(dialog_handle_t window, int x, int y) override;
    dialog_answer_t message_box(std::string_view caption, std::string_view text, dialog_box_kind_t kind) override;
    bool file_dialog(const dialog_file_request_t& request, std::string& path) override;
    bool choose_colour(uint32_t& rgb) override;

    // The map maker's actions; false when the window or control is missing or
    // disabled, or the action does not fit the control.
    // A button fires its click. A check box follows the three-state rule
    // before the click is fired: an indeterminate box becomes unchecked, any
    // other flips, so a click never leaves a box indeterminate. A radio
    // button is checked (the others of its group unchecked), then fired.
    bool click(dialog_handle_t window, int control);
    // Replaces the text of an edit, then fires its edit change.
    bool type(dialog_handle_t window, int control, std::string_view text);
    // Picks an entry: a combo fires select-end-OK, close-up and selection
    // change, a list its selection change (a multi-selection list adds the
    // entry to its selection).
    bool pick(dialog_handle_t window, int control, int entry);
    // The focus leaves a combo: its kill-focus.
    bool leave(dialog_handle_t window, int control);
    // A trackbar dragged to a position (kept in its range), then on_scroll
    // (on_vscroll for an upright one).
    bool drag(dialog_handle_t window, int control, int position);
    // The map maker drags the window to a screen position.
    void move(dialog_handle_t window, int x, int y);
    void close(dialog_handle_t window);
    void activate(dialog_handle_t window);

    // Steps run in order inside the next modal runs, each with the modal
    // window; a run whose steps end without ending it is ended as Cancel is
    // (a click on control 2 when it has one, else code 0).
    void queue_modal_step(modal_step_t step) { modal_steps_.push_back(std::move(step)); }
    // Answers of the next boxes; an unscripted box answers No (or OK for a
    // warning), an unscripted file or colour dialog is cancelled.
    void queue_box_answer(dialog_answer_t answer) { box_answers_.push_back(answer); }
    void queue_file_answer(std::optional<std::string> path) { file_answers_.push_back(std::move(path)); }
    void queue_colour_answer(std::optional<uint32_t> rgb) { colour_answers_.push_back(rgb); }
    // The next create_modeless or run_modal fails, as a desktop's can.
    void fail_next_create() { fail_next_create_ = true; }

    const window_t* window(dialog_handle_t handle) const;
    const control_t* control(dialog_handle_t handle, int control) const;
    size_t window_count() const { return windows_.size(); }
    // The newest window, 0 when none is open.
    dialog_handle_t last_window() const { return windows_.empty() ? 0 : windows_.rbegin()->first; }

    std::vector<box_t> boxes;
    std::vector<dialog_file_request_t> file_requests;
    int colour_requests = 0;
    int pumps = 0;
    int repaint_pumps = 0;
    // The file answers are host paths, as the desktop's chooser gives them.
    bool native_paths = false;

private:
    window_t* find_window(dialog_handle_t handle);
    control_t* find(dialog_handle_t handle, int control);
    const control_t* find(dialog_handle_t handle, int control) const;
    dialog_handle_t open_window(const dialog_template_t& dialog, dialog_events_t& events, bool modal, int x, int y);
    // Fires one notification; false when the window went away during it.
    bool fire(dialog_handle_t handle, int control, int code);
    void draw(dialog_handle_t handle, int control);

    std::map<dialog_handle_t, std::unique_ptr<window_t>> windows_;
    dialog_handle_t next_handle_ = 1;
    bool fail_next_create_ = false;
    std::deque<modal_step_t> modal_steps_;
    std::deque<dialog_answer_t> box_answers_;
    std::deque<std::optional<std::string>> file_answers_;
    std::deque<std::optional<uint32_t>> colour_answers_;
};

}  // namespace zarel
