/*
 * Builds dialogs from templates as GTK windows and turns GTK's signals into calls on the dialog's
 * event object. An open window sits in a map under a number; a signal carries that number and a
 * control id and looks both up when it arrives, so it finds nothing once the window has left the
 * map. Changes made through the interface raise a quiet counter, which keeps them from coming back
 * as notifications. Modal runs and message boxes turn GTK's loop in wait_until, with the owner's
 * wait called between events. The factory at the end initialises GTK before a backend exists.
 */
#include "platform/gtk_dialog_backend.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>

namespace zarel {

namespace {

using kind_t = dialog_control_kind_t;

// Dialog units to pixels, for the desktop's usual dialog font.
int px_x(int units) { return units * 3 / 2; }
// Both conversions multiply before they divide and drop the fraction: 7 units across give 21 / 2 =
// 10 pixels, 14 units down give 182 / 8 = 22.
int px_y(int units) { return units * 13 / 8; }

// What a window manager's title bar and frame take of the screen's height.
constexpr int frame_allowance = 40;
// How often a modal run serves the owner's windows while GTK has no event.
constexpr guint modal_wait_ms = 10;

// The primary monitor's work area (the screen less the desktop's panels).
bool screen_work_area(GdkRectangle& area)
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // A display may name no primary monitor, so the first one it lists stands in. Without a
    // display or a monitor the callers skip their fitting.
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return false;
    gdk_monitor_get_workarea(monitor, &area);
    // The height must exceed the frame's allowance, because the callers subtract it and need a
    // positive rest.
    return area.width > 0 && area.height > frame_allowance;
}

// A dialog taller than the screen's work area scrolls inside it: placed as
// it stands, its bottom row (the buttons) would lie off a small screen. The
// view takes the content's own size up to that height.
GtkWidget* fitted_to_screen(GtkWidget* content)
{
    GdkRectangle area{};
    // With no usable work area the content goes into the window unwrapped, at its full size.
    if (!screen_work_area(area))
        return content;
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    GtkScrolledWindow* view = GTK_SCROLLED_WINDOW(scrolled);
    // Only the height may scroll. The width always follows the content, so no horizontal bar
    // appears.
    gtk_scrolled_window_set_policy(view, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(view, GTK_SHADOW_NONE);
    // A scrolled window asks for very little room by itself. Passing on the content's natural size
    // keeps a short dialog at its own height, without a scroll bar.
    gtk_scrolled_window_set_propagate_natural_width(view, TRUE);
    gtk_scrolled_window_set_propagate_natural_height(view, TRUE);
    // On a work area 768 pixels high the view stops growing at 768 - 40 = 728, which leaves the
    // frame its share.
    gtk_scrolled_window_set_max_content_height(view, area.height - frame_allowance);
    // A GtkFixed cannot scroll by itself, so GTK puts a viewport between it and the view. The
    // content's parent is therefore not the scrolled window.
    gtk_container_add(GTK_CONTAINER(scrolled), content);
    return scrolled;
}

// A dialog opened at a kept place stays whole on the screen: the editor
// keeps one place for all its dialogs, and a tall one opened where a short
// one was left would reach below the screen's edge.
void keep_on_screen(int& x, int& y, int width, int height)
{
    GdkRectangle area{};
    if (!screen_work_area(area))
        return;
    // The height is cut the same way as in fitted_to_screen, then the frame is added. In a work
    // area of 768, a dialog of 900 counts as 728 + 40 = 768 and one of 300 as 340.
    const int outer_height = std::min(height, area.height - frame_allowance) + frame_allowance;
    // The inner min pulls the right edge in and the outer max is applied last, so a dialog wider
    // than the area starts at its left edge instead of left of it.
    x = std::max(area.x, std::min(x, area.x + area.width - width));
    // With a work area from 0 to 768 and an outer height of 340, a kept y of 600 becomes 428; at
    // the full 768 it becomes 0.
    y = std::max(area.y, std::min(y, area.y + area.height - outer_height));
}

void set_source(cairo_t* cr, uint32_t rgb)
{
    // The colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. Cairo wants
    // fractions, so 0xFF becomes 1.0.
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// Lends a cairo context to the dialog's drawing code for one draw call. It does not own the
// context, so a dialog must not keep the canvas after on_draw_item returns.
class cairo_canvas_t final : public dialog_canvas_t {
public:
    cairo_canvas_t(cairo_t* cr, int width, int height) : cr_(cr), width_(width), height_(height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    void fill(int x, int y, int w, int h, uint32_t rgb) override
    {
        set_source(cr_, rgb);
        cairo_rectangle(cr_, x, y, w, h);
        cairo_fill(cr_);
    }
    void polyline(const std::vector<std::pair<int, int>>& points, uint32_t rgb) override
    {
        // A line needs two points; this also guards points[0] below against an empty list.
        if (points.size() < 2)
            return;
        set_source(cr_, rgb);
        cairo_set_line_width(cr_, 1.0);
        // Whole coordinates fall on the border between pixels in cairo. Half a pixel more centres
        // the line of width 1 on one pixel row or column, where it would otherwise smear over two.
        cairo_move_to(cr_, points[0].first + 0.5, points[0].second + 0.5);
        for (size_t i = 1; i < points.size(); ++i)
            cairo_line_to(cr_, points[i].first + 0.5, points[i].second + 0.5);
        cairo_stroke(cr_);
    }
    void text(int x, int y, std::string_view text, uint32_t rgb) override
    {
        set_source(cr_, rgb);
        // Cairo sets text on its baseline, while y names the top of the text, so the pen goes 12
        // pixels lower.
        cairo_move_to(cr_, x, y + 12);
        // A string_view need not end in a zero byte, which cairo's C string does, hence the copy.
        const std::string copy(text);
        cairo_show_text(cr_, copy.c_str());
    }

private:
    cairo_t* cr_;
    int width_, height_;
};

class gtk_dialog_backend_t;

// What a signal needs to find its control again.
struct signal_ref_t {
    gtk_dialog_backend_t* backend;
    dialog_handle_t window;
    int control;
};

// One line of a combo or list. Its place in the vector matches its place in the GTK widget, and
// the insertions and removals here keep the two in step.
struct entry_t {
    std::string text;
    int64_t data = 0;
    // The GtkListBoxRow around the entry's child widget; it stays null for a combo's entries,
    // which live in the combo's model.
    GtkWidget* row = nullptr;  // list rows
    int height = 0;            // owner-drawn entries, as measured
};

// A control as the template described it, with the state GTK does not keep for it. The
// definition's label also serves as the stored text that get_text answers for kinds other than
// edits, combos and lists.
struct control_t {
    dialog_control_t definition;
    GtkWidget* widget = nullptr;  // what takes the events
    // The same widget as above except for a list, where it is the scrolled window around the list
    // box. Size, place, visibility and sensitivity go through this one.
    GtkWidget* outer = nullptr;   // what is placed and shown
    std::vector<entry_t> entries;
    // Index into entries, -1 for none. Code that changes the widget under quiet_ must set this
    // itself, since the handlers that would do it return early then.
    int selection = -1;
};

// One open dialog and what belongs to it. It must outlive its GTK widgets, because their signals
// point into refs.
struct window_t {
    dialog_handle_t handle = 0;
    GtkWidget* window = nullptr;
    // Borrowed from the caller, who must keep it alive until the window has been destroyed and
    // on_destroy has been called on it.
    dialog_events_t* events = nullptr;
    bool modal = false;
    // Set by end_modal to stop the modal loop. The window itself stays until run_modal destroys
    // it.
    bool ended = false;
    int end_code = 0;
    std::vector<std::unique_ptr<control_t>> controls;
    // Held by unique_ptr so that a ref keeps its address while the vector grows; GTK has that
    // address in its signal connections.
    std::vector<std::unique_ptr<signal_ref_t>> refs;
    // The first radio button made for each group number; later buttons join the group through it.
    std::map<int, GtkWidget*> radio_groups;
    // The control holding the keyboard focus, 0 none: a combo that loses it
    // sends its kill-focus.
    int focus_control = 0;
};

// Keeps the windows, answers the dialog code's requests by handle and control id, and receives
// GTK's signals in static functions. An unknown handle or id gives a failure value, so dialog code
// may ask for a control that a template lacks.
class gtk_dialog_backend_t final : public dialog_backend_t {
public:
    bool answers_native_paths() const override { return true; }

    dialog_handle_t create_modeless(const dialog_template_t& dialog, dialog_events_t& events, int x, int y) override
    {
        return open_window(dialog, events, false, x, y);
    }

    int run_modal(const dialog_template_t& dialog, dialog_events_t& events) override
    {
        // Negative coordinates make open_window centre the dialog.
        const dialog_handle_t handle = open_window(dialog, events, true, -1, -1);
        if (!handle)
            return -1;
        // The window is looked up anew on every check, as a callback may destroy it while the loop
        // runs. A vanished window ends the wait as well.
        wait_until([this, handle] {
            const window_t* w = find_window(handle);
            return !w || w->ended;
        });
        window_t* w = find_window(handle);
        // The code is read before destroy frees the window. If the window went away during the run
        // the answer is -1, the same as for one that never opened.
        const int code = w ? w->end_code : -1;
        destroy(handle);
        return code;
    }

    void end_modal(dialog_handle_t handle, int code) override
    {
        window_t* w = find_window(handle);
        // The first end counts: a second call, or one for a modeless window, changes nothing. A
        // dialog that ends with 1 and then gets a 2 returns 1.
        if (w && w->modal && !w->ended) {
            w->ended = true;
            w->end_code = code;
        }
    }

    void destroy(dialog_handle_t handle) override
    {
        auto found = windows_.find(handle);
        if (found == windows_.end())
            return;
        // The window leaves the map before on_destroy runs. A destroy of the same handle from
        // inside that callback then finds nothing and returns, and the callback can no longer
        // reach the controls.
        std::unique_ptr<window_t> going = std::move(found->second);
        windows_.erase(found);
        going->events->on_destroy();
        ++quiet_;
        // The widgets go first, while the local pointer still holds the refs their signals use.
        // Both the refs and the controls are freed when this function returns.
        gtk_widget_destroy(going->window);
        --quiet_;
    }

    bool window_position(dialog_handle_t handle, int& x, int& y) const override
    {
        const window_t* w = find_window(handle);
        if (!w)
            return false;
        gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
        return true;
    }

    void show_window(dialog_handle_t handle, bool shown) override
    {
        if (window_t* w = find_window(handle)) {
            // Present also raises a window that is already visible, so showing it twice brings it
            // to the front.
            if (shown)
                gtk_window_present(GTK_WINDOW(w->window));
            else
                gtk_widget_hide(w->window);
        }
    }

    void set_caption(dialog_handle_t handle, std::string_view caption) override
    {
        if (window_t* w = find_window(handle))
            gtk_window_set_title(GTK_WINDOW(w->window), std::string(caption).c_str());
    }

    void pump() override
    {
        // Handles what is waiting and returns without blocking. Handlers run from here, so a
        // window may be gone afterwards and callers must look it up again.
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
    }

    // GDK marks the update call as deprecated, so the warning is switched off around it. The flush
    // then sends the drawing to the display at once, as no main loop runs to do it.
    void pump_repaints() override
    {
        // Paints only: no input is dispatched, so nothing a long operation
        // walks changes under it.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_process_all_updates();
        G_GNUC_END_IGNORE_DEPRECATIONS
        gdk_display_flush(gdk_display_get_default());
    }

    bool has_control(dialog_handle_t handle, int id) const override { return find(handle, id) != nullptr; }

    bool set_text(dialog_handle_t handle, int id, std::string_view text) override
    {
        control_t* c = find(handle, id);
        // Combos and lists have no text of their own to set; theirs is the selected entry's,
        // changed through select.
        if (!c || has_entries(*c))
            return false;
        const std::string copy(text);
        // Setting an entry's text emits "changed", which would reach the dialog as an edit by the
        // user.
        ++quiet_;
        switch (c->definition.kind) {
        case kind_t::edit: gtk_entry_set_text(GTK_ENTRY(c->widget), copy.c_str()); break;
        case kind_t::label:
            // An owner-drawn label is a drawing area and has no text property. Its text is only
            // stored, for get_text to answer.
            if (GTK_IS_LABEL(c->widget))
                gtk_label_set_text(GTK_LABEL(c->widget), copy.c_str());
            c->definition.label = copy;
            break;
        case kind_t::group: gtk_frame_set_label(GTK_FRAME(c->widget), copy.c_str()); break;
        case kind_t::button:
        case kind_t::check:
        case kind_t::radio:
            // Setting a label on an owner-drawn button would replace the drawing area inside it.
            if (!c->definition.has(dialog_flag_owner_draw))
                gtk_button_set_label(GTK_BUTTON(c->widget), copy.c_str());
            c->definition.label = copy;
            break;
        default: break;
        }
        --quiet_;
        return true;
    }

    bool get_text(dialog_handle_t handle, int id, std::string& out) const override
    {
        const control_t* c = find(handle, id);
        if (!c)
            return false;
        if (has_entries(*c)) {
            // No selection is not an error: it gives an empty text and true. False is kept for a
            // missing control.
            out = c->selection < 0 ? std::string() : c->entries[size_t(c->selection)].text;
            return true;
        }
        // Only an edit is asked for its live text, since the user can change it; the other kinds
        // answer from the stored label.
        if (c->definition.kind == kind_t::edit)
            out = gtk_entry_get_text(GTK_ENTRY(c->widget));
        else
            out = c->definition.label;
        return true;
    }

    bool enable(dialog_handle_t handle, int id, bool enabled) override
    {
        control_t* c = find(handle, id);
        if (!c)
            return false;
        // Applied to the outer widget, so a disabled list takes its scroll bar with it.
        gtk_widget_set_sensitive(c->outer, enabled);
        return true;
    }

    bool is_enabled(dialog_handle_t handle, int id) const override
    {
        const control_t* c = find(handle, id);
        // This is the control's own flag. A control inside a disabled parent still counts as
        // enabled here.
        return c && gtk_widget_get_sensitive(c->outer);
    }

    bool show(dialog_handle_t handle, int id, bool shown) override
    {
        control_t* c = find(handle, id);
        if (!c)
            return false;
        // Showing reaches the children too: a list's outer widget is a scrolled window, and
        // showing that alone could leave the list box inside hidden.
        if (shown)
            gtk_widget_show_all(c->outer);
        else
            gtk_widget_hide(c->outer);
        return true;
    }

    int add_entry(dialog_handle_t handle, int id, std::string_view text, int64_t data) override
    {
        control_t* c = find(handle, id);
        if (!c || !has_entries(*c))
            return -1;
        auto at = c->entries.end();
        // The upper bound puts a new entry behind those that compare equal, so duplicates keep the
        // order they were added in. Adding "b" to "a", "b", "c" gives index 2. The search relies
        // on the entries being sorted already.
        if (c->definition.has(dialog_flag_sorted))
            at = std::upper_bound(c->entries.begin(), c->entries.end(), text,
                                  [](std::string_view t, const entry_t& e) { return dialog_text_less(t, e.text); });
        const int index = int(at - c->entries.begin());
        const std::string copy(text);
        entry_t entry{copy, data, nullptr, 0};
        const bool owner_draw = c->definition.has(dialog_flag_owner_draw);
        if (owner_draw) {
            // The dialog measures the entry before it exists in the list, so it gets the index the
            // entry will have.
            dialog_measure_t measure;
            measure.control = id;
            measure.entry = index;
            if (window_t* w = find_window(handle))
                w->events->on_measure_item(measure);
            // The measuring callback may close the window. The control is therefore looked up
            // again before it is touched.
            if (!(c = find(handle, id)))
                return -1;
            // A height of zero or less becomes 1 and a huge one 2000, so the size request and the
            // combo's picture have usable dimensions.
            entry.height = std::clamp(measure.height, 1, 2000);
        }
        // Nothing from the insertion may reach the dialog as a selection by the user.
        ++quiet_;
        if (c->definition.kind == kind_t::combo) {
            gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(c->widget), index, copy.c_str());
        } else {
            // An owner-drawn row is drawn by the dialog, entry by entry.
            GtkWidget* child = nullptr;
            if (owner_draw) {
                child = gtk_drawing_area_new();
                gtk_widget_set_size_request(child, -1, entry.height);
                // The ref names the control and not the entry, as a later sorted insertion could
                // shift the index. on_draw_row finds the entry by its row.
                g_signal_connect(child, "draw", G_CALLBACK(on_draw_row), ref_of(handle, id));
            } else {
                child = gtk_label_new(copy.c_str());
                gtk_widget_set_halign(child, GTK_ALIGN_START);
            }
            gtk_list_box_insert(GTK_LIST_BOX(c->widget), child, index);
            gtk_widget_show(child);
            // The list box wraps a plain child in a row of its own. That row, and not the child,
            // is what selecting and removing need.
            entry.row = gtk_widget_get_parent(child);
        }
        --quiet_;
        c->entries.insert(at, std::move(entry));
        // Entries from the new index on have moved down by one, and the selection moves with its
        // entry: with entry 1 selected, an insertion at 1 makes it 2. A selection of -1 stays, as
        // no index is below 0.
        if (c->selection >= index)
            ++c->selection;
        return index;
    }

    bool clear_entries(dialog_handle_t handle, int id) override
    {
        control_t* c = find(handle, id);
        if (!c || !has_entries(*c))
            return false;
        ++quiet_;
        if (c->definition.kind == kind_t::combo) {
            // The model loses its active entry here, but quiet_ keeps on_combo_changed from
            // recording that, so the selection is reset below.
            gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(c->widget));
        } else {
            // Destroying the row takes it out of the list box together with its child.
            for (entry_t& e : c->entries)
                if (e.row)
                    gtk_widget_destroy(e.row);
        }
        --quiet_;
        c->entries.clear();
        c->selection = -1;
        return true;
    }

    int entry_count(dialog_handle_t handle, int id) const override
    {
        const control_t* c = find(handle, id);
        // An empty list answers 0, and a control that has no entries by its kind answers -1.
        return c && has_entries(*c) ? int(c->entries.size()) : -1;
    }

    bool entry_text(dialog_handle_t handle, int id, int entry, std::string& out) const override
    {
        const control_t* c = find(handle, id);
        if (!c || !has_entries(*c) || entry < 0 || size_t(entry) >= c->entries.size())
            return false;
        out = c->entries[size_t(entry)].text;
        return true;
    }

    bool entry_data(dialog_handle_t handle, int id, int entry, int64_t& out) const override
    {
        const control_t* c = find(handle, id);
        if (!c || !has_entries(*c) || entry < 0 || size_t(entry) >= c->entries.size())
            return false;
        out = c->entries[size_t(entry)].data;
        return true;
    }

    int find_prefix(dialog_handle_t handle, int id, std::string_view prefix, int after) const override
    {
        const control_t* c = find(handle, id);
        if (!c || !has_entries(*c))
            return -1;
        return dialog_find_prefix(c->entries, prefix, after);
    }

    int selection(dialog_handle_t handle, int id) const override
    {
        const control_t* c = find(handle, id);
        return c && has_entries(*c) ? c->selection : -1;
    }

    bool select(dialog_handle_t handle, int id, int entry) override
    {
        control_t* c = find(handle, id);
        // An entry of -1 is valid and clears the selection; anything lower, or past the end, is
        // refused and changes nothing.
        if (!c || !has_entries(*c) || entry < -1 || (entry >= 0 && size_t(entry) >= c->entries.size()))
            return false;
        ++quiet_;
        // Stored by hand, because the change handlers return at once while quiet_ is raised. The
        // dialog hears nothing of a selection it made itself.
        c->selection = entry;
        if (c->definition.kind == kind_t::combo) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(c->widget), entry);
        } else {
            // In a list with multiple selection, selecting a row adds it to the others. Clearing
            // first leaves exactly the one asked for.
            gtk_list_box_unselect_all(GTK_LIST_BOX(c->widget));
            if (entry >= 0)
                gtk_list_box_select_row(GTK_LIST_BOX(c->widget), GTK_LIST_BOX_ROW(c->entries[size_t(entry)].row));
        }
        --quiet_;
        return true;
    }

    bool set_entry_selected(dialog_handle_t handle, int id, int entry, bool selected) override
    {
        control_t* c = find(handle, id);
        // Only a list made for multiple selection takes this; single ones use select.
        if (!c || c->definition.kind != kind_t::list || !c->definition.has(dialog_flag_multi) || entry < 0 ||
            size_t(entry) >= c->entries.size())
            return false;
        // The stored selection is left alone. Which rows are selected is kept by GTK and read back
        // in selected_entries.
        ++quiet_;
        GtkListBoxRow* row = GTK_LIST_BOX_ROW(c->entries[size_t(entry)].row);
        if (selected)
            gtk_list_box_select_row(GTK_LIST_BOX(c->widget), row);
        else
            gtk_list_box_unselect_row(GTK_LIST_BOX(c->widget), row);
        --quiet_;
        return true;
    }

    std::vector<int> selected_entries(dialog_handle_t handle, int id) const override
    {
        std::vector<int> out;
        const control_t* c = find(handle, id);
        if (!c || !has_entries(*c))
            return out;
        // A combo has at most one selected entry, so the result is empty or holds one index.
        if (c->definition.kind == kind_t::combo) {
            if (c->selection >= 0)
                out.push_back(c->selection);
            return out;
        }
        // The rows are asked in entry order, so the indexes come out ascending whatever order the
        // user clicked them in.
        for (size_t i = 0; i < c->entries.size(); ++i)
            if (c->entries[i].row && gtk_list_box_row_is_selected(GTK_LIST_BOX_ROW(c->entries[i].row)))
                out.push_back(int(i));
        return out;
    }

    bool set_check(dialog_handle_t handle, int id, dialog_check_t state) override
    {
        control_t* c = find(handle, id);
        if (!c || (c->definition.kind != kind_t::check && c->definition.kind != kind_t::radio))
            return false;
        // The third state is refused for a box whose template does not allow it, and its present
        // state stays.
        if (state == dialog_check_t::indeterminate && !c->definition.has(dialog_flag_three_state))
            return false;
        ++quiet_;
        GtkToggleButton* toggle = GTK_TOGGLE_BUTTON(c->widget);
        // GTK keeps the third state as a separate flag beside the active one. Indeterminate is
        // stored as inconsistent and not active, which on_toggled relies on when the user clicks
        // such a box.
        gtk_toggle_button_set_inconsistent(toggle, state == dialog_check_t::indeterminate);
        gtk_toggle_button_set_active(toggle, state == dialog_check_t::checked);
        --quiet_;
        return true;
    }

    dialog_check_t check_state(dialog_handle_t handle, int id) const override
    {
        const control_t* c = find(handle, id);
        if (!c || (c->definition.kind != kind_t::check && c->definition.kind != kind_t::radio))
            return dialog_check_t::unchecked;
        GtkToggleButton* toggle = GTK_TOGGLE_BUTTON(c->widget);
        // The inconsistent flag is asked first, as the active flag alone would make an
        // indeterminate box look unchecked.
        if (gtk_toggle_button_get_inconsistent(toggle))
            return dialog_check_t::indeterminate;
        return gtk_toggle_button_get_active(toggle) ? dialog_check_t::checked : dialog_check_t::unchecked;
    }

    bool set_range(dialog_handle_t handle, int id, int low, int high) override
    {
        control_t* c = find(handle, id);
        if (!c || c->definition.kind != kind_t::trackbar || low > high)
            return false;
        ++quiet_;
        // Equal ends get a sliver of width so that the upper end lies above the lower: 5 to 5
        // becomes 5 to 5.000000001.
        gtk_range_set_range(GTK_RANGE(c->widget), low, high == low ? high + 1e-9 : high);
        --quiet_;
        return true;
    }

    bool set_position(dialog_handle_t handle, int id, int value) override
    {
        control_t* c = find(handle, id);
        if (!c || c->definition.kind != kind_t::trackbar)
            return false;
        ++quiet_;
        // GTK holds the value inside the present range, so the range has to be set before a
        // position outside the old one.
        gtk_range_set_value(GTK_RANGE(c->widget), value);
        --quiet_;
        return true;
    }

    int position(dialog_handle_t handle, int id) const override
    {
        const control_t* c = find(handle, id);
        return c && c->definition.kind == kind_t::trackbar ? int(gtk_range_get_value(GTK_RANGE(c->widget))) : 0;
    }

    void redraw(dialog_handle_t handle, int id) override
    {
        window_t* w = find_window(handle);
        if (!w)
            return;
        // An id of -1 stands for every owner-drawn control of the window, the preview included.
        // The draw is only queued; it happens when GTK next paints.
        for (const auto& c : w->controls)
            if (c->definition.has(dialog_flag_owner_draw) && (id == -1 || c->definition.id == id))
                gtk_widget_queue_draw(c->widget);
    }

    bool show_preview(dialog_handle_t handle, int x, int y) override
    {
        window_t* w = find_window(handle);
        // Control 0 is the preview area that open_window adds to each window.
        control_t* area = find(handle, 0);
        if (!w || !area)
            return false;
        // The place is in pixels of the dialog's content and is not converted from dialog units,
        // unlike the template's controls.
        gtk_fixed_move(GTK_FIXED(gtk_widget_get_parent(area->outer)), area->outer, x, y);
        // A plain show is needed, because the area is marked to be passed over by show_all.
        gtk_widget_show(area->outer);
        return true;
    }

    dialog_answer_t message_box(std::string_view caption, std::string_view text, dialog_box_kind_t kind) override
    {
        // Whatever is not a warning is a question; only the kind with a Cancel gets three buttons.
        const bool question = kind != dialog_box_kind_t::warning_ok;
        const bool cancel = kind == dialog_box_kind_t::question_yes_no_cancel;
        const std::string body(text);
        // The text goes in through "%s", so a percent sign in it is shown as it is and not read as
        // a format. GTK has no ready set of Yes, No and Cancel, so that kind starts without
        // buttons.
        GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                                question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_WARNING,
                                                !question ? GTK_BUTTONS_OK : cancel ? GTK_BUTTONS_NONE
                                                                                    : GTK_BUTTONS_YES_NO,
                                                "%s", body.c_str());
        if (cancel)
            gtk_dialog_add_buttons(GTK_DIALOG(box), "_Yes", GTK_RESPONSE_YES, "_No", GTK_RESPONSE_NO, "_Cancel",
                                   GTK_RESPONSE_CANCEL, nullptr);
        gtk_window_set_title(GTK_WINDOW(box), std::string(caption).c_str());
        gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
        const int answer = run_box(box);
        gtk_widget_destroy(box);
        // Lets GTK take the closed box off the screen before the caller goes on, perhaps with long
        // work.
        pump();
        // A warning has one possible answer, however it was closed.
        if (!question)
            return dialog_answer_t::ok;
        if (answer == GTK_RESPONSE_YES)
            return dialog_answer_t::yes;
        // A box closed without a button is a Cancel where there is one.
        return answer == GTK_RESPONSE_NO || !cancel ? dialog_answer_t::no : dialog_answer_t::cancel;
    }

    bool file_dialog(const dialog_file_request_t& request, std::string& path) override
    {
        GtkWidget* chooser = gtk_file_chooser_dialog_new(
            request.open ? "Open" : "Save", nullptr,
            request.open ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
            GTK_RESPONSE_CANCEL, request.open ? "_Open" : "_Save", GTK_RESPONSE_ACCEPT, nullptr);
        GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
        // A folder that does not exist is passed over and the chooser opens where it would by
        // itself.
        if (!request.folder.empty() && g_file_test(request.folder.c_str(), G_FILE_TEST_IS_DIR))
            gtk_file_chooser_set_current_folder(files, request.folder.c_str());
        // A proposed name makes sense only for saving; an open dialog has no field for it.
        if (!request.open && !request.initial_name.empty())
            gtk_file_chooser_set_current_name(files, request.initial_name.c_str());
        int n = 0;
        for (const auto& [label, pattern] : request.filters) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, label.c_str());
            gtk_file_filter_add_pattern(filter, pattern.c_str());
            gtk_file_chooser_add_filter(files, filter);
            // The index counts from 1: with filter_index 2 the second filter is preselected. With
            // 0, or a number past the last, none is picked here.
            if (++n == request.filter_index)
                gtk_file_chooser_set_filter(files, filter);
        }
        bool chosen = false;
        if (run_box(chooser) == GTK_RESPONSE_ACCEPT) {
            // GTK returns null for a choice that has no local file name, and that counts as
            // nothing chosen. The name is GTK's allocation and has to go back through g_free.
            if (char* name = gtk_file_chooser_get_filename(files)) {
                path = name;
                g_free(name);
                chosen = true;
            }
        }
        gtk_widget_destroy(chooser);
        pump();
        return chosen;
    }

    bool choose_colour(uint32_t& rgb) override
    {
        GtkWidget* chooser = gtk_color_chooser_dialog_new("Colour", nullptr);
        GdkRGBA colour{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser), &colour);
        bool chosen = false;
        if (run_box(chooser) == GTK_RESPONSE_OK) {
            gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(chooser), &colour);
            // Adding a half rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The clamp
            // keeps the result within 0 to 255, so one channel cannot spill into the next.
            auto byte = [](double v) { return uint32_t(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
            rgb = (byte(colour.red) << 16) | (byte(colour.green) << 8) | byte(colour.blue);
            chosen = true;
        }
        gtk_widget_destroy(chooser);
        pump();
        return chosen;
    }

    // The map maker's actions through GTK's own signals (the smoke tests').
    bool act_type(dialog_handle_t handle, int id, std::string_view text)
    {
        control_t* c = find(handle, id);
        if (!c || c->definition.kind != kind_t::edit)
            return false;
        // Unlike set_text this leaves quiet_ alone, so the "changed" signal reaches the dialog as
        // typing does.
        gtk_entry_set_text(GTK_ENTRY(c->widget), std::string(text).c_str());
        return true;
    }

    bool act_click(dialog_handle_t handle, int id)
    {
        control_t* c = find(handle, id);
        // Check boxes and radio buttons are GtkButtons too, so they can be clicked this way.
        if (!c || !GTK_IS_BUTTON(c->widget))
            return false;
        gtk_button_clicked(GTK_BUTTON(c->widget));
        return true;
    }

    bool act_key(dialog_handle_t handle, bool escape)
    {
        window_t* w = find_window(handle);
        if (!w)
            return false;
        // The event is built by hand and given to the window's own signal, so on_key sees it as a
        // real key press. Freeing the event releases the window it names, which is why that window
        // gets an extra reference.
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        // A window not shown yet has no GDK window to name.
        if (GdkWindow* shown = gtk_widget_get_window(w->window))
            event->key.window = GDK_WINDOW(g_object_ref(shown));
        event->key.keyval = escape ? GDK_KEY_Escape : GDK_KEY_Return;
        event->key.time = GDK_CURRENT_TIME;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gboolean handled = FALSE;
        g_signal_emit_by_name(w->window, "key-press-event", event, &handled);
        gdk_event_free(event);
        // True when a handler took the key; on_key lets it pass in the cases it leaves to GTK.
        return handled;
    }

    bool act_pick(dialog_handle_t handle, int id, int entry)
    {
        control_t* c = find(handle, id);
        if (!c || c->definition.kind != kind_t::combo || entry < 0 || size_t(entry) >= c->entries.size())
            return false;
        // Made without quiet_, so on_combo_changed runs and sends the dialog its three
        // notifications, as after a user's pick.
        gtk_combo_box_set_active(GTK_COMBO_BOX(c->widget), entry);
        return true;
    }

    bool act_focus(dialog_handle_t handle, int id)
    {
        control_t* c = find(handle, id);
        if (!c)
            return false;
        gtk_widget_grab_focus(c->widget);
        return true;
    }

    bool is_shown(dialog_handle_t handle) const
    {
        const window_t* w = find_window(handle);
        return w && gtk_widget_get_visible(w->window);
    }

    // GTK's events until done, the owner's modal wait between them; a timer
    // wakes the loop when GTK has none.
    void wait_until(const std::function<bool()>& done) const
    {
        // The timer's function does nothing. Its firing is the point: the blocking iteration below
        // then returns at least about every 10 ms, even when no input comes.
        const guint tick = g_timeout_add(modal_wait_ms, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        while (!done()) {
            gtk_main_iteration_do(TRUE);
            // The condition is asked again because the event just handled may have met it; the
            // owner's windows are then not served once more before the return.
            if (!done())
                modal_wait();
        }
        g_source_remove(tick);
    }

    // A GTK dialog's run (its own one would serve none of the owner's
    // windows): shown modal until a button or the frame's close answers.
    int run_box(GtkWidget* box) const
    {
        // Filled in by the signal handler while the loop runs. The separate flag tells that an
        // answer came, whatever its number is.
        struct answer_t {
            int response = GTK_RESPONSE_NONE;
            bool given = false;
        } answer;
        // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast.
        // It captures nothing and gets the answer through the data pointer.
        const gulong handler = g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                                                    auto* a = static_cast<answer_t*>(data);
                                                    a->response = response;
                                                    a->given = true;
                                                }),
                                                &answer);
        gtk_window_set_modal(GTK_WINDOW(box), TRUE);
        gtk_widget_show(box);
        wait_until([&answer] { return answer.given; });
        g_signal_handler_disconnect(box, handler);
        return answer.response;
    }

    bool window_size(dialog_handle_t handle, int& width, int& height) const
    {
        const window_t* w = find_window(handle);
        if (!w)
            return false;
        gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
        return true;
    }

private:
    static bool has_entries(const control_t& c)
    {
        return c.definition.kind == kind_t::combo || c.definition.kind == kind_t::list;
    }

    window_t* find_window(dialog_handle_t handle) const
    {
        auto found = windows_.find(handle);
        return found == windows_.end() ? nullptr : found->second.get();
    }

    control_t* find(dialog_handle_t handle, int id) const
    {
        window_t* w = find_window(handle);
        // An id of -1 finds no control, even if the template has controls with that id. If several
        // share another id, the first in template order is found.
        if (!w || id == -1)
            return nullptr;
        for (const auto& c : w->controls)
            if (c->definition.id == id)
                return c.get();
        return nullptr;
    }

    // Fires one notification unless a change of our own caused it.
    void fire(dialog_handle_t handle, int id, int code)
    {
        // Covers clicks, edits and selections. Handlers that call the event object directly have
        // to check quiet_ themselves where it matters.
        if (quiet_)
            return;
        if (window_t* w = find_window(handle))
            w->events->on_command(id, code);
    }

    static void on_clicked(GtkButton*, gpointer data)
    {
        auto* ref = static_cast<signal_ref_t*>(data);
        ref->backend->fire(ref->window, ref->control, dialog_notify_clicked);
    }

    static void on_toggled(GtkToggleButton* toggle, gpointer data)
    {
        auto* ref = static_cast<signal_ref_t*>(data);
        gtk_dialog_backend_t* self = ref->backend;
        if (self->quiet_)
            return;
        control_t* c = self->find(ref->window, ref->control);
        if (!c)
            return;
        // One click in a radio group toggles two buttons, the one going off and the one going on.
        // Only the latter reports, so the dialog gets one notification.
        if (c->definition.kind == kind_t::radio) {
            if (gtk_toggle_button_get_active(toggle))
                self->fire(ref->window, ref->control, dialog_notify_clicked);
            return;
        }
        // A click never leaves a box indeterminate.
        if (gtk_toggle_button_get_inconsistent(toggle)) {
            // The indeterminate box was inactive, so the click has just made it active. Both flags
            // are cleared and it ends unchecked. Clearing the active flag emits "toggled" again,
            // and quiet_ stops that inner call.
            ++self->quiet_;
            gtk_toggle_button_set_inconsistent(toggle, FALSE);
            gtk_toggle_button_set_active(toggle, FALSE);
            --self->quiet_;
        }
        self->fire(ref->window, ref->control, dialog_notify_clicked);
    }

    static void on_entry_changed(GtkEditable*, gpointer data)
    {
        auto* ref = static_cast<signal_ref_t*>(data);
        ref->backend->fire(ref->window, ref->control, dialog_notify_edit_change);
    }

    static void on_combo_changed(GtkComboBox* combo, gpointer data)
    {
        auto* ref = static_cast<signal_ref_t*>(data);
        gtk_dialog_backend_t* self = ref->backend;
        control_t* c = self->find(ref->window, ref->control);
        if (!c || self->quiet_)
            return;
        // Stored before the dialog is told, so a handler that asks for the selection gets the new
        // one.
        c->selection = gtk_combo_box_get_active(combo);
        // The desktop's order: select-end-OK, close-up, selection change.
        const dialog_handle_t window = ref->window;
        // Both values are copied out because the ref belongs to the window. A notification may
        // destroy it, and reading the ref afterwards would touch freed memory.
        const int id = ref->control;
        self->fire(window, id, dialog_notify_select_end_ok);
        // Each notification may close the window, so the next goes out only while the control can
        // still be found.
        if (self->find(window, id))
            self->fire(window, id, dialog_notify_close_up);
        if (self->find(window, id))
            self->fire(window, id, dialog_notify_selection_change);
    }

    static void on_rows_changed(GtkListBox* box, gpointer data)
    {
        auto* ref = static_cast<signal_ref_t*>(data);
        gtk_dialog_backend_t* self = ref->backend;
        control_t* c = self->find(ref->window, ref->control);
        if (!c || self->quiet_)
            return;
        // Null when no row is selected. It then matches no entry, as list entries have a row, and
        // the selection stays -1.
        GtkListBoxRow* focus = gtk_list_box_get_selected_row(box);
        c->selection = -1;
        for (size_t i = 0; i < c->entries.size(); ++i)
            if (GTK_WIDGET(focus) == c->entries[i].row)
                c->selection = int(i);
        self->fire(ref->window, ref->control, dialog_notify_selection_change);
    }

    static void on_value_changed(GtkRange* range, gpointer data)
    {
        auto* ref = static_cast<signal_ref_t*>(data);
        gtk_dialog_backend_t* self = ref->backend;
        if (self->quiet_)
            return;
        window_t* w = self->find_window(ref->window);
        const control_t* c = self->find(ref->window, ref->control);
        if (!w || !c)
            return;
        // The direction comes from the definition, the same test that chose the widget's
        // orientation in make_control. The position is passed on without its fraction.
        if (dialog_trackbar_vertical(c->definition))
            w->events->on_vscroll(ref->control, int(gtk_range_get_value(range)));
        else
            w->events->on_scroll(ref->control, int(gtk_range_get_value(range)));
    }

    static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data)
    {
        auto* ref = static_cast<signal_ref_t*>(data);
        window_t* w = ref->backend->find_window(ref->window);
        if (!w)
            return FALSE;
        // The canvas has the size GTK gave the widget, which can differ from the size the template
        // asked for.
        cairo_canvas_t canvas(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
        dialog_draw_t request;
        request.control = ref->control;
        request.canvas = &canvas;
        w->events->on_draw_item(request);
        // True tells GTK that the drawing is done, so no default drawing follows.
        return TRUE;
    }

    // An owner-drawn list row: the dialog draws its entry.
    static gboolean on_draw_row(GtkWidget* widget, cairo_t* cr, gpointer data)
    {
        auto* ref = static_cast<signal_ref_t*>(data);
        gtk_dialog_backend_t* self = ref->backend;
        window_t* w = self->find_window(ref->window);
        control_t* c = self->find(ref->window, ref->control);
        if (!w || !c)
            return FALSE;
        GtkWidget* row = gtk_widget_get_parent(widget);
        for (size_t i = 0; i < c->entries.size(); ++i) {
            // The entry is found by its row at paint time, so the index is right even after
            // insertions above it.
            if (c->entries[i].row != row)
                continue;
            cairo_canvas_t canvas(cr, gtk_widget_get_allocated_width(widget),
                                  gtk_widget_get_allocated_height(widget));
            dialog_draw_t request;
            request.control = ref->control;
            request.entry = int(i);
            request.selected = gtk_list_box_row_is_selected(GTK_LIST_BOX_ROW(row));
            request.canvas = &canvas;
            w->events->on_draw_item(request);
            return TRUE;
        }
        // A row can be painted before add_entry has stored its entry; nothing is drawn then.
        return FALSE;
    }

    // An owner-drawn combo's entry, in its field and in its popup: the
    // dialog draws it into a picture the cell shows.
    static void on_draw_combo_cell(GtkCellLayout*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter,
                                   gpointer data)
    {
        auto* ref = static_cast<signal_ref_t*>(data);
        gtk_dialog_backend_t* self = ref->backend;
        window_t* w = self->find_window(ref->window);
        control_t* c = self->find(ref->window, ref->control);
        GtkTreePath* path = gtk_tree_model_get_path(model, iter);
        // The combo's model is a flat list, so the path's first number is the entry's index. It
        // has to be read before the path is freed.
        const int index = path ? gtk_tree_path_get_indices(path)[0] : -1;
        if (path)
            gtk_tree_path_free(path);
        if (!w || !c || index < 0 || size_t(index) >= c->entries.size()) {
            // One cell renderer serves all rows in turn. Without the reset it would show the
            // picture of the row drawn before.
            g_object_set(cell, "surface", nullptr, nullptr);
            return;
        }
        // The lower bound matters for narrow combos: 20 units give 30 - 32 = -2, which cairo would
        // refuse as a width. 100 units give 150 - 32 = 118.
        const int width = std::max(1, px_x(c->definition.width) - 32);
        const int height = c->entries[size_t(index)].height > 0 ? c->entries[size_t(index)].height : 16;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_canvas_t canvas(cr, width, height);
        dialog_draw_t request;
        request.control = ref->control;
        request.entry = index;
        // A selected row here is the one the combo holds, and not the one under the pointer in the
        // open popup.
        request.selected = index == c->selection;
        request.canvas = &canvas;
        w->events->on_draw_item(request);
        cairo_destroy(cr);
        g_object_set(cell, "surface", surface, nullptr);
        // The cell holds a reference of its own by now, so giving up ours leaves the picture alive
        // until the next row replaces it.
        cairo_surface_destroy(surface);
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data)
    {
        // The frame's close asks the dialog; its buttons end it.
        auto* ref = static_cast<signal_ref_t*>(data);
        if (window_t* w = ref->backend->find_window(ref->window))
            w->events->on_close();
        // True keeps GTK from destroying the window itself. It stays open until the dialog answers
        // on_close by ending or destroying it.
        return TRUE;
    }

    // A desktop's dialog turns Escape into the Cancel command (control 2)
    // and Enter into the default button's (OK, 1, where none is marked);
    // Enter on a push button that holds the focus presses that button.
    static gboolean on_key(GtkWidget* widget, GdkEventKey* key, gpointer data)
    {
        const bool enter = key->keyval == GDK_KEY_Return || key->keyval == GDK_KEY_KP_Enter;
        // Other keys go on to GTK, so typing, Tab and the arrows work as usual.
        if (key->keyval != GDK_KEY_Escape && !enter)
            return FALSE;
        auto* ref = static_cast<signal_ref_t*>(data);
        window_t* w = ref->backend->find_window(ref->window);
        if (!w)
            return FALSE;
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
        // The exact type is compared on purpose: check and radio buttons derive from GtkButton,
        // and Enter on them should still go to the default button. False lets GTK press the
        // focused button.
        if (enter && focus && G_TYPE_FROM_INSTANCE(focus) == GTK_TYPE_BUTTON)
            return FALSE;
        // Goes straight to the event object and not through fire, so quiet_ does not hold it back.
        // The window may be gone after the call, so nothing touches it below.
        w->events->on_command(enter ? default_button(*w) : 2, dialog_notify_clicked);
        return TRUE;
    }

    static int default_button(const window_t& w)
    {
        // The first marked button in template order wins if several are marked.
        for (const std::unique_ptr<control_t>& c : w.controls)
            if (c->definition.kind == kind_t::button && c->definition.has(dialog_flag_default))
                return c->definition.id;
        return 1;
    }

    static void on_focus_in(GtkWidget*, GdkEvent*, gpointer data)
    {
        auto* ref = static_cast<signal_ref_t*>(data);
        if (window_t* w = ref->backend->find_window(ref->window))
            w->events->on_activate();
    }

    // The focus moves inside a window: a combo it leaves sends kill-focus.
    static void on_set_focus(GtkWindow*, GtkWidget* widget, gpointer data)
    {
        auto* ref = static_cast<signal_ref_t*>(data);
        gtk_dialog_backend_t* self = ref->backend;
        window_t* w = self->find_window(ref->window);
        if (!w)
            return;
        int now = 0;
        // The focus often sits on a part inside a control, such as the button within a combo, so
        // ancestors count as well. A null widget means the focus left the window's controls, and
        // now stays 0.
        if (widget)
            for (const auto& c : w->controls)
                if (widget == c->widget || gtk_widget_is_ancestor(widget, c->widget)) {
                    now = c->definition.id;
                    break;
                }
        const int before = w->focus_control;
        // Recorded even while quiet_ is raised, so that the next move compares with where the
        // focus really was.
        w->focus_control = now;
        if (before == now || self->quiet_)
            return;
        // With no control focused before, this finds the preview, which is a label, and nothing is
        // sent.
        const control_t* left = self->find(ref->window, before);
        if (left && left->definition.kind == kind_t::combo)
            self->fire(ref->window, before, dialog_notify_kill_focus);
    }

    // For connections made after the window was opened, such as a new list row's drawing; null if
    // the window is gone.
    signal_ref_t* ref_of(dialog_handle_t handle, int control)
    {
        window_t* w = find_window(handle);
        return w ? ref(*w, control) : nullptr;
    }

    // Makes a new ref for a connection. Refs are not taken back singly: those of cleared list rows
    // stay until the window is freed.
    signal_ref_t* ref(window_t& w, int control)
    {
        w.refs.push_back(std::make_unique<signal_ref_t>(signal_ref_t{this, w.handle, control}));
        return w.refs.back().get();
    }

    // Builds the GTK widget for one template control, connects its signals and places it. Callers
    // raise quiet_ around it, as the control can be found by id only after the last line.
    void make_control(window_t& w, GtkWidget* fixed, const dialog_control_t& definition)
    {
        auto c = std::make_unique<control_t>();
        c->definition = definition;
        const bool owner_draw = definition.has(dialog_flag_owner_draw);
        const char* label = definition.label.c_str();
        GtkWidget* widget = nullptr;
        switch (definition.kind) {
        case kind_t::button:
            widget = owner_draw ? gtk_button_new() : gtk_button_new_with_label(label);
            // The dialog paints an area inside a real button, so pressing, focus and the keyboard
            // remain GTK's work.
            if (owner_draw) {
                GtkWidget* area = gtk_drawing_area_new();
                gtk_container_add(GTK_CONTAINER(widget), area);
                g_signal_connect(area, "draw", G_CALLBACK(on_draw), ref(w, definition.id));
            }
            g_signal_connect(widget, "clicked", G_CALLBACK(on_clicked), ref(w, definition.id));
            break;
        case kind_t::label:
            if (owner_draw) {
                widget = gtk_drawing_area_new();
                g_signal_connect(widget, "draw", G_CALLBACK(on_draw), ref(w, definition.id));
            } else {
                widget = gtk_label_new(label);
                // GTK centres a label's text in the room it gets; zero moves it to the left edge.
                gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
            }
            break;
        case kind_t::group: widget = gtk_frame_new(label); break;
        case kind_t::edit:
            widget = gtk_entry_new();
            g_signal_connect(widget, "changed", G_CALLBACK(on_entry_changed), ref(w, definition.id));
            break;
        case kind_t::combo:
            widget = gtk_combo_box_text_new();
            if (owner_draw) {
                // The text stays in the model for the prefix search; the
                // dialog draws what is seen.
                gtk_cell_layout_clear(GTK_CELL_LAYOUT(widget));
                GtkCellRenderer* cell = gtk_cell_renderer_pixbuf_new();
                gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(widget), cell, TRUE);
                gtk_cell_layout_set_cell_data_func(GTK_CELL_LAYOUT(widget), cell, on_draw_combo_cell,
                                                   ref(w, definition.id), nullptr);
            }
            g_signal_connect(widget, "changed", G_CALLBACK(on_combo_changed), ref(w, definition.id));
            break;
        case kind_t::list: {
            widget = gtk_list_box_new();
            // In single mode GTK drops the old row when another is picked; in multiple mode rows
            // add up and selected_entries reads them.
            gtk_list_box_set_selection_mode(GTK_LIST_BOX(widget), definition.has(dialog_flag_multi)
                                                                      ? GTK_SELECTION_MULTIPLE
                                                                      : GTK_SELECTION_SINGLE);
            g_signal_connect(widget, "selected-rows-changed", G_CALLBACK(on_rows_changed), ref(w, definition.id));
            // The list scrolls within its own box, so its height stays the template's however many
            // entries come.
            c->outer = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_container_add(GTK_CONTAINER(c->outer), widget);
            break;
        }
        case kind_t::radio: {
            // A reference into the map: a new group number starts as null, and storing the first
            // button through it makes the group known to the next ones.
            GtkWidget*& first = w.radio_groups[definition.radio_group];
            widget = first ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(first), label)
                           : gtk_radio_button_new_with_label(nullptr, label);
            if (!first)
                first = widget;
            g_signal_connect(widget, "toggled", G_CALLBACK(on_toggled), ref(w, definition.id));
            break;
        }
        case kind_t::trackbar: {
            const GtkOrientation orientation =
                dialog_trackbar_vertical(definition) ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
            // The scale starts at 0 to 100 in steps of 1 and keeps that until set_range is called.
            widget = gtk_scale_new_with_range(orientation, 0, 100, 1);
            gtk_scale_set_draw_value(GTK_SCALE(widget), FALSE);
            g_signal_connect(widget, "value-changed", G_CALLBACK(on_value_changed), ref(w, definition.id));
            break;
        }
        case kind_t::check:
            widget = gtk_check_button_new_with_label(label);
            g_signal_connect(widget, "toggled", G_CALLBACK(on_toggled), ref(w, definition.id));
            break;
        }
        c->widget = widget;
        // All kinds but the list are placed directly, so one widget serves both roles.
        if (!c->outer)
            c->outer = widget;
        // A combo keeps GTK's own height, whatever the template says; -1 means no request.
        const int height = definition.kind == kind_t::combo ? -1 : px_y(definition.height);
        // Without a width the widget gets no size request at all, so GTK picks both measures.
        if (definition.width > 0)
            gtk_widget_set_size_request(c->outer, px_x(definition.width), height);
        gtk_fixed_put(GTK_FIXED(fixed), c->outer, px_x(definition.x), px_y(definition.y));
        if (definition.has(dialog_flag_disabled))
            gtk_widget_set_sensitive(c->outer, FALSE);
        w.controls.push_back(std::move(c));
    }

    // Opens a window in a fixed order: build the controls, connect the window's signals, enter it
    // in the map, let the dialog fill it, then show it. Returns 0 if no window could be made.
    dialog_handle_t open_window(const dialog_template_t& dialog, dialog_events_t& events, bool modal, int x, int y)
    {
        auto made = std::make_unique<window_t>();
        made->handle = next_handle_++;
        made->events = &events;
        made->modal = modal;
        made->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        if (!made->window)
            return 0;
        GtkWindow* window = GTK_WINDOW(made->window);
        gtk_window_set_title(window, dialog.caption.c_str());
        // GTK sizes a window that cannot be resized by its content, so the request on the fixed
        // container sets the dialog's size.
        gtk_window_set_resizable(window, FALSE);
        gtk_window_set_modal(window, modal);
        gtk_window_set_keep_above(window, TRUE);
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
        GtkWidget* fixed = gtk_fixed_new();
        gtk_widget_set_size_request(fixed, px_x(dialog.width), px_y(dialog.height));
        // Building the controls may emit their signals, and the dialog must not hear of them
        // before on_init.
        ++quiet_;
        for (const dialog_control_t& definition : dialog.controls)
            make_control(*made, fixed, definition);
        // The preview, hidden until the dialog places it.
        dialog_control_t preview;
        // An owner-drawn label with id 0, painted through on_draw like the template's own. The
        // dialog's drawing code tells it by that id.
        preview.kind = kind_t::label;
        preview.id = 0;
        preview.flags = dialog_flag_owner_draw;
        make_control(*made, fixed, preview);
        control_t& area = *made->controls.back();
        gtk_widget_set_size_request(area.outer, 300, 200);
        // The show_all at the end would otherwise reveal it before show_preview gives it a place.
        gtk_widget_set_no_show_all(area.outer, TRUE);
        --quiet_;
        gtk_container_add(GTK_CONTAINER(made->window), fitted_to_screen(fixed));
        // Window signals have no control, so their refs carry 0 and the handlers use only the
        // window's handle.
        g_signal_connect(made->window, "delete-event", G_CALLBACK(on_delete), ref(*made, 0));
        g_signal_connect(made->window, "focus-in-event", G_CALLBACK(on_focus_in), ref(*made, 0));
        g_signal_connect(made->window, "key-press-event", G_CALLBACK(on_key), ref(*made, 0));
        g_signal_connect(made->window, "set-focus", G_CALLBACK(on_set_focus), ref(*made, 0));
        // Both coordinates must be zero or more to count as a kept place; one negative value is
        // enough to centre the window.
        if (x >= 0 && y >= 0) {
            keep_on_screen(x, y, px_x(dialog.width), px_y(dialog.height));
            gtk_window_move(window, x, y);
        } else {
            gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        }
        const dialog_handle_t handle = made->handle;
        // The window has to be in the map before on_init, whose calls find it by this handle. The
        // pointer is empty after the move, so the handle was copied first.
        windows_[handle] = std::move(made);
        // The dialog fills its controls before the window shows.
        events.on_init(handle);
        // The dialog may destroy its window while it fills it. Nothing is shown then, and the
        // handle returned names no window, which the lookups bear.
        if (window_t* w = find_window(handle)) {
            gtk_widget_show_all(w->window);
            pump();
        }
        return handle;
    }

    std::map<dialog_handle_t, std::unique_ptr<window_t>> windows_;
    // Counts up from 1 and handles are not used again, so 0 can mean failure and an old handle
    // cannot hit a newer window.
    dialog_handle_t next_handle_ = 1;
    // A counter and not a flag, so that a quiet change made within another one does not let
    // signals through when the inner one ends. Each raise needs its matching drop.
    int quiet_ = 0;
};

}  // namespace

// The check variant of GTK's start returns false where no display can be opened, instead of ending
// the program. The caller gets null then and can use something else.
std::unique_ptr<dialog_backend_t> make_gtk_dialog_backend()
{
    if (!gtk_init_check(nullptr, nullptr))
        return nullptr;
    return std::make_unique<gtk_dialog_backend_t>();
}

// This and the functions below reach actions that the common interface lacks. The cast gives null
// for another kind of backend, and the answer is then false.
bool gtk_dialog_type(dialog_backend_t& backend, dialog_handle_t window, int control, std::string_view text)
{
    auto* gtk = dynamic_cast<gtk_dialog_backend_t*>(&backend);
    return gtk && gtk->act_type(window, control, text);
}

bool gtk_dialog_click(dialog_backend_t& backend, dialog_handle_t window, int control)
{
    auto* gtk = dynamic_cast<gtk_dialog_backend_t*>(&backend);
    return gtk && gtk->act_click(window, control);
}

// The answer tells whether the key was handled, so false may also mean that GTK had no use for it.
bool gtk_dialog_key(dialog_backend_t& backend, dialog_handle_t window, bool escape)
{
    auto* gtk = dynamic_cast<gtk_dialog_backend_t*>(&backend);
    return gtk && gtk->act_key(window, escape);
}

bool gtk_dialog_pick(dialog_backend_t& backend, dialog_handle_t window, int control, int entry)
{
    auto* gtk = dynamic_cast<gtk_dialog_backend_t*>(&backend);
    return gtk && gtk->act_pick(window, control, entry);
}

bool gtk_dialog_shown(const dialog_backend_t& backend, dialog_handle_t window)
{
    const auto* gtk = dynamic_cast<const gtk_dialog_backend_t*>(&backend);
    return gtk && gtk->is_shown(window);
}

// Width and height are written only when the answer is true.
bool gtk_dialog_size(const dialog_backend_t& backend, dialog_handle_t window, int& width, int& height)
{
    const auto* gtk = dynamic_cast<const gtk_dialog_backend_t*>(&backend);
    return gtk && gtk->window_size(window, width, height);
}

bool gtk_dialog_focus(dialog_backend_t& backend, dialog_handle_t window, int control)
{
    auto* gtk = dynamic_cast<gtk_dialog_backend_t*>(&backend);
    return gtk && gtk->act_focus(window, control);
}

}  // namespace zarel
