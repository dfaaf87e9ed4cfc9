/*
 * Keeps dialog windows in memory, in a map from handle to window, and calls their receivers
 * directly in place of a display. A window is stored before its receiver's on_init runs, and from
 * then on both setters and simulated user actions find their control through that map. The setters
 * change state silently, while the actions change state first and then notify. A receiver may
 * destroy its own window inside a notification, so code that goes on after one looks the handle up
 * again instead of keeping its pointer. Modal runs, boxes and choosers take their scripted steps
 * and answers from queues, front first.
 */
#include "platform/scripted_dialog_backend.h"

#include <algorithm>
#include <cctype>

namespace zarel {

namespace {

using kind_t = dialog_control_kind_t;

// The gate for the entry methods. It also decides where a control's text lives: in its selected
// entry for these kinds, in its own text field for the others.
bool has_entries(const scripted_dialog_backend_t::control_t& c)
{
    return c.definition.kind == kind_t::combo || c.definition.kind == kind_t::list;
}

// The multi flag counts on a list alone; a combo carrying it is still treated as single-selection.
bool is_multi(const scripted_dialog_backend_t::control_t& c)
{
    return c.definition.kind == kind_t::list && c.definition.has(dialog_flag_multi);
}

// Records what a dialog draws, one line an operation.
class recording_canvas_t final : public dialog_canvas_t {
public:
    // Keeps a reference to the vector, so the vector must outlive the canvas. Width and height are
    // only reported back to the receiver; drawing outside them is recorded all the same.
    explicit recording_canvas_t(std::vector<std::string>& out, int width, int height)
        : out_(out), width_(width), height_(height)
    {
    }
    int width() const override { return width_; }
    int height() const override { return height_; }
    void fill(int x, int y, int w, int h, uint32_t rgb) override
    {
        // The colour comes last, in decimal: fill(1, 2, 3, 4, 255) records "fill 1,2 3x4 255".
        out_.push_back("fill " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                       std::to_string(h) + " " + std::to_string(rgb));
    }
    void polyline(const std::vector<std::pair<int, int>>& points, uint32_t rgb) override
    {
        // Points (0,0) and (5,5) in colour 7 give "polyline 0,0 5,5 7"; with no points, only the
        // word and the colour remain.
        std::string line = "polyline";
        for (const auto& [x, y] : points)
            line += " " + std::to_string(x) + "," + std::to_string(y);
        out_.push_back(line + " " + std::to_string(rgb));
    }
    void text(int x, int y, std::string_view text, uint32_t rgb) override
    {
        // The text goes in unquoted, so its own spaces look the same as the separators around it.
        out_.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + std::string(text) + " " +
                       std::to_string(rgb));
    }

private:
    std::vector<std::string>& out_;
    int width_, height_;
};

}  // namespace

// The map owns each window through a unique_ptr, so the returned address holds while other windows
// open and close, and dies when this one is destroyed.
scripted_dialog_backend_t::window_t* scripted_dialog_backend_t::find_window(dialog_handle_t handle)
{
    auto found = windows_.find(handle);
    return found == windows_.end() ? nullptr : found->second.get();
}

const scripted_dialog_backend_t::window_t* scripted_dialog_backend_t::window(dialog_handle_t handle) const
{
    auto found = windows_.find(handle);
    return found == windows_.end() ? nullptr : found->second.get();
}

const scripted_dialog_backend_t::control_t* scripted_dialog_backend_t::control(dialog_handle_t handle,
                                                                               int id) const
{
    return find(handle, id);
}

// An id of -1 finds nothing, even when a template gives a control that id. If two controls share
// an id, the first in template order answers. The control list isn't changed after the window is
// stored, so the pointer stays good as long as the window does.
const scripted_dialog_backend_t::control_t* scripted_dialog_backend_t::find(dialog_handle_t handle, int id) const
{
    const window_t* w = window(handle);
    if (!w || id == -1)
        return nullptr;
    for (const control_t& c : w->controls)
        if (c.definition.id == id)
            return &c;
    return nullptr;
}

scripted_dialog_backend_t::control_t* scripted_dialog_backend_t::find(dialog_handle_t handle, int id)
{
    // as_const picks the const overload; without it this function would call itself without end.
    // Casting const away is allowed because this object is itself non-const here.
    return const_cast<control_t*>(std::as_const(*this).find(handle, id));
}

// Shared by modeless and modal creation. Returns 0 on failure, which no window answers to because
// numbering starts at 1. The events object is kept by address and must live at least until
// on_destroy has been called.
dialog_handle_t scripted_dialog_backend_t::open_window(const dialog_template_t& dialog, dialog_events_t& events,
                                                       bool modal, int x, int y)
{
    // The failure is used up by one attempt, before a handle is spent or the receiver hears
    // anything.
    if (fail_next_create_) {
        fail_next_create_ = false;
        return 0;
    }
    auto made = std::make_unique<window_t>();
    made->handle = next_handle_++;
    made->template_id = dialog.id;
    made->events = &events;
    made->modal = modal;
    made->x = x;
    made->y = y;
    made->caption = dialog.caption;
    for (const dialog_control_t& definition : dialog.controls) {
        control_t c;
        c.definition = definition;
        // The template states what is disabled, the control what is enabled, hence the negation.
        c.enabled = !definition.has(dialog_flag_disabled);
        // Edits, combos and lists start with empty text; their label remains readable only in the
        // definition.
        if (definition.kind != kind_t::edit && !has_entries(c))
            c.text = definition.label;
        made->controls.push_back(std::move(c));
    }
    // Copied out first, since made is empty after the move on the next step.
    const dialog_handle_t handle = made->handle;
    // Must come before on_init: the receiver fills its controls through the handle, and those
    // calls would find no window otherwise.
    windows_[handle] = std::move(made);
    events.on_init(handle);
    // Shown only once on_init is over, so during it the window still reads as hidden. The lookup
    // is needed because on_init may destroy the window; the handle is returned even then.
    if (window_t* w = find_window(handle))
        w->shown = true;
    return handle;
}

dialog_handle_t scripted_dialog_backend_t::create_modeless(const dialog_template_t& dialog, dialog_events_t& events,
                                                           int x, int y)
{
    return open_window(dialog, events, false, x, y);
}

// Runs steps until the window is ended or gone, or the queue is empty. Steps left over when the
// window ends stay queued for the next run. If creation fails, the result is -1 and no step is
// consumed.
int scripted_dialog_backend_t::run_modal(const dialog_template_t& dialog, dialog_events_t& events)
{
    const dialog_handle_t handle = open_window(dialog, events, true, 0, 0);
    if (!handle)
        return -1;
    // Looks the window up on each test, since a step may have destroyed it as well as ended it.
    auto ended = [&] {
        const window_t* w = window(handle);
        return !w || w->ended;
    };
    while (!ended() && !modal_steps_.empty()) {
        // Taken off the queue before it runs, so a step that opens another modal dialog leaves the
        // inner run to start with the step after it, not with itself.
        modal_step_t step = std::move(modal_steps_.front());
        modal_steps_.pop_front();
        step(*this, handle);
    }
    // The click only reaches the receiver's on_command. A receiver that does not end the window
    // there, or a disabled control 2, leaves the code at 0.
    if (!ended() && has_control(handle, 2))
        click(handle, 2);
    // The code has to be read before destroy frees the window.
    const window_t* w = window(handle);
    // A window its own dialog destroyed has no code to give.
    const int code = !w ? -1 : w->ended ? w->end_code : 0;
    // Does nothing if the window is already gone, so on_destroy is not called twice.
    destroy(handle);
    return code;
}

// Only marks the window; run_modal notices the mark after the current step returns and then
// destroys it. The first code stands: ending with 1 and then with 2 returns 1. Modeless windows
// ignore the call.
void scripted_dialog_backend_t::end_modal(dialog_handle_t handle, int code)
{
    window_t* w = find_window(handle);
    if (w && w->modal && !w->ended) {
        w->ended = true;
        w->end_code = code;
    }
}

// An unknown handle is ignored, so destroying twice is harmless.
void scripted_dialog_backend_t::destroy(dialog_handle_t handle)
{
    auto found = windows_.find(handle);
    if (found == windows_.end())
        return;
    // Out of the list first: a receiver that destroys again finds nothing.
    std::unique_ptr<window_t> going = std::move(found->second);
    windows_.erase(found);
    // The local owner keeps the window's memory alive through this call, although lookups by
    // handle already fail inside it.
    going->events->on_destroy();
}

// On failure x and y keep the caller's values.
bool scripted_dialog_backend_t::window_position(dialog_handle_t handle, int& x, int& y) const
{
    const window_t* w = window(handle);
    if (!w)
        return false;
    x = w->x;
    y = w->y;
    return true;
}

void scripted_dialog_backend_t::show_window(dialog_handle_t handle, bool shown)
{
    if (window_t* w = find_window(handle))
        w->shown = shown;
}

void scripted_dialog_backend_t::set_caption(dialog_handle_t handle, std::string_view caption)
{
    if (window_t* w = find_window(handle))
        w->caption = caption;
}

bool scripted_dialog_backend_t::has_control(dialog_handle_t handle, int id) const
{
    return find(handle, id) != nullptr;
}

// Refuses combos and lists, whose text comes from their entries. No edit change is fired; type is
// the variant that notifies.
bool scripted_dialog_backend_t::set_text(dialog_handle_t handle, int id, std::string_view text)
{
    control_t* c = find(handle, id);
    if (!c || has_entries(*c))
        return false;
    c->text = text;
    return true;
}

// With nothing selected, a combo or list succeeds with an empty text; false means only that the
// control was not found, and then out is untouched.
bool scripted_dialog_backend_t::get_text(dialog_handle_t handle, int id, std::string& out) const
{
    const control_t* c = find(handle, id);
    if (!c)
        return false;
    if (has_entries(*c)) {
        // A combo's text is its selected entry's.
        if (c->selection < 0)
            out.clear();
        else
            out = c->entries[size_t(c->selection)].text;
        return true;
    }
    out = c->text;
    return true;
}

bool scripted_dialog_backend_t::enable(dialog_handle_t handle, int id, bool enabled)
{
    control_t* c = find(handle, id);
    if (!c)
        return false;
    c->enabled = enabled;
    return true;
}

// A missing control reads as disabled.
bool scripted_dialog_backend_t::is_enabled(dialog_handle_t handle, int id) const
{
    const control_t* c = find(handle, id);
    return c && c->enabled;
}

bool scripted_dialog_backend_t::show(dialog_handle_t handle, int id, bool shown)
{
    control_t* c = find(handle, id);
    if (!c)
        return false;
    c->shown = shown;
    return true;
}

// Returns the index the entry landed on, which in a sorted control need not be the last, or -1
// when the control takes no entries. An index returned earlier can go stale when a later entry
// sorts before it.
int scripted_dialog_backend_t::add_entry(dialog_handle_t handle, int id, std::string_view text, int64_t data)
{
    control_t* c = find(handle, id);
    if (!c || !has_entries(*c))
        return -1;
    auto at = c->entries.end();
    // upper_bound places the new entry after those that compare equal, so duplicates keep the
    // order they were added in. This relies on the entries already being sorted, which holds
    // because they enter only through here.
    if (c->definition.has(dialog_flag_sorted))
        at = std::upper_bound(c->entries.begin(), c->entries.end(), text,
                              [](std::string_view t, const entry_t& e) { return dialog_text_less(t, e.text); });
    // Worked out before the insert, which invalidates the iterator.
    const int index = int(at - c->entries.begin());
    c->entries.insert(at, entry_t{std::string(text), data, false, 0});
    // The selection stays on its entry.
    if (c->selection >= index)
        ++c->selection;
    // The entry is already in place when it is measured, so the receiver can read its text and
    // data by index.
    if (c->definition.has(dialog_flag_owner_draw)) {
        dialog_measure_t measure;
        measure.control = id;
        measure.entry = index;
        find_window(handle)->events->on_measure_item(measure);
        // The receiver may have destroyed the window or cleared the entries while measuring, so
        // both the control and the index are checked again before the height is stored.
        if ((c = find(handle, id)) && size_t(index) < c->entries.size())
            c->entries[size_t(index)].height = measure.height;
    }
    return index;
}

bool scripted_dialog_backend_t::clear_entries(dialog_handle_t handle, int id)
{
    control_t* c = find(handle, id);
    if (!c || !has_entries(*c))
        return false;
    c->entries.clear();
    // Without the reset the selection would point past the emptied list, and get_text would read
    // out of bounds.
    c->selection = -1;
    return true;
}

// Zero is an empty list; -1 means there is no such control or it holds no entries.
int scripted_dialog_backend_t::entry_count(dialog_handle_t handle, int id) const
{
    const control_t* c = find(handle, id);
    return c && has_entries(*c) ? int(c->entries.size()) : -1;
}

bool scripted_dialog_backend_t::entry_text(dialog_handle_t handle, int id, int entry, std::string& out) const
{
    const control_t* c = find(handle, id);
    if (!c || !has_entries(*c) || entry < 0 || size_t(entry) >= c->entries.size())
        return false;
    out = c->entries[size_t(entry)].text;
    return true;
}

bool scripted_dialog_backend_t::entry_data(dialog_handle_t handle, int id, int entry, int64_t& out) const
{
    const control_t* c = find(handle, id);
    if (!c || !has_entries(*c) || entry < 0 || size_t(entry) >= c->entries.size())
        return false;
    out = c->entries[size_t(entry)].data;
    return true;
}

int scripted_dialog_backend_t::find_prefix(dialog_handle_t handle, int id, std::string_view prefix, int after) const
{
    const control_t* c = find(handle, id);
    if (!c || !has_entries(*c))
        return -1;
    return dialog_find_prefix(c->entries, prefix, after);
}

// A result of -1 means either no selection or no such control; entry_count tells the two apart.
int scripted_dialog_backend_t::selection(dialog_handle_t handle, int id) const
{
    const control_t* c = find(handle, id);
    return c && has_entries(*c) ? c->selection : -1;
}

// An entry of -1 clears the selection. Nothing is notified, unlike pick.
bool scripted_dialog_backend_t::select(dialog_handle_t handle, int id, int entry)
{
    control_t* c = find(handle, id);
    if (!c || !has_entries(*c) || entry < -1 || (entry >= 0 && size_t(entry) >= c->entries.size()))
        return false;
    c->selection = entry;
    if (is_multi(*c)) {
        // A single choice: that entry alone, as a click without a key held.
        for (size_t i = 0; i < c->entries.size(); ++i)
            c->entries[i].selected = int(i) == entry;
    }
    return true;
}

// Changes only the entry's own mark; the value selection returns stays as it was.
bool scripted_dialog_backend_t::set_entry_selected(dialog_handle_t handle, int id, int entry, bool selected)
{
    control_t* c = find(handle, id);
    if (!c || !is_multi(*c) || entry < 0 || size_t(entry) >= c->entries.size())
        return false;
    c->entries[size_t(entry)].selected = selected;
    return true;
}

// Multi-selection lists answer from the entries' marks, in ascending order; the others give their
// one selection or an empty result.
std::vector<int> scripted_dialog_backend_t::selected_entries(dialog_handle_t handle, int id) const
{
    std::vector<int> out;
    const control_t* c = find(handle, id);
    if (!c || !has_entries(*c))
        return out;
    if (!is_multi(*c)) {
        if (c->selection >= 0)
            out.push_back(c->selection);
        return out;
    }
    for (size_t i = 0; i < c->entries.size(); ++i)
        if (c->entries[i].selected)
            out.push_back(int(i));
    return out;
}

bool scripted_dialog_backend_t::set_check(dialog_handle_t handle, int id, dialog_check_t state)
{
    control_t* c = find(handle, id);
    if (!c)
        return false;
    const kind_t kind = c->definition.kind;
    if (kind != kind_t::check && kind != kind_t::radio)
        return false;
    // Refused before anything is written, so the old state survives.
    if (state == dialog_check_t::indeterminate && !c->definition.has(dialog_flag_three_state))
        return false;
    c->check = state;
    // Unchecking a radio button leaves its group alone, so a group may end up with none checked.
    if (kind == kind_t::radio && state == dialog_check_t::checked) {
        for (control_t& other : find_window(handle)->controls)
            if (&other != c && other.definition.kind == kind_t::radio &&
                other.definition.radio_group == c->definition.radio_group)
                other.check = dialog_check_t::unchecked;
    }
    return true;
}

dialog_check_t scripted_dialog_backend_t::check_state(dialog_handle_t handle, int id) const
{
    const control_t* c = find(handle, id);
    return c ? c->check : dialog_check_t::unchecked;
}

// Low may equal high, but a reversed range is refused because clamp needs low not above high. The
// position is pulled along: at 80, a new range of 0 to 50 moves it to 50.
bool scripted_dialog_backend_t::set_range(dialog_handle_t handle, int id, int low, int high)
{
    control_t* c = find(handle, id);
    if (!c || c->definition.kind != kind_t::trackbar || low > high)
        return false;
    c->low = low;
    c->high = high;
    c->position = std::clamp(c->position, low, high);
    return true;
}

bool scripted_dialog_backend_t::set_position(dialog_handle_t handle, int id, int value)
{
    control_t* c = find(handle, id);
    if (!c || c->definition.kind != kind_t::trackbar)
        return false;
    c->position = std::clamp(value, c->low, c->high);
    return true;
}

// Zero also stands for a missing control or another kind, so it can't be told from a real position
// of 0.
int scripted_dialog_backend_t::position(dialog_handle_t handle, int id) const
{
    const control_t* c = find(handle, id);
    return c && c->definition.kind == kind_t::trackbar ? c->position : 0;
}

// Collects the operations in a local vector and stores it at the end, replacing the previous
// drawing, so a window destroyed midway is never written to. The receiver gets a pointer to a
// local canvas that is valid only during the call.
void scripted_dialog_backend_t::draw(dialog_handle_t handle, int id)
{
    control_t* c = find(handle, id);
    if (!c || !c->definition.has(dialog_flag_owner_draw))
        return;
    window_t* w = find_window(handle);
    std::vector<std::string> drawing;
    recording_canvas_t canvas(drawing, c->definition.width, c->definition.height);
    dialog_draw_t request;
    request.control = id;
    request.canvas = &canvas;
    if (has_entries(*c)) {
        // One call an entry, as the desktop's lists draw their entries.
        for (size_t i = 0; i < c->entries.size(); ++i) {
            request.entry = int(i);
            request.selected = int(i) == c->selection || c->entries[i].selected;
            w->events->on_draw_item(request);
            // Going round again would read the entries of a destroyed window, so the drawing is
            // dropped here.
            if (!find(handle, id))
                return;
        }
    } else {
        w->events->on_draw_item(request);
    }
    if ((c = find(handle, id)))
        c->drawing = std::move(drawing);
}

bool scripted_dialog_backend_t::show_preview(dialog_handle_t handle, int x, int y)
{
    window_t* w = find_window(handle);
    if (!w)
        return false;
    w->preview_shown = true;
    w->preview_x = x;
    w->preview_y = y;
    return true;
}

// An id of 0 means the preview, -1 the owner-drawn controls together, and other ids a single
// control.
void scripted_dialog_backend_t::redraw(dialog_handle_t handle, int id)
{
    window_t* w = find_window(handle);
    if (!w)
        return;
    if (id == 0) {
        std::vector<std::string> drawing;
        recording_canvas_t canvas(drawing, 300, 200);
        dialog_draw_t request;
        request.control = 0;
        request.canvas = &canvas;
        w->events->on_draw_item(request);
        if ((w = find_window(handle)))
            w->preview_drawing = std::move(drawing);
        return;
    }
    if (id != -1) {
        draw(handle, id);
        return;
    }
    // The ids are copied first because a receiver may destroy the window while drawing, which
    // would free the list being walked. The remaining draws then find no control and do nothing.
    std::vector<int> ids;
    for (const control_t& c : w->controls)
        if (c.definition.has(dialog_flag_owner_draw))
            ids.push_back(c.definition.id);
    for (int each : ids)
        draw(handle, each);
}

dialog_answer_t scripted_dialog_backend_t::message_box(std::string_view caption, std::string_view text,
                                                      dialog_box_kind_t kind)
{
    dialog_answer_t answer = kind == dialog_box_kind_t::warning_ok ? dialog_answer_t::ok : dialog_answer_t::no;
    if (!box_answers_.empty()) {
        answer = box_answers_.front();
        box_answers_.pop_front();
    }
    // The answer is recorded with the question, whether it was scripted or the default.
    boxes.push_back(box_t{std::string(caption), std::string(text), kind, answer});
    return answer;
}

bool scripted_dialog_backend_t::file_dialog(const dialog_file_request_t& request, std::string& path)
{
    // Recorded before the answer is looked at, so cancelled requests are listed too.
    file_requests.push_back(request);
    if (file_answers_.empty())
        return false;
    std::optional<std::string> answer = std::move(file_answers_.front());
    file_answers_.pop_front();
    // An empty optional in the queue is a scripted cancel; path is left as it was, and the answer
    // is used up.
    if (!answer)
        return false;
    path = *answer;
    return true;
}

bool scripted_dialog_backend_t::choose_colour(uint32_t& rgb)
{
    ++colour_requests;
    if (colour_answers_.empty())
        return false;
    const std::optional<uint32_t> answer = colour_answers_.front();
    colour_answers_.pop_front();
    if (!answer)
        return false;
    // Keeps the low 24 bits: 0xFF112233 comes back as 0x112233.
    rgb = *answer & 0xFFFFFFu;
    return true;
}

bool scripted_dialog_backend_t::fire(dialog_handle_t handle, int id, int code)
{
    window_t* w = find_window(handle);
    if (!w)
        return false;
    w->events->on_command(id, code);
    // The old pointer may be dangling by now, so survival is tested by handle. Handles count
    // upwards, so a window opened during the call isn't mistaken for this one.
    return find_window(handle) != nullptr;
}

// The state changes before the notification, so the receiver reads the new one. True means the
// click was delivered, even if the window closed in response.
bool scripted_dialog_backend_t::click(dialog_handle_t handle, int id)
{
    control_t* c = find(handle, id);
    if (!c || !c->enabled)
        return false;
    switch (c->definition.kind) {
    case kind_t::button:
        break;
    case kind_t::check:
        c->check = c->check == dialog_check_t::unchecked ? dialog_check_t::checked : dialog_check_t::unchecked;
        break;
    case kind_t::radio:
        set_check(handle, id, dialog_check_t::checked);
        break;
    default:
        return false;
    }
    fire(handle, id, dialog_notify_clicked);
    return true;
}

bool scripted_dialog_backend_t::type(dialog_handle_t handle, int id, std::string_view text)
{
    control_t* c = find(handle, id);
    if (!c || !c->enabled || c->definition.kind != kind_t::edit)
        return false;
    // Set before firing, so a receiver calling get_text in its handler sees the new text.
    c->text = text;
    fire(handle, id, dialog_notify_edit_change);
    return true;
}

bool scripted_dialog_backend_t::pick(dialog_handle_t handle, int id, int entry)
{
    control_t* c = find(handle, id);
    if (!c || !c->enabled || !has_entries(*c) || entry < 0 || size_t(entry) >= c->entries.size())
        return false;
    c->selection = entry;
    // Earlier marks stay: with entry 0 marked, picking 2 gives 0 and 2, where select would leave 2
    // alone.
    if (is_multi(*c))
        c->entries[size_t(entry)].selected = true;
    if (c->definition.kind == kind_t::combo) {
        // Each notification goes out only if the window survived the one before it; a receiver
        // that closes on select-end-OK gets neither of the other two.
        if (fire(handle, id, dialog_notify_select_end_ok) && fire(handle, id, dialog_notify_close_up))
            fire(handle, id, dialog_notify_selection_change);
    } else {
        fire(handle, id, dialog_notify_selection_change);
    }
    return true;
}

bool scripted_dialog_backend_t::leave(dialog_handle_t handle, int id)
{
    control_t* c = find(handle, id);
    if (!c || c->definition.kind != kind_t::combo)
        return false;
    fire(handle, id, dialog_notify_kill_focus);
    return true;
}

bool scripted_dialog_backend_t::drag(dialog_handle_t handle, int id, int value)
{
    control_t* c = find(handle, id);
    if (!c || !c->enabled || c->definition.kind != kind_t::trackbar)
        return false;
    // The receiver is handed the clamped value: dragging to 150 in a range of 0 to 100 reports
    // 100.
    c->position = std::clamp(value, c->low, c->high);
    if (dialog_trackbar_vertical(c->definition))
        find_window(handle)->events->on_vscroll(id, c->position);
    else
        find_window(handle)->events->on_scroll(id, c->position);
    return true;
}

void scripted_dialog_backend_t::move(dialog_handle_t handle, int x, int y)
{
    if (window_t* w = find_window(handle)) {
        w->x = x;
        w->y = y;
    }
}

// Only tells the receiver; the window stays open unless on_close destroys or ends it.
void scripted_dialog_backend_t::close(dialog_handle_t handle)
{
    if (window_t* w = find_window(handle))
        w->events->on_close();
}

void scripted_dialog_backend_t::activate(dialog_handle_t handle)
{
    if (window_t* w = find_window(handle))
        w->events->on_activate();
}

}  // namespace zarel
