// The dialog back end of a run without a display: no window opens, every
// modal dialog answers Cancel (end code 0), a question answers No, a warning
// OK, and file and colour dialogs are cancelled. Made once, it says so in one
// error line, so that a map maker sees why the editor shows no dialog.
#pragma once

#include "platform/dialog_backend.h"

namespace zarel {

// Keeps no state: each answer is fixed, apart from message_box, which looks at the kind of box.
// Handles and control ids are ignored, so a caller that carries on with the handle 0 from
// create_modeless gets the same answers as with any other.
class null_dialog_backend_t final : public dialog_backend_t {
public:
    null_dialog_backend_t();

    bool shows_windows() const override { return false; }
    dialog_handle_t create_modeless(const dialog_template_t&, dialog_events_t&, int, int) override { return 0; }
    // Returns at once without calling the events object, so nothing a dialog would do in its event
    // handlers happens.
    int run_modal(const dialog_template_t&, dialog_events_t&) override { return 0; }
    void end_modal(dialog_handle_t, int) override {}
    void destroy(dialog_handle_t) override {}
    bool window_position(dialog_handle_t, int&, int&) const override { return false; }
    void show_window(dialog_handle_t, bool) override {}
    void set_caption(dialog_handle_t, std::string_view) override {}
    void pump() override {}
    void pump_repaints() override {}

    bool has_control(dialog_handle_t, int) const override { return false; }
    bool set_text(dialog_handle_t, int, std::string_view) override { return false; }
    // The output string is left as it was, here and in entry_text, so callers must look at the
    // result before they use it.
    bool get_text(dialog_handle_t, int, std::string&) const override { return false; }
    bool enable(dialog_handle_t, int, bool) override { return false; }
    bool is_enabled(dialog_handle_t, int) const override { return false; }
    bool show(dialog_handle_t, int, bool) override { return false; }
    // The answer is -1 because 0 could be taken for the index of a first entry; find_prefix and
    // selection do the same.
    int add_entry(dialog_handle_t, int, std::string_view, int64_t) override { return -1; }
    bool clear_entries(dialog_handle_t, int) override { return false; }
    // With -1 a loop from 0 up to the count runs no pass, and a missing list can still be told
    // from an empty one.
    int entry_count(dialog_handle_t, int) const override { return -1; }
    bool entry_text(dialog_handle_t, int, int, std::string&) const override { return false; }
    bool entry_data(dialog_handle_t, int, int, int64_t&) const override { return false; }
    int find_prefix(dialog_handle_t, int, std::string_view, int) const override { return -1; }
    int selection(dialog_handle_t, int) const override { return -1; }
    bool select(dialog_handle_t, int, int) override { return false; }
    bool set_entry_selected(dialog_handle_t, int, int, bool) override { return false; }
    std::vector<int> selected_entries(dialog_handle_t, int) const override { return {}; }
    bool set_check(dialog_handle_t, int, dialog_check_t) override { return false; }
    dialog_check_t check_state(dialog_handle_t, int) const override { return dialog_check_t::unchecked; }
    bool set_range(dialog_handle_t, int, int, int) override { return false; }
    bool set_position(dialog_handle_t, int, int) override { return false; }
    int position(dialog_handle_t, int) const override { return 0; }
    void redraw(dialog_handle_t, int) override {}

    dialog_answer_t message_box(std::string_view, std::string_view, dialog_box_kind_t kind) override
    {
        // Any kind other than warning_ok gets No, so a kind added later is declined as well.
        return kind == dialog_box_kind_t::warning_ok ? dialog_answer_t::ok : dialog_answer_t::no;
    }
    // False stands for a cancelled dialog. The path here and the colour below keep the values the
    // caller put in.
    bool file_dialog(const dialog_file_request_t&, std::string&) override { return false; }
    bool choose_colour(uint32_t&) override { return false; }
};

}  // namespace zarel
