/*
 * Connects the editor's dialogs to a window backend and to the items they edit. A dialog looks up
 * its registered template and hands it to the backend; window events come back through events_t
 * and go on to the dialog's handlers, with edit notifications held back while fill runs. Live
 * editing writes straight into the items and keeps one backup beside each: committing brings the
 * backups up to date, restoring copies them back. The event record, the templates, the open
 * windows and the current progress box are shared by all dialogs.
 */
#include "gamesup/management/editor/dialog/editor_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "game/game_process.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/road_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "platform/gtk_dialog_backend.h"
#include "platform/null_dialog_backend.h"
#include "system/home_folder.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// As a function-local static the record is created by the first call, so it can be used during
// static initialization too. The templates and the open windows are held the same way.
std::vector<editor_dialog_event_t>& events()
{
    static std::vector<editor_dialog_event_t> record;
    return record;
}

void note(int32_t id, editor_dialog_action_t action) { events().push_back({id, action}); }

std::map<int32_t, dialog_template_t>& templates()
{
    static std::map<int32_t, dialog_template_t> registered;
    return registered;
}

// The dialogs that have a window, oldest first: the last one receives the
// latest events. A modal run is added for its duration and leaves the
// modeless dialog below it in place.
std::vector<editor_dialog_t*>& open_windows()
{
    static std::vector<editor_dialog_t*> open;
    return open;
}

// A dialog that is not in the list is no error. Several paths may report the same window gone,
// such as on_destroy followed by the destructor.
void forget_window(editor_dialog_t* dialog)
{
    auto& open = open_windows();
    open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
}

// Not owned: the progress dialog sets it when it is built and takes it back when it is destroyed.
progress_dialog_t* current_progress = nullptr;

// Both ends belong to the range.
bool in_range(int control, int first, int last) { return control >= first && control <= last; }

// Each edited item takes the change and updates at once; then every item
// updates again, so that each sees what the change did to the items after it.
template <typename F>
void change_items(const std::vector<link_ptr_t<kdop_item_u>>& items, F&& change)
{
    for (const link_ptr_t<kdop_item_u>& link : items)
        if (kdop_item_u* item = link.get()) {
            change(*item);
            item->update_bounds(true);
        }
    for (const link_ptr_t<kdop_item_u>& link : items)
        if (kdop_item_u* item = link.get())
            item->update_bounds(true);
}

}  // namespace

const std::vector<editor_dialog_event_t>& editor_dialog_events() { return events(); }

void clear_editor_dialog_events() { events().clear(); }

// A second template with the same id replaces the first.
void register_editor_dialog_template(const dialog_template_t& dialog) { templates()[dialog.id] = dialog; }

// The pointer leads into the map, whose nodes do not move when others are added. It stays valid
// until the templates are cleared; registering the id again changes the template it points to.
const dialog_template_t* editor_dialog_template(int32_t resource_id)
{
    auto found = templates().find(resource_id);
    return found == templates().end() ? nullptr : &found->second;
}

void clear_editor_dialog_templates() { templates().clear(); }

// Tries each id of the range and returns how many templates were registered. A file that does not
// exist is passed over silently, and a bad one does not stop the rest.
uint32_t load_editor_dialog_templates(const char* folder)
{
    uint32_t loaded = 0;
    for (int id = dialog_template_first_id; id <= dialog_template_last_id; ++id) {
        // The folder is joined as it stands, so it must end in a slash: "dialogs/" and id 117 give
        // "dialogs/117.dlg". Null counts as an empty folder.
        const std::string path = std::string(folder ? folder : "") + std::to_string(id) + ".dlg";
        if (!fs_file_exists(path.c_str()))
            continue;
        std::unique_ptr<file_t> file = fs_open_read(path.c_str());
        const uint64_t size = file ? file->get_size() : 0;
        // The size is tested before the text is allocated, so an oversized file costs no memory. A
        // file that cannot be opened is logged here with 0 bytes.
        if (!file || size > dialog_template_max_bytes) {
            log_error("[Editor] Dialog template '%s' cannot be read (%llu bytes).", path.c_str(),
                      static_cast<unsigned long long>(size));
            continue;
        }
        std::string text(size_t(size), '\0');
        // An empty file skips the read and goes to the parser as empty text.
        if (size && !file->read(text.data(), size)) {
            log_error("[Editor] Dialog template '%s' cannot be read.", path.c_str());
            continue;
        }
        dialog_template_t dialog;
        if (!load_dialog_template(text, path.c_str(), dialog))
            continue;
        // The file name and the id inside must agree; otherwise the template would be registered
        // under, and could replace, that of another dialog.
        if (dialog.id != id) {
            log_error("[Editor] Dialog template '%s' holds dialog %d; it is not used.", path.c_str(), dialog.id);
            continue;
        }
        register_editor_dialog_template(dialog);
        ++loaded;
    }
    return loaded;
}

// Gives a backend in every case, so callers need no test. The fallback is not registered:
// dialog_backend() still reports none, and install_editor_dialog_backend can set a real one later.
dialog_backend_t& editor_dialog_backend()
{
    if (dialog_backend_t* set = dialog_backend())
        return *set;
    static null_dialog_backend_t fallback;
    return fallback;
}

namespace {

// Owns the backend made by install_editor_dialog_backend. One that was set from elsewhere is never
// held here.
std::unique_ptr<dialog_backend_t>& installed_backend()
{
    static std::unique_ptr<dialog_backend_t> installed;
    return installed;
}

}  // namespace

void install_editor_dialog_backend()
{
    // A backend that is already set stays in use.
    if (dialog_backend())
        return;
    std::unique_ptr<dialog_backend_t>& installed = installed_backend();
    installed = make_gtk_dialog_backend();
    if (!installed)
        installed = std::make_unique<null_dialog_backend_t>();
    // A modal dialog's wait reads the game window's messages, so that the
    // window learns it lost the focus and lets the pointer go to the dialog.
    installed->set_modal_wait(pump_window_messages);
    // The registration is a plain pointer; ownership stays with installed_backend, so release must
    // withdraw it before destroying the object.
    set_dialog_backend(installed.get());
}

void release_editor_dialog_backend()
{
    std::unique_ptr<dialog_backend_t>& installed = installed_backend();
    // If another backend has been set since, it is not ours to withdraw, and nothing is released.
    if (!installed || dialog_backend() != installed.get())
        return;
    set_dialog_backend(nullptr);
    installed.reset();
}

editor_dialog_t* active_dialog() { return open_windows().empty() ? nullptr : open_windows().back(); }

// ---- the window's events, routed as the dialog procedure routes them

void editor_dialog_t::events_t::on_init(dialog_handle_t window)
{
    // The handle must be stored first, because fill reaches its controls through it and
    // create_modeless stores its own result only after the backend has returned.
    dialog_.window_ = window;
    dialog_.on_init_dialog();
    // Only the fill is covered: notifications caused by on_init_dialog itself still reach the
    // handlers.
    dialog_.filling = true;
    dialog_.fill();
    dialog_.filling = false;
}

void editor_dialog_t::events_t::on_command(int control, int code)
{
    editor_dialog_t& d = dialog_;
    // By notification first; nothing a fill causes reaches the handlers.
    if (!d.filling) {
        switch (code) {
        case dialog_notify_select_end_ok: d.on_select_end_ok(control); break;
        case dialog_notify_close_up: d.on_close_up(control); break;
        case dialog_notify_kill_focus: d.on_kill_focus(control); break;
        case dialog_notify_selection_change: d.on_selection_change(control); break;
        case dialog_notify_edit_change: d.on_edit_change(control); break;
        default: break;
        }
    }
    // A combo's or list's notification is no click of a button of the same
    // number range, so only clicks go on by number.
    if (code != dialog_notify_clicked)
        return;
    // These five are answered even during a fill. A handler may close the dialog and thereby
    // delete it, so the dialog is not touched after the call.
    switch (control) {
    case 1: d.on_ok(); return;
    case 2: d.on_cancel(); return;
    case 890: d.on_set_as_defaults(); return;
    case 891: d.on_use_defaults(); return;
    case 892: d.on_command_892(); return;
    default: break;
    }
    if (d.filling)
        return;
    // A click outside the three ranges is dropped: 1069 is still a button, 1070 reaches no
    // handler.
    if (in_range(control, 1050, 1069)) {
        d.on_button(control);
    } else if (in_range(control, 1090, 1119)) {
        d.on_radio(control);
    } else if (in_range(control, 1130, 1149)) {
        // A click never leaves a box indeterminate: only a fill shows it.
        dialog_backend_t& backend = editor_dialog_backend();
        if (backend.check_state(d.window_, control) == dialog_check_t::indeterminate)
            backend.set_check(d.window_, control, dialog_check_t::unchecked);
        // Called after the box has been settled, because a handler reads the state back from the
        // control.
        d.on_check(control);
    }
}

void editor_dialog_t::events_t::on_scroll(int control, int position)
{
    if (!dialog_.filling)
        dialog_.on_hscroll(control, position);
}

void editor_dialog_t::events_t::on_vscroll(int control, int position)
{
    if (!dialog_.filling)
        dialog_.on_vscroll(control, position);
}

void editor_dialog_t::events_t::on_draw_item(const dialog_draw_t& draw)
{
    // The preview child draws the polyline; owner-drawn controls their own.
    if (draw.control == 0 && draw.canvas)
        dialog_.draw_preview(*draw.canvas);
    else
        dialog_.on_draw_item(draw);
}

void editor_dialog_t::events_t::on_destroy()
{
    // If the window goes by itself, the handle is still valid during this call. Clearing it
    // afterwards keeps the destructor from destroying the window a second time.
    dialog_.on_destroy();
    dialog_.window_ = 0;
    forget_window(&dialog_);
}

// ---- the base

editor_dialog_t::editor_dialog_t(int32_t resource_id) : resource_id_(resource_id) { note(resource_id, EDA_opened); }

editor_dialog_t::~editor_dialog_t()
{
    note(resource_id_, EDA_destroyed);
    // After an OK this changes nothing, since commit_items has made the backups equal to the
    // items. It takes back only edits that were never confirmed, for example when the dialog is
    // closed from outside.
    if (live)
        restore_items();
    edited_items.clear();
    item_backups.clear();
    if (window_) {
        dialog_backend_t& backend = editor_dialog_backend();
        if (is_modal) {
            backend.end_modal(window_, -1);
        } else {
            save_window_position();
            // Destroying the window can call back into on_destroy, so the member is already
            // cleared by then and the handle lives on in a local.
            const dialog_handle_t going = window_;
            window_ = 0;
            backend.destroy(going);
        }
    }
    forget_window(this);
}

// Blocks until the dialog ends and returns its code. The handlers below give 0 for Cancel, 1 for
// OK, 2 for "set as defaults" and 3 for command 892; -1 means that no dialog could be created.
int editor_dialog_t::run_modal()
{
    note(resource_id_, EDA_cursor_shown);
    note(resource_id_, EDA_ran_modal);
    const dialog_template_t* dialog = editor_dialog_template(resource_id());
    if (!dialog) {
        log_info("[Editor] Dialog template %d is not available yet: the dialog answers Cancel.", resource_id());
        return 0;
    }
    is_modal = true;
    // Entered before the call, since the backend returns only when the dialog is over, and
    // active_dialog has to find it meanwhile. The window may have removed the entry itself by the
    // time forget_window runs.
    open_windows().push_back(this);
    const int code = editor_dialog_backend().run_modal(*dialog, events_);
    forget_window(this);
    window_ = 0;
    if (code == -1)
        log_error("Failed to create dialog box! (%u)", unsigned(resource_id()));
    return code;
}

// False only when the backend fails to make the window. Without a template or a display the result
// is true and the dialog object lives on without a window, so callers must still test window().
bool editor_dialog_t::create_modeless(bool keep_main_window)
{
    note(resource_id_, EDA_shown);
    const dialog_template_t* dialog = editor_dialog_template(resource_id());
    if (!dialog) {
        log_info("[Editor] Dialog template %d is not available yet: the dialog shows nothing.", resource_id());
        return true;
    }
    is_modal = false;
    if (!editor_dialog_backend().shows_windows())
        return true;  // no display: the dialog lives without a window
    // Opens where save_window_position last stored a dialog's place in the editor, or at 0, 0
    // without an editor.
    int x = 0, y = 0;
    if (editor_) {
        x = editor_->dialog_position[0];
        y = editor_->dialog_position[1];
    }
    // Entered before creation so that active_dialog already names this dialog while its first fill
    // runs.
    open_windows().push_back(this);
    const dialog_handle_t made = editor_dialog_backend().create_modeless(*dialog, events_, x, y);
    if (!made) {
        forget_window(this);
        // on_init may have stored a handle before the creation failed.
        window_ = 0;
        log_error("[Editor] Failed to create the dialog window of template %d.", resource_id());
        return false;
    }
    window_ = made;
    // The main window is hidden only once the dialog exists, so a failure does not leave the user
    // without both.
    if (!keep_main_window)
        hide_main_window();
    return true;
}

// Fills the controls anew each time, with the handlers held back, and does so even without a
// window.
void editor_dialog_t::show()
{
    note(resource_id_, EDA_shown);
    filling = true;
    fill();
    filling = false;
    if (window_)
        editor_dialog_backend().show_window(window_, true);
}

// Leaves two events in the record, the refresh and then the one from show.
void editor_dialog_t::refresh()
{
    note(resource_id_, EDA_refreshed);
    show();
}

void editor_dialog_t::bring_to_front()
{
    note(resource_id_, EDA_brought_to_front);
    if (window_)
        editor_dialog_backend().show_window(window_, true);
}

void editor_dialog_t::close_open_dialog()
{
    // A dialog that is not the editor's current one is left open. After this call the caller must
    // not touch its members, because the object may be gone.
    if (editor_ && editor_->dialog() == this)
        editor_->close_dialog();  // deletes this very dialog
}

// Takes away the window only; the dialog object stays. A modal window is left to end_modal.
void editor_dialog_t::destroy_modeless()
{
    if (!window_ || is_modal)
        return;
    // The position can be read only while the handle is still in window_.
    save_window_position();
    const dialog_handle_t going = window_;
    window_ = 0;
    editor_dialog_backend().destroy(going);
    forget_window(this);
}

void editor_dialog_t::draw_preview(dialog_canvas_t& canvas)
{
    // A line needs two points; with fewer the preview stays empty.
    if (preview_points.size() >= 2)
        canvas.polyline(preview_points, 0x000000);
}

void editor_dialog_t::on_activate()
{
    if (core_game_proc_t* game = core_game_process())
        game->activation_request = true;
}

// Applies in both modes, but closes only a modal window. A modeless dialog stays open here;
// on_ok_live is the variant that closes it.
void editor_dialog_t::on_ok()
{
    apply();
    if (is_modal && window_)
        editor_dialog_backend().end_modal(window_, 1);
}

// Nothing is applied, and the base does not restore items either; on_cancel_live does that.
void editor_dialog_t::on_cancel()
{
    if (is_modal && window_)
        editor_dialog_backend().end_modal(window_, 0);
}

// Works as OK does, but ends with 3, so the caller of run_modal can tell the two apart.
void editor_dialog_t::on_command_892()
{
    apply();
    if (is_modal && window_)
        editor_dialog_backend().end_modal(window_, 3);
}

void editor_dialog_t::on_set_as_defaults()
{
    apply();
    if (is_modal && window_)
        editor_dialog_backend().end_modal(window_, 2);
}

void editor_dialog_t::on_draw_item(const dialog_draw_t& draw) { (void)draw; }

void editor_dialog_t::on_ok_live()
{
    // Must come before the closing: that deletes the dialog, and its destructor copies the backups
    // back. Without the commit every edit would be undone by OK.
    commit_items();
    close_open_dialog();
}

void editor_dialog_t::on_cancel_live()
{
    // The destructor restores once more from the same backups, which gives the same values. Doing
    // it here also covers a dialog that the editor does not hold as its current one.
    restore_items();
    close_open_dialog();
}

// ---- live editing

void editor_dialog_t::add_edited_item(kdop_item_u* item)
{
    if (!item || !item->is_live())
        return;
    // The backup is made from the item's own descriptor, so both sides of copy_properties have the
    // same type.
    unit_base_t* made = create_unit_in_default_system(item->get_descriptor());
    if (!made) {
        log_error("[Editor] No backup of the edited item could be made; it is not edited.");
        return;
    }
    owner_ptr_t<kdop_item_u> backup(static_cast<kdop_item_u*>(made));
    backup->copy_properties(item);
    // Both lists grow together, and index i pairs an item with its backup. An item without a
    // backup is therefore not added at all.
    edited_items.emplace_back(item);
    item_backups.push_back(std::move(backup));
}

// Drops the backups without copying them back, so changes made so far stay in the items.
void editor_dialog_t::clear_edited_items()
{
    edited_items.clear();
    item_backups.clear();
}

void editor_dialog_t::commit_items()
{
    // The item is the source here, the reverse of restore_items.
    for (size_t i = 0; i < item_backups.size() && i < edited_items.size(); ++i)
        if (kdop_item_u* item = edited_items[i].get())
            item_backups[i]->copy_properties(item);
}

void editor_dialog_t::restore_items()
{
    const size_t n = std::min(item_backups.size(), edited_items.size());
    for (size_t i = 0; i < n; ++i)
        if (kdop_item_u* item = edited_items[i].get()) {
            item->copy_properties(item_backups[i].get());
            item->update_bounds(true);
        }
    // The first pass updated some items while later ones still held edited values. The second lets
    // each see its neighbours restored.
    for (size_t i = 0; i < n; ++i)
        if (kdop_item_u* item = edited_items[i].get())
            item->update_bounds(true);
}

// True if at least one item is left and all of them hold the same bytes at the offset. Values 4,
// 4, 4 give true and 4; with 4, 4, 5 the third item ends the search with false. Without agreement
// out keeps its old value, so callers must go by the result.
template <typename T>
bool editor_dialog_t::common_value(size_t offset, T& out) const
{
    bool found = false;
    T value{};
    for (const link_ptr_t<kdop_item_u>& link : edited_items) {
        const kdop_item_u* item = link.get();
        if (!item)
            continue;
        T here;
        // The offset counts from the start of the kdop_item_u, and must be valid for the type of
        // every edited item. Copying the bytes needs no aligned or typed access.
        std::memcpy(&here, reinterpret_cast<const char*>(item) + offset, sizeof here);
        // Bytes are compared, not numbers: 0.0 and -0.0 count as different, two NaNs with the same
        // bits as equal.
        if (found && std::memcmp(&here, &value, sizeof here) != 0)
            return false;
        value = here;
        found = true;
    }
    if (found)
        out = value;
    return found;
}

// Writes raw bytes, so it suits plain values only. Links go through set_link, which uses their
// assign.
template <typename T>
void editor_dialog_t::set_value(size_t offset, T value)
{
    change_items(edited_items, [&](kdop_item_u& item) {
        std::memcpy(reinterpret_cast<char*>(&item) + offset, &value, sizeof value);
    });
}

bool editor_dialog_t::common_value_16(size_t offset, int16_t& out) const { return common_value(offset, out); }
bool editor_dialog_t::common_value_32(size_t offset, int32_t& out) const { return common_value(offset, out); }
bool editor_dialog_t::common_float(size_t offset, float& out) const { return common_value(offset, out); }

// The masked bits must agree as a whole, while out only tells whether any of them is set. With
// mask 0x3, items holding 0x1 and 0x2 differ and give false; two items holding 0x1 give true with
// out true.
bool editor_dialog_t::common_flags(uint32_t mask, bool& out) const
{
    bool found = false;
    uint32_t value = 0;
    for (const link_ptr_t<kdop_item_u>& link : edited_items) {
        const kdop_item_u* item = link.get();
        if (!item)
            continue;
        const uint32_t here = item->item_flags & mask;
        if (found && here != value)
            return false;
        value = here;
        found = true;
    }
    if (found)
        out = value != 0;
    return found;
}

// Compares the units the links lead to. Items whose links are all empty do agree: the result is
// true and out is null, unlike the false for differing links.
bool editor_dialog_t::common_link(size_t offset, unit_base_t*& out) const
{
    bool found = false;
    unit_base_t* value = nullptr;
    for (const link_ptr_t<kdop_item_u>& held : edited_items) {
        const kdop_item_u* item = held.get();
        if (!item)
            continue;
        // The member at the offset must really be a link_ptr_t; nothing here can check that.
        const auto* link = reinterpret_cast<const link_ptr_t<unit_base_t>*>(reinterpret_cast<const char*>(item) + offset);
        unit_base_t* here = link->get();
        if (found && here != value)
            return false;
        value = here;
        found = true;
    }
    if (found)
        out = value;
    return found;
}

bool editor_dialog_t::common_view_class(uint32_t& out) const
{
    bool found = false;
    uint32_t value = 0;
    for (const link_ptr_t<kdop_item_u>& held : edited_items) {
        const kdop_item_u* item = held.get();
        if (!item)
            continue;
        if (found && item->stored_view_class() != value)
            return false;
        value = item->stored_view_class();
        found = true;
    }
    if (found)
        out = value;
    return found;
}

// A unit that is no longer live is stored as no link. assign is used instead of a byte copy so
// that the link type handles the change itself.
void editor_dialog_t::set_link(size_t offset, unit_base_t* unit)
{
    unit_base_t* live = unit && unit->is_live() ? unit : nullptr;
    change_items(edited_items, [&](kdop_item_u& item) {
        reinterpret_cast<link_ptr_t<unit_base_t>*>(reinterpret_cast<char*>(&item) + offset)->assign(live);
    });
}

void editor_dialog_t::set_view_class(uint32_t view_class)
{
    change_items(edited_items, [&](kdop_item_u& item) { item.set_stored_view_class(view_class); });
}

void editor_dialog_t::set_value_16(size_t offset, int16_t value) { set_value(offset, value); }
void editor_dialog_t::set_value_32(size_t offset, int32_t value) { set_value(offset, value); }
void editor_dialog_t::set_value_float(size_t offset, float value) { set_value(offset, value); }

void editor_dialog_t::set_flags(uint32_t mask, bool on) { replace_flags(mask, on ? mask : 0u); }

// Bits outside the mask keep their state, and value bits outside it are ignored. Flags 1101 with
// mask 0110 and value 0010 become 1001, then 1011.
void editor_dialog_t::replace_flags(uint32_t mask, uint32_t value)
{
    change_items(edited_items, [&](kdop_item_u& item) { item.item_flags = (item.item_flags & ~mask) | (value & mask); });
}

// The backups are not touched, so Cancel can still bring back what the items held before. A null
// source changes nothing.
void editor_dialog_t::copy_from_default(const kdop_item_u* source)
{
    if (!source)
        return;
    change_items(edited_items, [&](kdop_item_u& item) { item.copy_properties(source); });
}

void editor_dialog_t::build_segments_now()
{
    for (const link_ptr_t<kdop_item_u>& link : edited_items) {
        kdop_item_u* item = link.get();
        if (!item || !item->get_segment())
            continue;
        // prepare may need several calls before the segment is ready, and the limit keeps one that
        // never gets there from hanging the editor. The segment is fetched anew each time because
        // prepare may take it away.
        int tries = 0;
        while (!(item->get_segment()->flags & SEGF_ready) && tries < build_tries) {
            item->prepare(false);
            ++tries;
            if (!item->get_segment())
                break;
        }
        if (item->get_segment() && !(item->get_segment()->flags & SEGF_ready))
            log_error("[Editor] The segment of item %u (%s) is not ready after %d tries; it is left as it is.",
                      item->serial, item->get_type_name(), build_tries);
    }
}

// ---- control helpers

bool editor_dialog_t::enable_control(int control, bool enabled)
{
    return editor_dialog_backend().enable(window_, control, enabled);
}

// False when nothing is selected or the entry has no data.
bool editor_dialog_t::list_selected_data(int control, int64_t& out) const
{
    const dialog_backend_t& backend = editor_dialog_backend();
    const int at = backend.selection(window_, control);
    return at >= 0 && backend.entry_data(window_, control, at, out);
}

// Reads the multiple selection of control 1070 only. The list passed in is emptied first, even
// when the result is false.
bool editor_dialog_t::list_selected_texts(std::vector<std::string>& out) const
{
    const dialog_backend_t& backend = editor_dialog_backend();
    out.clear();
    for (int at : backend.selected_entries(window_, 1070)) {
        std::string text;
        if (backend.entry_text(window_, 1070, at, text))
            out.push_back(std::move(text));
    }
    return !out.empty();
}

// Lists and combos go through the same backend calls, so the combo helper serves both.
bool editor_dialog_t::list_select_data(int control, int64_t data) { return combo_select_data(control, data); }

int editor_dialog_t::combo_add(int control, std::string_view text, int64_t data)
{
    return editor_dialog_backend().add_entry(window_, control, text, data);
}

bool editor_dialog_t::combo_selected_data(int control, int64_t& out) const
{
    return list_selected_data(control, out);
}

bool editor_dialog_t::combo_selected_byte(int control, uint8_t& out) const
{
    int64_t data = 0;
    if (!combo_selected_data(control, data))
        return false;
    // Only the low byte is kept: 300 comes back as 44, and -1, the data of a "None" entry, as 255.
    out = uint8_t(uint64_t(data) & 0xFFu);
    return true;
}

bool editor_dialog_t::combo_selected_text(int control, std::string& out) const
{
    const dialog_backend_t& backend = editor_dialog_backend();
    const int at = backend.selection(window_, control);
    return at >= 0 && backend.entry_text(window_, control, at, out);
}

// Takes the first entry with this data. If there is none, no selection is made and the result is
// false.
bool editor_dialog_t::combo_select_data(int control, int64_t data)
{
    dialog_backend_t& backend = editor_dialog_backend();
    const int count = backend.entry_count(window_, control);
    for (int i = 0; i < count; ++i) {
        int64_t here = 0;
        if (backend.entry_data(window_, control, i, here) && here == data)
            return backend.select(window_, control, i);
    }
    return false;
}

bool editor_dialog_t::combo_select_prefix(int control, std::string_view prefix)
{
    dialog_backend_t& backend = editor_dialog_backend();
    const int at = backend.find_prefix(window_, control, prefix, -1);
    return at >= 0 && backend.select(window_, control, at);
}

// The token is parsed from the entry's text, not taken from its data. Text that is no token gives
// false and leaves out unchanged.
bool editor_dialog_t::combo_selected_token(int control, token_t& out) const
{
    std::string text;
    if (!combo_selected_text(control, text))
        return false;
    token_t token;
    if (!token_t::from_string(text.c_str(), token))
        return false;
    out = token;
    return true;
}

// Finds the entry by the token's text, matched as a prefix; the entry data plays no part.
bool editor_dialog_t::combo_select_token(int control, token_t token)
{
    char text[token_t::text_capacity];
    return token_t::to_string(token, text) && combo_select_prefix(control, text);
}

// The entry data must be indexes into this same list, with -1 for the entry that means no link. If
// the link is list[2], the entry with data 2 is chosen.
bool editor_dialog_t::select_link_in_combo(int control, const std::vector<unit_base_t*>& list,
                                           const unit_base_t* link)
{
    // A link to a dead unit is shown as no link.
    const bool none = !link || !link->is_live();
    dialog_backend_t& backend = editor_dialog_backend();
    const int count = backend.entry_count(window_, control);
    for (int i = 0; i < count; ++i) {
        int64_t data = 0;
        if (!backend.entry_data(window_, control, i, data))
            continue;
        const bool match = none ? data == -1 : data >= 0 && uint64_t(data) < list.size() && list[size_t(data)] == link;
        if (match)
            return backend.select(window_, control, i);
    }
    return false;
}

bool editor_dialog_t::get_int16(int control, int16_t& out) const
{
    int value = 0;
    if (!editor_dialog_backend().get_int(window_, control, value))
        return false;
    // Keeps the low 16 bits, with no range check: 65535 becomes -1 and 70000 becomes 4464.
    out = int16_t(uint16_t(uint32_t(value) & 0xFFFFu));
    return true;
}

bool editor_dialog_t::get_float(int control, float& out) const
{
    return editor_dialog_backend().get_float(window_, control, out);
}

bool editor_dialog_t::set_float(int control, float value)
{
    return editor_dialog_backend().set_float(window_, control, value);
}

bool editor_dialog_t::set_text(int control, std::string_view text)
{
    return editor_dialog_backend().set_text(window_, control, text);
}

bool editor_dialog_t::get_text(int control, std::string& out) const
{
    return editor_dialog_backend().get_text(window_, control, out);
}

// Needs the live handle, so it has to run before window_ is cleared. If the backend cannot tell
// the position, the editor keeps the last one.
void editor_dialog_t::save_window_position()
{
    int x = 0, y = 0;
    if (editor_ && window_ && editor_dialog_backend().window_position(window_, x, y)) {
        editor_->dialog_position[0] = x;
        editor_->dialog_position[1] = y;
    }
}

void editor_dialog_t::fill_distance_combo(int control)
{
    dialog_backend_t& backend = editor_dialog_backend();
    backend.clear_entries(window_, control);
    static const char* const names[] = {"Default", "Close", "Middle", "Far"};
    // Data and position are the same here, 0 for "Default" up to 3 for "Far".
    for (int i = 0; i < 4; ++i)
        backend.add_entry(window_, control, names[i], i);
}

void editor_dialog_t::fill_terrain_material_combos(const core_resource_server_u& server, const int* controls,
                                                   int count)
{
    dialog_backend_t& backend = editor_dialog_backend();
    // Emptied before the list is tested, so a server without materials leaves no old entries
    // behind.
    for (int c = 0; c < count; ++c)
        backend.clear_entries(window_, controls[c]);
    const terrain_materials_u* list = server.terrain_materials.get();
    if (!list)
        return;
    // Entry 0 is the default material, chosen by no entry.
    for (uint32_t i = 1; i < list->material.count(); ++i) {
        const resource_unit_u* material = list->material[i].get();
        if (!material || !material->get_item())
            continue;
        const std::string path = material->get_item()->name().c_str();
        // Only the file name is shown: "ground/rock.mat" becomes "rock.mat".
        const size_t slash = path.find_last_of('/');
        const std::string text = slash == std::string::npos ? path : path.substr(slash + 1);
        if (text == "notfound.mat")
            continue;
        // The data is one less than the list index, so material 1 carries 0. Materials that were
        // skipped leave gaps and do not shift the others.
        for (int c = 0; c < count; ++c)
            backend.add_entry(window_, controls[c], text, int64_t(i) - 1);
    }
}

void editor_dialog_t::fill_terrain_profile_combos(const core_resource_server_u& server, const int* controls,
                                                  int count)
{
    dialog_backend_t& backend = editor_dialog_backend();
    for (int c = 0; c < count; ++c)
        backend.clear_entries(window_, controls[c]);
    for (uint32_t i = 0; i < server.terrain_profiles.count(); ++i) {
        // A profile without a name gets no entry. The rest carry their index in the server's list,
        // which is what preview_terrain_profile expects.
        const terrain_profile_u* profile = server.terrain_profiles.at(i);
        if (!profile || profile->name.length() == 0)
            continue;
        for (int c = 0; c < count; ++c)
            backend.add_entry(window_, controls[c], profile->name.c_str(), i);
    }
}

void editor_dialog_t::fill_vegetation_combos(const core_resource_server_u& server, const int* controls, int count)
{
    dialog_backend_t& backend = editor_dialog_backend();
    for (int c = 0; c < count; ++c)
        backend.clear_entries(window_, controls[c]);
    for (uint32_t i = 0; i < server.vegetation_sets.count(); ++i) {
        const vegetation_data_u* vegetation = server.vegetation_sets.at(i);
        if (!vegetation)
            continue;
        for (int c = 0; c < count; ++c)
            backend.add_entry(window_, controls[c], vegetation->name.c_str(), i);
    }
    // The -1 is the value by which select_link_in_combo finds the entry for an empty link.
    for (int c = 0; c < count; ++c)
        backend.add_entry(window_, controls[c], " None", -1);
}

void editor_dialog_t::show_preview_at(int x, int y)
{
    if (window_)
        editor_dialog_backend().show_preview(window_, x, y);
}

void editor_dialog_t::set_preview_points(std::vector<std::pair<int, int>> points)
{
    // The points are kept even without a window; draw_preview reads them whenever the preview,
    // control 0, is painted.
    preview_points = std::move(points);
    if (window_)
        editor_dialog_backend().redraw(window_, 0);
}

// Places the profile in preview pixels, starting at x 10, with height 0 at y 100 and greater
// heights further up. Heights 0, 10 with steps 0, 10 give a width of 20, so 14 pixels per unit
// across and 8 per unit up: the points are (10, 100), (150, 20) and (290, 20).
std::vector<std::pair<int, int>> terrain_profile_points(const std::vector<float>& heights,
                                                        const std::vector<float>& steps)
{
    std::vector<std::pair<int, int>> points;
    // Only the heights that have a step can be placed.
    const size_t n = std::min(heights.size(), steps.size());
    if (n == 0)
        return points;
    float hmin = 9999999.0f, hmax = -9999999.0f, total = 0.0f;
    for (size_t k = 0; k < n; ++k) {
        // The points are still empty at this stage. A value that is not finite would spoil the
        // scales and could not be converted to int.
        if (!std::isfinite(heights[k]) || !std::isfinite(steps[k]))
            return points;
        hmin = std::min(hmin, heights[k]);
        hmax = std::max(hmax, heights[k]);
        total += steps[k];
    }
    // The last step counts twice, because the line is carried on by one more such step after the
    // last height.
    const float width = total + steps[n - 1];
    // Steps that add up to nothing put all points at x 10 instead of dividing by zero.
    const float sx = width > 0.0f ? 280.0f / width : 0.0f;
    const float span = std::fabs(hmax - hmin);
    // A flat profile is a straight line through the middle.
    const bool flat = !(span > 0.0f);
    const float sy = flat ? 0.0f : 80.0f / span;
    auto y_of = [&](float height) { return flat ? 100 : int(100.0f - std::floor(height * sy)); };
    int x = 10;
    for (size_t k = 0; k < n; ++k) {
        // Each step is rounded down on its own, so with uneven steps the line can end a few pixels
        // short of 290. The first step moves nothing, as the first height sits at the start.
        if (k > 0)
            x += int(std::floor(steps[k] * sx));
        points.emplace_back(x, y_of(heights[k]));
    }
    // The closing point repeats the last height, which ends the profile in a level piece.
    x += int(std::floor(steps[n - 1] * sx));
    points.emplace_back(x, y_of(heights[n - 1]));
    return points;
}

void editor_dialog_t::preview_terrain_profile(const core_resource_server_u& server, int32_t index)
{
    std::vector<float> heights, steps;
    // An index outside the list, such as -1 for no choice, leaves both lists empty, and the
    // preview is cleared.
    if (index >= 0 && uint32_t(index) < server.terrain_profiles.count())
        if (const terrain_profile_u* profile = server.terrain_profiles.at(uint32_t(index))) {
            for (uint32_t k = 0; k < profile->height.count(); ++k)
                heights.push_back(profile->height[k]);
            for (uint32_t k = 0; k < profile->step.count(); ++k)
                steps.push_back(profile->step[k]);
        }
    set_preview_points(terrain_profile_points(heights, steps));
}

// ---- free functions

bool editor_question_box(std::string_view text)
{
    // Any answer other than yes, whatever its cause, counts as no.
    return editor_dialog_backend().message_box("Editor", text, dialog_box_kind_t::question_yes_no) ==
           dialog_answer_t::yes;
}

dialog_answer_t editor_question_cancel_box(std::string_view text)
{
    return editor_dialog_backend().message_box("Editor", text, dialog_box_kind_t::question_yes_no_cancel);
}

void editor_warning_box(std::string_view text)
{
    editor_dialog_backend().message_box("Editor", text, dialog_box_kind_t::warning_ok);
}

// The number is the 1-based place in the filter list of editor_file_dialog, so the two must be
// changed together. The extension comes without its dot, and unknown ones select "All Files".
int editor_file_filter_index(std::string_view extension)
{
    if (extension == "kul")
        return 2;
    if (extension == "mbd")
        return 1;
    return 3;
}

namespace {

// The host folder of the tree's "/home/", for a chooser of host paths.
std::string home_root()
{
    const char* home = home_path();
    // Trailing slashes go, so that "/home" can be replaced by the root and back without doubling
    // one. A missing home, or one that is just "/", gives an empty root, which editor_file_dialog
    // treats as no home folder.
    std::string root = home ? home : "";
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root;
}

}  // namespace

// Returns true only with a path in the form of the mounted tree. On Cancel or a refused file, path
// keeps what it held.
bool editor_file_dialog(std::string& path, bool open, std::string_view folder, std::string_view extension,
                        std::string_view initial_name)
{
    dialog_backend_t& backend = editor_dialog_backend();
    const bool native = backend.answers_native_paths();
    const std::string root = native ? home_root() : std::string();
    dialog_file_request_t request;
    request.open = open;
    // With the root "/data/user", a host chooser gets "/data/user/maps/" for "/home/maps/";
    // cutting 5 characters keeps the slash after "/home". Any other folder opens the root itself.
    request.folder = folder;
    // A host chooser opens in the home folder's place on the host.
    if (native)
        request.folder = !root.empty() && request.folder.rfind("/home/", 0) == 0
                             ? root + request.folder.substr(5)
                             : root;
    request.default_extension = extension;
    request.initial_name = initial_name;
    request.filters = {{"Map Binary Data Files (*.mbd)", "*.mbd"},
                       {"Unit Files (*.kul)", "*.kul"},
                       {"All Files (*.*)", "*.*"}};
    request.filter_index = editor_file_filter_index(extension);
    std::string chosen;
    if (!backend.file_dialog(request, chosen))
        return false;
    // A host path counts only inside the home folder, as the tree's "/home/".
    if (native) {
        // The slash after the root is tested as well, or "/data/user2/a.mbd" would pass for a file
        // in "/data/user". A file "/data/user/a.mbd" becomes "/home/a.mbd".
        if (!root.empty() && chosen.size() > root.size() + 1 && chosen.compare(0, root.size(), root) == 0 &&
            chosen[root.size()] == '/')
            chosen = "/home" + chosen.substr(root.size());
        else
            chosen.clear();
    }
    // Maps live in the mounted tree's map and home folders; a path elsewhere
    // (or one that climbs out) is no file the editor can open or save.
    const bool inside = !chosen.empty() && (chosen.rfind("/map/", 0) == 0 || chosen.rfind("/home/", 0) == 0) &&
                        chosen.find("/../") == std::string::npos && chosen.back() != '/';
    // A host path outside the home folder was emptied above and ends here too, with the same
    // warning.
    if (!inside) {
        editor_warning_box("The file must be inside the map folders (/map/ or /home/).");
        return false;
    }
    path = chosen;
    return true;
}

progress_dialog_t::progress_dialog_t(std::string_view caption) : editor_dialog_t(resource)
{
    // The newest box takes the place of an earlier one as the target of progress_text.
    current_progress = this;
    // The main window stays visible behind the box. Creation also succeeds without a display, so
    // the window is tested separately.
    if (create_modeless(true) && window())
        editor_dialog_backend().set_caption(window(), caption);
}

progress_dialog_t::~progress_dialog_t()
{
    // An older box that goes must not take the place from a newer one.
    if (current_progress == this)
        current_progress = nullptr;
}

progress_dialog_t* progress_dialog() { return current_progress; }

void progress_text(std::string_view text)
{
    progress_dialog_t* box = current_progress;
    dialog_backend_t& backend = editor_dialog_backend();
    // Empty text leaves the shown one in place, and a template without control 900 is accepted.
    if (box && !text.empty() && box->window() && backend.has_control(box->window(), 900))
        backend.set_text(box->window(), 900, text);
    // Runs on each call, with or without a box or text, so that long work calling this lets the
    // windows repaint.
    backend.pump_repaints();
}

}  // namespace zarel
