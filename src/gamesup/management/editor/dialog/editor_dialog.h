// The base of every editor dialog, the routing of its window's events to
// its handlers, the control helpers the dialogs share, the live-editing
// protocol of dialogs that change map items while open, and the free
// functions the rest of the editor uses (the "Editor" boxes, the map file
// dialog, the tool dialog runner and the progress text).
//
// A dialog's window comes from the back end of platform/dialog_backend.h,
// made from the template of the dialog's resource number. Each window has
// its own receiver (the dialog that made it), so a modal run while a
// modeless dialog is open leaves both with their target. A dialog whose
// template is not registered yet shows nothing: it logs the template it
// would open, a modal run answers Cancel.
//
// Besides its window, every dialog enters what happens to it (made,
// shown, refreshed, brought to the front, run modally, destroyed) into a
// process-wide record, so that the editor's callers can be checked
// without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dialog_backend.h"
#include "zlcore/units/token.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class core_editor_u;
class core_resource_server_u;

// Where the editor's dialog templates live in the mounted tree.
inline constexpr const char* editor_dialog_template_folder = "/def/editor/dialog/";
class kdop_item_u;
class stamp_data_u;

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

// What the dialogs did, oldest first.
const std::vector<editor_dialog_event_t>& editor_dialog_events();
void clear_editor_dialog_events();

// The templates the dialogs open, by resource number (100-132). Registering
// one again replaces it. Null when the number has none.
void register_editor_dialog_template(const dialog_template_t& dialog);
const dialog_template_t* editor_dialog_template(int32_t resource_id);
void clear_editor_dialog_templates();
// Reads "<folder><number>.dlg" for every template number (100-132) whose
// file exists and registers each one the reader takes; a refused file is
// logged and its dialog then fails to open. The number registered.
uint32_t load_editor_dialog_templates(const char* folder = editor_dialog_template_folder);

// The back end the dialogs use: the one set with set_dialog_backend, else a
// null back end made on first use (its error line says there is no display).
dialog_backend_t& editor_dialog_backend();
// At the editor's start, when no back end is set: the desktop's (GTK), or
// the null one when GTK cannot open a display (its error line then tells
// the map maker at every start). Released with the editor.
void install_editor_dialog_backend();
void release_editor_dialog_backend();

class editor_dialog_t {
public:
    // The number of the template the dialog opens.
    explicit editor_dialog_t(int32_t resource_id = 0);
    virtual ~editor_dialog_t();
    editor_dialog_t(const editor_dialog_t&) = delete;
    editor_dialog_t& operator=(const editor_dialog_t&) = delete;

    // The operations in their order.
    // The modal loop; the end code: 0 Cancel, 1 OK, 2 Set as Defaults, 3
    // the 892 button or what a dialog ends with; -1 when the window could
    // not be made (logged).
    virtual int run_modal();
    // Opens the window at the editor's dialog position; without
    // keep_main_window the game's main window is hidden. False (logged)
    // when the back end cannot make it: then no window is kept.
    virtual bool create_modeless(bool keep_main_window);
    // Filled again, then shown.
    virtual void show();
    // The editor's reuse of its open dialog: filled from the current
    // selection and shown.
    virtual void refresh();
    virtual void bring_to_front();
    // Deletes the editor's open dialog, which may be this very one: the
    // caller touches nothing of it afterwards.
    virtual void close_open_dialog();
    virtual void reserved_operation(int32_t value) { (void)value; }
    // Saves the position, then destroys the window.
    virtual void destroy_modeless();
    virtual void fill() {}
    virtual void apply() {}
    virtual int32_t resource_id() const { return resource_id_; }
    virtual void on_init_dialog() {}
    virtual void on_destroy() {}
    // Paints the preview polyline.
    virtual void draw_preview(dialog_canvas_t& canvas);
    virtual void on_close() {}
    // Asks the game to count as active at its next tick, so that it runs on
    // beside the dialog the map maker brought forward.
    virtual void on_activate();
    virtual void on_ok();
    virtual void on_cancel();
    virtual void on_command_892();
    virtual void on_set_as_defaults();
    virtual void on_use_defaults() {}
    virtual void on_draw_item(const dialog_draw_t& draw);
    virtual void on_select_end_ok(int control) { (void)control; }
    virtual void on_close_up(int control) { (void)control; }
    virtual void on_kill_focus(int control) { (void)control; }
    virtual void on_selection_change(int control) { (void)control; }
    virtual void on_edit_change(int control) { (void)control; }
    virtual void on_button(int control) { (void)control; }
    virtual void on_radio(int control) { (void)control; }
    virtual void on_check(int control) { (void)control; }
    virtual void on_hscroll(int control, int position)
    {
        (void)control;
        (void)position;
    }
    // An owner-drawn entry's height in pixels; measure.height holds the
    // back end's own.
    virtual void on_measure_item(dialog_measure_t& measure) { (void)measure; }
    // An upright trackbar moved.
    virtual void on_vscroll(int control, int position)
    {
        (void)control;
        (void)position;
    }
    virtual void restore_items();
    virtual void commit_items();

    // The live-editing handlers: live dialogs call them from on_ok and
    // on_cancel. Both end with close_open_dialog.
    void on_ok_live();
    void on_cancel_live();

    // Control helpers; every one fails on a missing control.
    bool enable_control(int control, bool enabled);
    bool list_selected_data(int control, int64_t& out) const;
    bool list_selected_texts(std::vector<std::string>& out) const;
    bool list_select_data(int control, int64_t data);
    int combo_add(int control, std::string_view text, int64_t data);
    bool combo_selected_data(int control, int64_t& out) const;
    // The form of the combos whose item data is a byte: only the low byte
    // of the selected entry's data is taken.
    bool combo_selected_byte(int control, uint8_t& out) const;
    bool combo_selected_text(int control, std::string& out) const;
    bool combo_select_data(int control, int64_t data);
    // Selects the first entry beginning with the text, case-insensitive.
    bool combo_select_prefix(int control, std::string_view prefix);
    // The selected entry's text as a token; false without a selection or
    // for text that is no token.
    bool combo_selected_token(int control, token_t& out) const;
    // Selects the first entry beginning with the token's text.
    bool combo_select_token(int control, token_t token);
    // Selects the entry whose data is -1 for a null or dead link, or d with
    // list[d] the linked unit.
    bool select_link_in_combo(int control, const std::vector<unit_base_t*>& list, const unit_base_t* link);
    // Only a whole integer is taken, its low 16 bits.
    bool get_int16(int control, int16_t& out) const;
    // Empty text and text that is no whole number read as no value: out
    // keeps what it held, so a field typed half way writes nothing.
    bool get_float(int control, float& out) const;
    bool set_float(int control, float value);
    bool set_text(int control, std::string_view text);
    bool get_text(int control, std::string& out) const;
    void save_window_position();
    void fill_distance_combo(int control);
    void fill_terrain_material_combos(const core_resource_server_u& server, const int* controls, int count);
    void fill_terrain_profile_combos(const core_resource_server_u& server, const int* controls, int count);
    void fill_vegetation_combos(const core_resource_server_u& server, const int* controls, int count);
    // Shows the 300 x 200 preview at a point of the dialog (pixels).
    void show_preview_at(int x, int y);
    // Replaces the polyline and draws the preview again at once.
    void set_preview_points(std::vector<std::pair<int, int>> points);
    void preview_terrain_profile(const core_resource_server_u& server, int32_t index);
    // Prepares every edited item until its segment is ready, a bounded
    // number of times (an error line names an item that never is).
    void build_segments_now();

    // The common-value helpers over the edited items that still live.
    bool common_value_16(size_t offset, int16_t& out) const;
    bool common_value_32(size_t offset, int32_t& out) const;
    bool common_float(size_t offset, float& out) const;
    bool common_flags(uint32_t mask, bool& out) const;
    // A unit link at the offset (a link_ptr_t); a dead link counts as null.
    bool common_link(size_t offset, unit_base_t*& out) const;
    // The view-distance class (0 "Default" to 3 "Far").
    bool common_view_class(uint32_t& out) const;
    void set_value_16(size_t offset, int16_t value);
    void set_value_32(size_t offset, int32_t value);
    void set_value_float(size_t offset, float value);
    void set_flags(uint32_t mask, bool on);
    void replace_flags(uint32_t mask, uint32_t value);
    // References kept; a dead unit is stored as null.
    void set_link(size_t offset, unit_base_t* unit);
    void set_view_class(uint32_t view_class);
    void copy_from_default(const kdop_item_u* item);

    // Links an item to edit, with its backup taken now.
    void add_edited_item(kdop_item_u* item);
    void clear_edited_items();

    dialog_handle_t window() const { return window_; }
    // A live dialog restores its items when it goes without OK.
    bool live = false;
    bool filling = false;
    bool is_modal = false;
    std::vector<std::pair<int, int>> preview_points;
    std::vector<link_ptr_t<kdop_item_u>> edited_items;
    std::vector<owner_ptr_t<kdop_item_u>> item_backups;

    // The tries build_segments_now gives an item.
    static constexpr int build_tries = 1000;

    // The editor that owns the dialog: its open dialog and the position of
    // modeless dialogs. Null for a dialog of no editor.
    core_editor_u* editor() const { return editor_; }
    void set_editor(core_editor_u* owner) { editor_ = owner; }

private:
    // The receiver of the window's events, routing them as the dialog
    // procedure does.
    class events_t final : public dialog_events_t {
    public:
        explicit events_t(editor_dialog_t& dialog) : dialog_(dialog) {}
        void on_init(dialog_handle_t window) override;
        void on_command(int control, int code) override;
        void on_scroll(int control, int position) override;
        void on_draw_item(const dialog_draw_t& draw) override;
        void on_measure_item(dialog_measure_t& measure) override { dialog_.on_measure_item(measure); }
        void on_vscroll(int control, int position) override;
        void on_close() override { dialog_.on_close(); }
        void on_activate() override { dialog_.on_activate(); }
        void on_destroy() override;

    private:
        editor_dialog_t& dialog_;
    };
    // Stores the value in every live edited item, each updated after its
    // store and all once more at the end.
    template <typename T>
    void set_value(size_t offset, T value);
    template <typename T>
    bool common_value(size_t offset, T& out) const;

    int32_t resource_id_;
    core_editor_u* editor_ = nullptr;
    events_t events_{*this};
    dialog_handle_t window_ = 0;
};

// The dialog that receives the latest events: the innermost modal run, else
// the open modeless dialog; null when none.
editor_dialog_t* active_dialog();

// A question with Yes and No in a box captioned "Editor": true for Yes.
bool editor_question_box(std::string_view text);
// A question with Yes, No and Cancel in a box captioned "Editor".
dialog_answer_t editor_question_cancel_box(std::string_view text);
// A warning with OK in a box captioned "Editor".
void editor_warning_box(std::string_view text);
// The map file dialog, filtered to map data (mbd), unit files (kul) and all
// files. `path` receives the full chosen path inside the mounted tree; a
// path outside the map folders ("/map/" and "/home/") is refused with a
// warning box and answers false.
bool editor_file_dialog(std::string& path, bool open, std::string_view folder, std::string_view extension,
                        std::string_view initial_name);
// The filter a default extension preselects: 2 kul, 1 mbd, else 3.
int editor_file_filter_index(std::string_view extension);

// A stamp choice the Select Stamp dialog edits.
struct stamp_choice_t {
    link_ptr_t<stamp_data_u> stamp;
    // Terrain material index - 1.
    int32_t material = 0;
};

// Runs a tool dialog modally: 1 Find, 2 Select Stamp (argument: its
// stamp_choice_t), 4 Material / Distance replacement; -1 for any other
// kind. The end code.
int run_tool_dialog(void* argument, int kind);

// The progress box of long operations: a modeless window with one line of
// text (control 900). It is the open progress box while it lives.
class progress_dialog_t final : public editor_dialog_t {
public:
    static constexpr int32_t resource = 121;
    explicit progress_dialog_t(std::string_view caption);
    ~progress_dialog_t() override;
};
progress_dialog_t* progress_dialog();

// Shows the text in the open progress box and repaints the windows. Input
// waits until the operation ends, so that no click changes or deletes what
// the operation walks.
void progress_text(std::string_view text);

// The terrain profile's preview polyline in a 300 x 200 preview, from its
// heights and steps: no points without a height; a flat profile draws the
// middle line; only the heights that have a step are drawn.
std::vector<std::pair<int, int>> terrain_profile_points(const std::vector<float>& heights,
                                                        const std::vector<float>& steps);

}  // namespace zarel
