// Views, groups and windows: the elements of a UI tree as UI scripts
// describe them. A view owns a rectangle in UI units (x to the right, y
// upward, so top > bottom); a group owns child views; a window is the group
// at the root of one script, which the window manager shows, updates, draws
// and feeds with input. Messages a view generates bubble up through its
// parents to the window, and from there to the window's screen handler.
//
// The three classes share this header because each one's operations take
// the others; their code lives in one file per subject beside it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/rect.h"
#include "ui/ui_event.h"
#include "ui/ui_handler.h"
#include "ui/ui_input_classifier.h"
#include "zlcore/math/mat_sq.h"
#include "zlcore/units/unit_class.h"

namespace zarel {
class render_pipeline_t;
class zml_bin_buffer;
class zml_buffer_t;
struct unit_attribute_t;
}  // namespace zarel

namespace zarel::ui {

class group_u;
class window_u;

struct ui_rect_t {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    // Edges count as inside.
    bool contains(float x, float y) const { return left <= x && x <= right && bottom <= y && y <= top; }
    bool is_unset() const
    {
        return left == ui_unset_marker && right == ui_unset_marker && top == ui_unset_marker &&
               bottom == ui_unset_marker;
    }
    rect_t to_rect() const { return {left, right, top, bottom}; }
    static ui_rect_t from(const rect_t& r) { return {r.left, r.right, r.top, r.bottom}; }
};

// Behaviour flags of a view: what selecting it does to its window.
enum ui_behaviour_t : uint16_t {
    UI_BEHAVIOUR_SELECTABLE = 0x1,       // becomes the window's selected view
    UI_BEHAVIOUR_KEEPS_SELECTION = 0x2,  // stays selected when the pointer leaves
    UI_BEHAVIOUR_ACTIVATES = 0x4,        // becomes the window's active view (keys first)
    UI_BEHAVIOUR_KEEPS_ACTIVE = 0x8,     // stays active when deselected
};

// Which pointer events a view class can react to (ui_pointer_reach.h).
enum class ui_pointer_reach_t : uint8_t {
    every_event,  // its own on_input: offered every event
    near,         // view_u's: only over its hit rectangle or while it is selected or holds the pointer
    wheel_only,   // group_u's empty one: only a disabled view's wheel rule can concern it
};

// A double click: press, release, press, release within this many seconds
// of the first press.
constexpr double ui_click_series_seconds = 0.33;

// The frame clock's time in seconds; 0 before the clock exists.
double ui_now();

class view_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(view_u, unit_t)
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    virtual void init_after_load() { has_area = !area().is_unset(); }
    // Adds the view's laid-out mark-up to its window's layer record.
    virtual void markup_pass() {}
    // Draws what the view adds beside its mark-up; the pipeline may be null.
    virtual void geometry_pass(render_pipeline_t* pipeline) { (void)pipeline; }
    // Turns the event into messages; a handled key or gamepad event is consumed.
    virtual void on_input(ui_event_t& event);
    // Forwards to the parent: messages bubble up to the window.
    virtual bool on_message(view_u* sender, int32_t code, const void* parameter);
    virtual void update() {}
    // Bit 0 moves the input rectangle, bit 1 the rectangle.
    virtual void move_by(float dx, float dy, uint32_t flags);
    virtual void drop_hidden_children() {}
    // Whether the attribute means something for this class (for editors).
    virtual bool attribute_applies(const unit_attribute_t& attribute) const
    {
        (void)attribute;
        return true;
    }
    virtual void reset_state(uint32_t flags);
    // Both return the previous value.
    virtual bool set_enabled(bool on);
    virtual bool set_visible(bool on);
    // TAB and shift-TAB move the selection through the window's tab order.
    virtual void on_navigation(ui_event_t& event);
    virtual view_u* next_tab_stop(view_u* from);
    virtual view_u* previous_tab_stop(view_u* from);
    virtual void refresh(uint32_t flags);
    // Views that show a text take it; the others ignore it.
    virtual void set_text(const char* value) { (void)value; }

    // Run after `selected` changed: updates the window's selected and active
    // views by the behaviour flags and sends message 0 or 1. Returns
    // `previous`.
    bool on_hover_changed(bool previous);

    window_u* get_window() const;
    // The cached answer inline: the window's pointer walk asks every view.
    bool is_visible() const { return visible_cache_ >= 0 ? visible_cache_ != 0 : compute_visible(); }
    bool is_enabled() const { return enabled_cache_ >= 0 ? enabled_cache_ != 0 : compute_enabled(); }
    void move_to(float x, float y) { move_by(x - coords_l, y - coords_b, 3); }
    void set_coords(const ui_rect_t& rect);
    // The view and its hit area both at the rectangle; the area first, so
    // that the refresh the coordinates cause sees it.
    void set_coords_and_area(const ui_rect_t& rect);
    ui_rect_t coords() const { return {coords_l, coords_r, coords_t, coords_b}; }
    ui_rect_t area() const { return {area_l, area_r, area_t, area_b}; }
    // The rectangle the hit test uses.
    ui_rect_t hit_rect() const { return has_area ? area() : coords(); }
    // `coords` moved by the window's keep-aspect offset.
    ui_rect_t absolute_rect() const;
    // The rectangle in pixels of a target of that size.
    ui_rect_t to_pixel_rect(const ui_rect_t& rect, float width, float height) const;
    // True when the ancestor lies above the view (the view itself does not count).
    bool is_inside(const view_u* ancestor) const;
    group_u* parent_group() const;

    string_dyn_t name;
    float area_l = ui_unset_marker;
    float area_r = ui_unset_marker;
    float area_t = ui_unset_marker;
    float area_b = ui_unset_marker;
    uint32_t id = 0;
    int32_t layer = 0;
    int32_t tab = -1;
    bool p2p_zml = false;
    string_dyn_t tooltip;
    int32_t pointer = -1;
    link_ptr_t<view_u> my_parent;

    uint16_t behaviour_flags = UI_BEHAVIOUR_SELECTABLE;
    // The window lays out the mark-up of views with bit 0 and calls
    // geometry_pass for those with bit 1.
    uint8_t pass_flags = 3;
    // Whether a look template may still give the view its width (bit 0) and
    // height (bit 1).
    uint32_t size_free_flags = 3;
    float last_x = 0.0f;
    float last_y = 0.0f;
    // The click series: the time of its first press (the unset marker once
    // it cannot go on), its events so far and the buttons they share.
    double click_time = 0.0;
    int32_t click_count = 0;
    uint32_t click_buttons = 0;
    // Own flags; is_visible and is_enabled also ask the parents.
    bool enabled = true;
    bool visible = true;
    // The pointer window that was active before this view's `pointer` was
    // chosen; -1 none.
    int32_t saved_pointer = -1;

    // What the window's pointer walk reads of every view it passes, beside
    // the caches below: kept together they span one or two cache lines, not
    // four, and a menu's views then stay in the first-level cache.
    float coords_l = 0.0f;
    float coords_r = 128.0f;
    float coords_t = 128.0f;
    float coords_b = 0.0f;
    bool has_area = false;
    bool pointer_inside = false;
    bool selected = false;

protected:
    // How a pointer event continues a click series that completes at the
    // `length`-th event: false while the series runs on short of it. A
    // completed series sends message 14.
    bool advance_click_series(const ui_pointer_event_t& pointer, int32_t length);

    // For a view that is a target of neither the pointer nor the keyboard:
    // whether the key is other than those of its pointer area and tab order.
    static bool is_not_pointer_or_tab_key(const unit_attribute_t& attribute);

    // For views that keep their mark-up laid out between frames: hands one
    // laid-out buffer, shifted by (dx, dy), to the view's layer; false when
    // the view has no layer to draw on.
    bool add_to_layer(zml_buffer_t& items, float dx = 0.0f, float dy = 0.0f);
    // A move (flags as move_by's, coords moving) that translates the laid-out
    // buffers in place instead of laying them out again; the layer is
    // compiled again.
    void move_keeping_layout(float dx, float dy, uint32_t flags, std::initializer_list<zml_buffer_t*> items);

private:
    bool compute_visible() const;
    bool compute_enabled() const;

    // Computed on demand and cleared through reset_state; -1 not computed.
    mutable int32_t visible_cache_ = -1;
    mutable int32_t enabled_cache_ = -1;
    mutable link_ptr_t<window_u> window_cache_;
    // Where the view stands in its window's walk order.
    uint32_t walk_slot_ = UINT32_MAX;
    friend class window_u;
};

class group_u : public view_u {
    ZL_UNIT_CLASS_CUSTOM(group_u, view_u)
    group_u() { pass_flags = 0; }
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void init_after_load() override;
    // A group turns no event into messages: the window hands events to the
    // views of its tree one by one, the groups among them.
    void on_input(ui_event_t&) override {}
    void update() override;
    void move_by(float dx, float dy, uint32_t flags) override;
    void drop_hidden_children() override;
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    void reset_state(uint32_t flags) override;
    bool set_enabled(bool on) override;
    bool set_visible(bool on) override;

    // Hands the child's ownership to the caller; null when it is no child.
    virtual owner_ptr_ret_t<view_u> remove_child(view_u* child);
    // True for a child or, through child groups, a descendant.
    virtual bool contains(const view_u* view) const;
    // Classes that generate children answer false for those.
    virtual bool shows_child(const view_u* child) const;
    virtual void child_changed();
    // With `fitting` the rectangle becomes the union of the children's.
    virtual void layout();

    // The group itself when its id matches, else the first match among the
    // children in order, child groups searched through whatever the flag.
    // With check_shown a match is kept only when the group holding it shows
    // it; one it does not show is passed over and the search goes on.
    view_u* find_view_by_id(uint32_t wanted, bool check_shown) const;
    // Appends a child view while a tree is built, before its window is
    // loaded; a loaded window takes views through window_u::add_view.
    // Anything but a view is refused (and dies with its wrapper).
    void append_child(owner_ptr_ret_t<unit_base_t>&& child);

    bool fitting = false;
    owner_array_t<view_u> my_children;

    bool layout_dirty = false;
    int32_t shown_children = 0;
};

enum ui_keep_aspect_t : int32_t {
    UI_KEEP_ASPECT_NONE = 0,
    UI_KEEP_ASPECT_CENTER = 1,
    UI_KEEP_ASPECT_LEFT = 2,
    UI_KEEP_ASPECT_RIGHT = 3,
};

// One layer's compiled mark-up and where its views begin in the draw list.
struct ui_draw_node_t {
    view_u* view;
    int32_t layer;  // as inserted: the run a node belongs to never changes
};
using ui_draw_list_t = std::list<ui_draw_node_t>;
// The draw list from the highest layer down, as the pointer walk reads it:
// packed, with each view's pointer reach looked up once and its hit
// rectangle copied, so that the walk passes a view the pointer misses
// without reading the view.
struct ui_walk_entry_t {
    ui_rect_t hit;
    view_u* view;
    int32_t layer;
    ui_pointer_reach_t reach;
    // The view may be selected or have the pointer inside: it must see the
    // walk's events wherever the pointer is.
    bool held;
};
// A run of walk entries the walk passes at once when the pointer misses the
// union of their rectangles and none of them must see every event.
struct ui_walk_chunk_t {
    ui_rect_t bounds;
    uint32_t first;
    uint32_t count;
    int32_t layer;  // of its first entry, the highest
    bool sees_every_event;  // an entry's class has its own on_input
    bool must_visit;        // that, or an entry is held
};
constexpr uint32_t ui_walk_chunk_size = 8;
struct ui_layer_record_t {
    ui_layer_record_t();
    ~ui_layer_record_t();
    std::unique_ptr<zml_bin_buffer> buffer;
    bool dirty = true;
    int32_t layer = 0;
    ui_draw_list_t::iterator first;
};

class window_u : public group_u {
    ZL_UNIT_CLASS_CUSTOM(window_u, group_u)
    // A loaded window starts hidden.
    window_u();
    ~window_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void init_after_load() override;
    void geometry_pass(render_pipeline_t* pipeline) override;
    void on_input(ui_event_t& event) override;
    // False when on_input would leave everything as it was for this pointer
    // event: a plain window, the pointer outside it and outside every view
    // the walk would offer it to, nothing captured or held. The manager
    // passes such windows over. Inline, as the manager asks every window
    // about every pointer event: the usual answer, a pointer far from a
    // window at rest, reads only the window and the walk's summary.
    bool pointer_event_concerns(ui_event_t& event)
    {
        if (event.type != UI_EVENT_POINTER || event.inside || ui_classify != ui_input_classifier)
            return pointer_event_concerns_in_full(event);
        return plain_pointer_event_concerns(event);
    }
    // The same for a pointer event not marked inside while ui_classify is
    // ui_input_classifier, which the manager checks once for all windows.
    bool plain_pointer_event_concerns(ui_event_t& event)
    {
        if (pointer_inside || walk_order_stale_ || walk_rects_stale_ || !capture_stack_.empty() || pointer_view())
            return pointer_event_concerns_in_full(event);
        const float x = event.pointer.x * horizontal_scale - horizontal_offset;
        const float y = event.pointer.y;
        if (pointer_near(hit_rect(), x, y))
            return true;
        // The summary holds every chunk's bounds: only a pointer in it can
        // be near a chunk. Written so that a NaN takes the full test.
        const ui_rect_t& r = walk_reach_;
        const bool beyond = x < r.left || x > r.right || y < r.bottom || y > r.top;
        return !beyond && pointer_event_concerns_in_full(event);
    }
    // What the window manager keeps of the window for its walk over the
    // shown windows: the rectangle, in the window's mapped x (as the test
    // above maps it), outside which plain_pointer_event_concerns answers
    // false. False when that test must read the window wherever the pointer
    // is (the pointer inside, a capture or pointer view, a stale walk).
    bool pointer_reach(ui_rect_t& reach) const;
    bool on_message(view_u* sender, int32_t code, const void* parameter) override;
    void update() override;
    void reset_state(uint32_t flags) override;
    bool set_visible(bool on) override;
    view_u* next_tab_stop(view_u* from) override;
    view_u* previous_tab_stop(view_u* from) override;
    void refresh(uint32_t flags) override;

    // Takes the view into the parent group (the window itself when null)
    // and into the draw and tab lists.
    void add_view(group_u* parent, owner_ptr_ret_t<unit_base_t>&& view);
    // Takes the view and its subtree out of the window's bookkeeping and out
    // of its parent; the caller gets its ownership.
    owner_ptr_ret_t<view_u> remove_view(view_u* view);
    void capture_pointer(view_u* view, bool push, bool exclusive);
    view_u* capture_top() const;
    // The record of the view's layer, made current for the view's mark-up.
    ui_layer_record_t* layer_record_for(const view_u* view);
    // Marks the view's layer dirty; null marks every layer.
    void invalidate(const view_u* view);
    void set_hovered_view(view_u* view, bool set);
    void set_pressed_view(view_u* view, bool set);
    void set_pointer_view(view_u* view, bool set);
    handler_u* handler() const { return window_handler.get(); }
    view_u* selected_view() const { return selected_view_.get(); }
    view_u* active_view() const { return active_view_.get(); }
    view_u* pointer_view() const { return pointer_view_.get(); }
    void set_host_view(view_u* view) { host_view_.assign(view); }

    // The views below the window in drawing order: ascending by layer.
    std::vector<view_u*> draw_list() const;
    const std::vector<view_u*>& tab_list() const { return tab_list_; }
    const std::map<int32_t, std::unique_ptr<ui_layer_record_t>>& layer_records() const { return layers_; }
    size_t capture_depth() const { return capture_stack_.size(); }

    bool clip_children = true;
    owner_ptr_t<handler_u> window_handler;
    int32_t keep_aspect = UI_KEEP_ASPECT_NONE;

    string_dyn_t window_class;
    string_dyn_t window_name;
    // Set while the window is hidden: the manager's input walk reads them of
    // a shown window at each dispatch's start and after the window changed.
    uint32_t show_flags = 0;
    int32_t hidden_pointer = -1;
    bool capture_exclusive = false;
    ui_layer_record_t* current_layer_record = nullptr;
    // The keep-aspect canvas (UI units) and how pointer x maps into it.
    uint32_t reference_width = 0;
    uint32_t reference_height = 0;
    float reference_aspect = 4.0f / 3.0f;
    float horizontal_offset = 0.0f;
    float horizontal_scale = 1.0f;
    bool aspect_corrected = false;
    mat4_t projection{};

private:
    void compute_keep_aspect();
    void rebuild_tab_list();
    void rebuild_draw_list();
    void insert_subtree(view_u* view);
    void remove_subtree(view_u* view);
    void insert_draw_node(view_u* view);
    void remove_draw_node(view_u* view);
    void insert_tab_entry(view_u* view);
    void erase_tab_entries(view_u* root);
    void drop_views_inside(const view_u* root, bool with_pointer);
    void pop_every_capture();
    void window_messages(ui_event_t& event);
    void route_pointer(ui_event_t& event);
    void route_key(ui_event_t& event);
    void route_gamepad(ui_event_t& event);
    void walk_draw_list(ui_event_t& event, view_u* bound, view_u* top);
    // Tells the manager that what pointer_reach or the manager's walk reads
    // of the window may have changed.
    void note_input_change();
    void mark_walk_rects_stale()
    {
        walk_rects_stale_ = true;
        note_input_change();
    }
    const std::vector<ui_walk_entry_t>& walk_order()
    {
        if (walk_order_stale_ || walk_rects_stale_)
            refresh_walk_order();
        return walk_order_;
    }
    void refresh_walk_order();
    void copy_walk_rects();
    void mark_held(const view_u* view, bool held);
    // walk_reach_ from the chunks.
    void summarise_walk();
    bool pointer_event_concerns_in_full(ui_event_t& event);
    // on_input floors the mapped x; a rectangle widened by one to each side
    // holds every x whose floor the rectangle holds, without the floor's cost.
    static bool pointer_near(const ui_rect_t& r, float x, float y)
    {
        return r.left - 1.0f <= x && x <= r.right + 1.0f && r.bottom <= y && y <= r.top;
    }
    // Offers the event to one view of the walk; false ends the walk.
    bool offer_walk_entry(ui_event_t& event, const ui_walk_entry_t& entry, view_u* bound, view_u* top);
    view_u* tab_walk(view_u* from, bool forward) const;
    bool hides_pointer() const;
    friend class view_u;
    friend class group_u;

    link_ptr_t<view_u> selected_view_;
    link_ptr_t<view_u> active_view_;
    link_ptr_t<view_u> pointer_view_;
    link_ptr_t<view_u> host_view_;
    std::vector<link_ptr_t<view_u>> capture_stack_;  // the top last
    std::vector<view_u*> tab_list_;
    ui_draw_list_t draw_list_;
    std::unordered_map<const view_u*, ui_draw_list_t::iterator> draw_nodes_;
    // Rebuilt from the draw list at the first walk after the list changed.
    std::vector<ui_walk_entry_t> walk_order_;
    std::vector<ui_walk_chunk_t> walk_chunks_;
    bool walk_order_stale_ = true;
    // A view's rectangle changed (refresh with bit 0 or 1) since the copy.
    bool walk_rects_stale_ = true;
    // Kept with the walk order for the inline pointer test: the union of
    // the chunks' bounds widened by the floor's one unit to each side, or
    // everywhere when a chunk must be visited or the class is not window_u
    // itself (its on_input is unknown here).
    ui_rect_t walk_reach_{};
    bool plain_window_ = false;
    std::map<int32_t, std::unique_ptr<ui_layer_record_t>> layers_;
    // Draws and empties itself at every flush.
    std::unique_ptr<render_pipeline_t> pipeline_;
};

// Every view of the subtree below `root` (not `root` itself), depth first.
void ui_collect_subtree(const view_u* root, std::vector<view_u*>& out);

}  // namespace zarel::ui

namespace zarel {

// Phase 1 registers every UI class (the view, group, window and handler, the
// widgets with their templates, the console's handler), phase 2 unregisters
// them: for tools and tests; the game library runs the lists itself.
void register_ui_unit_types(int phase);

// Loads the UI script at the path into a window of that name, class and show
// flags, initialised and known to the window manager but not shown (a
// self-managed window, show flag 0x80, is visible from the start). A file
// that is missing, does not read as unit text or whose root is no window
// logs "Failed to load ui script '%s'" and answers null.
owner_ptr_ret_t<ui::window_u> load_ui_script(const char* name, const char* window_class, uint32_t show_flags,
                                             const char* path);

}  // namespace zarel
