// The base of the editor's property dialogs. The editor keeps one open
// dialog, known by its resource number; items open theirs from their
// edit_properties, reuse or refresh it when it is already theirs.
//
// Stand-in: no window is shown. Each dialog only enters what happened to it
// (opened, shown, refreshed, brought to the front, run modally with the
// cursor shown, destroyed) into a process-wide record that the editor's
// callers can read.
#pragma once

#include <cstdint>
#include <vector>

namespace zarel {

enum editor_dialog_action_t : uint32_t {
    EDA_opened,
    EDA_shown,
    EDA_refreshed,
    EDA_brought_to_front,
    EDA_destroyed,
    EDA_cursor_shown,
    EDA_ran_modal,
};

struct editor_dialog_event_t {
    int32_t dialog_id;
    editor_dialog_action_t action;

    friend bool operator==(const editor_dialog_event_t&, const editor_dialog_event_t&) = default;
};

class editor_dialog_t {
public:
    explicit editor_dialog_t(int32_t resource_id);
    virtual ~editor_dialog_t();
    editor_dialog_t(const editor_dialog_t&) = delete;
    editor_dialog_t& operator=(const editor_dialog_t&) = delete;

    int32_t resource_id() const { return resource_id_; }
    virtual void show();
    // Filled again from the current selection, then shown.
    virtual void refresh();
    virtual void bring_to_front();
    // The modal form: the mouse cursor is shown for it, and the caller
    // waits until the dialog ends (here at once); answers its result.
    virtual int32_t run_modal();

private:
    int32_t resource_id_;
};

// What the dialogs did, oldest first.
const std::vector<editor_dialog_event_t>& editor_dialog_events();
void clear_editor_dialog_events();

}  // namespace zarel
