// The window manager "__ui::process": the UI's one process. It keeps the
// loaded windows in three lists (visible, topmost first; hidden; self-managed),
// the focus and capture windows, sixteen pointer (cursor) windows, and a ring
// of input events copied from the input system. The game process calls its
// update, draw and input steps once a frame; screens show, hide and find
// windows through it.
//
// It also holds the UI's sizes: the reference size every window is laid out
// in (1024 x 768 unless the UI definitions say other) and the viewport.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/rect.h"
#include "system/process.h"
#include "ui/ui_event.h"
#include "zlcore/math/mat_sq.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {
class render_target_t;
}

namespace zarel::ui {

// Origin at the bottom left, depth -1 to 1.
mat4_t ui_reference_projection(uint32_t width, uint32_t height);

struct ui_globals_t {
    uint32_t reference_width = 1024;
    uint32_t reference_height = 768;
    float reference_aspect = 4.0f / 3.0f;
    // The reference area's orthographic projection, loaded before the UI draws.
    mat4_t projection = ui_reference_projection(1024, 768);
    uint32_t viewport_width = 1024;
    uint32_t viewport_height = 768;
    float viewport_aspect = 4.0f / 3.0f;
};
const ui_globals_t& ui_globals();

constexpr uint32_t pointer_slot_count = 16;
constexpr uint32_t ui_event_ring_size = 256;
constexpr const char* window_manager_name = "__ui::process";

class window_manager_t : public vprocess {
public:
    // Becomes the UI's manager; the destructor lets go of that.
    window_manager_t();
    ~window_manager_t() override;

    // Stopping releases the window lists and the scripted windows; dead, the
    // pointer windows.
    void system() override;

    // update of every visible window, bottom to top, then the active pointer.
    void update();
    // Into the pointer area with the UI projection, depth cleared (the scene
    // below keeps its colour): geometry_pass of every visible window, bottom
    // to top, then the active pointer.
    void draw();
    // Draws one window alone into the target (null: the back buffer) over a
    // cleared viewport (pixels); a hidden window is shown for the call only.
    void render_window(window_u* window, const rect_t& viewport, render_target_t* target, const mat4_t& projection);
    // collect_input, then dispatch_input.
    void input();
    // Copies the input system's pointer position and the key records added
    // since its read position into the event ring.
    void collect_input();
    // Delivers the ring's events: pointer events from the top window down
    // until a modal or capturing window blocks (event filters still get
    // them); key and gamepad events to the focus window and the filters.
    void dispatch_input();
    // Writes at the write position. A full ring (255 unread) drops its oldest
    // event first, so that the newest 255 stay readable: letting the write
    // position run onto the read position would make the whole backlog read
    // as empty.
    void push_event(const ui_event_t& event);

    // True when the window was visible already.
    bool show_window(window_u* window, uint32_t flags);
    // False when the window was not visible.
    bool hide_window(window_u* window);
    // Empty texts match any class or name. The hidden list first (front to
    // back), then the visible list (top to bottom); only the latter when
    // visible_only.
    window_u* find_window(const char* window_class, const char* name, bool visible_only) const;
    // The old focus hears 31, the new one 30.
    void set_focus(window_u* window);
    window_u* focus_window() const { return focus_.get(); }
    // A window only while none holds the capture; null releases a live one
    // (a capture window that died is let go of, answering false).
    bool set_capture_window(window_u* window);
    window_u* capture_window() const { return capture_.get(); }
    // A window being destroyed leaves every list (hidden first when visible).
    void forget_window(window_u* window);
    // A freshly loaded window joins the hidden list, a self-managed one its own.
    void adopt_hidden(window_u* window);
    void adopt_self_managed(window_u* window);
    // The manager keeps a window the `ui` command made, hidden, until it ends.
    window_u* adopt_scripted(owner_ptr_ret_t<window_u>&& window);
    // Destroys one of those windows; false for any other window.
    bool destroy_scripted(const window_u* window);
    void destroy_all_scripted() { scripted_.clear(); }
    uint32_t scripted_count() const { return uint32_t(scripted_.size()); }

    // Loads the pointer window at the path into the slot (0-15); any other
    // index is refused with an error line.
    bool p_insert(const char* path, int32_t index);
    // False for an empty slot.
    bool remove_pointer(uint32_t index);
    // -1, an index beyond the slots or an empty slot leaves no pointer active.
    void select_pointer(int32_t index);
    window_u* pointer_window(uint32_t index) const;
    int32_t pointer_count() const { return pointer_count_; }
    int32_t active_pointer() const { return active_pointer_; }

    // A window says that what the manager keeps of it for the input walk
    // (its reach, flags, capture, whether it lives) may have changed.
    // The cursor's own moves are no change to the walk, which holds no slot
    // for a pointer window outside the visible list.
    void note_window_change(const window_u* window)
    {
        ++window_changes_;
        if (window != delivering_ && window != unlisted_pointer_)
            ++foreign_changes_;
    }

    // Every known window and pointer window recomputes its sizes.
    void reset_all_views();

    // Live windows of the visible list, topmost first.
    std::vector<window_u*> visible_windows() const;
    std::vector<window_u*> hidden_windows() const;
    std::vector<window_u*> self_managed_windows() const;
    // The viewport in screen pixels, (0, width, height, 0) unless the game
    // letterboxes it inside a larger render window.
    const rect_t& pointer_area() const { return pointer_area_; }
    // The area and the size of the render window it lies in, over which the
    // input system measures the pointer. An area or window without width or
    // height is refused with an error line (false).
    bool set_pointer_area(const rect_t& area, float window_width, float window_height);
    void last_pointer_position(float& x, float& y) const
    {
        x = last_x_;
        y = last_y_;
    }

private:
    using window_list_t = std::vector<link_ptr_t<window_u>>;
    // What the input walk reads of one shown window, packed so that the
    // walk passes a window the pointer is far from without reading it.
    enum walk_bits_t : uint8_t {
        WALK_TAKES_UNBLOCKED = 0x1,  // live, and a filter or taking focus
        WALK_TAKES_BLOCKED = 0x2,    // live and a filter: hears what a modal window above blocks
        WALK_BLOCKS = 0x4,           // live, and modal or holding a capture
    };
    struct walk_slot_t {
        // In the window's mapped x: outside it the window's pointer test
        // answers false. Everywhere when the window must be asked whatever
        // the pointer.
        ui_rect_t reach;
        float horizontal_scale;
        float horizontal_offset;
        window_u* window;
        uint8_t bits;
        bool live;
        bool filter;
    };
    // The windows of the visible list and their slots, as the walk of one
    // event reads them.
    struct input_walk_t {
        std::vector<walk_slot_t> slots;
        // foreign_changes_ when the slots were last filled.
        uint64_t filled_at = 0;
        // visible_changes_ when the windows were copied; one more than it
        // while none are.
        uint64_t copied_at = 0;
        // Whether a slot is an event filter: without one a key event
        // reaches nothing above the focus window.
        bool any_filter = false;
        // The focus window's slot, the slots' count when it has none.
        const window_u* focus_looked_up = nullptr;
        size_t focus_slot = 0;
    };
    // Read at each dispatch's first event and again after the window told
    // of a change; show flags set directly on a shown window take effect at
    // the next dispatch.
    static void fill_slot_flags(walk_slot_t& slot);
    static void fill_slot(walk_slot_t& slot);
    void refill_walk(input_walk_t& walk);
    void copy_walk(input_walk_t& walk);
    // The walk's windows taken again after the visible list changed, their
    // slots again after a window changed outside a delivery to it.
    void bring_walk_up_to_date(input_walk_t& walk)
    {
        if (walk.copied_at != visible_changes_)
            copy_walk(walk);
        else if (walk.filled_at != foreign_changes_)
            refill_walk(walk);
    }
    static size_t focus_slot(input_walk_t& walk, const window_u* focus);
    // Whether the window's pointer test could answer true: the slot's reach
    // passes most windows over, the window itself answers the rest.
    static bool pointer_concerns(const walk_slot_t& slot, ui_event_t& event, bool plain)
    {
        window_u* window = slot.window;
        if (!plain)
            return window->pointer_event_concerns(event);
        // Mapped as the window's own test maps it, so that both agree to the bit.
        const float x = event.pointer.x * slot.horizontal_scale - slot.horizontal_offset;
        const float y = event.pointer.y;
        const ui_rect_t& r = slot.reach;
        // Written so that a NaN asks the window.
        if (x < r.left || x > r.right || y < r.bottom || y > r.top)
            return false;
        return window->plain_pointer_event_concerns(event);
    }
    // Hands the event to the slot's window, then brings the slots of the
    // windows that told of a change up to date.
    void deliver(input_walk_t& walk, walk_slot_t& slot, ui_event_t& event);
    static void drop_from(window_list_t& list, const window_u* window);
    void insert_visible(window_u* window, uint32_t flags);
    void centre_pointer_on(window_u* pointer, float x, float y);
    void release_windows();
    // The slot push_event writes, the full ring's oldest dropped first.
    ui_event_t& append_event();

    window_list_t visible_;
    window_list_t hidden_;
    window_list_t self_managed_;
    link_ptr_t<window_u> focus_;
    link_ptr_t<window_u> capture_;
    std::array<owner_ptr_t<window_u>, pointer_slot_count> pointers_;
    int32_t pointer_count_ = 0;
    int32_t active_pointer_ = -1;
    std::vector<owner_ptr_t<window_u>> scripted_;
    rect_t pointer_area_;
    // The pointer area's sides as fractions of the render window: the
    // pointer, measured over the window, is mapped through them into the
    // reference size. (0, 1, 1, 0) keeps the plain mapping bit for bit.
    rect_t pointer_frame_{0.0f, 1.0f, 1.0f, 0.0f};
    float last_x_ = -1.0f;
    float last_y_ = -1.0f;
    uint8_t pad_directions_[4] = {};
    std::array<ui_event_t, ui_event_ring_size> ring_{};
    uint32_t read_ = 0;
    uint32_t write_ = 0;
    input_walk_t walk_buffer_;
    // Counts the changes windows made to what their slots hold, apart from
    // those of the window a walk is delivering to (its slot is filled again
    // after the delivery anyway).
    uint64_t foreign_changes_ = 0;
    // Counts them all.
    uint64_t window_changes_ = 0;
    const window_u* delivering_ = nullptr;
    // The pointer window being placed while it is not in the visible list.
    const window_u* unlisted_pointer_ = nullptr;
    // Counts the changes of the visible list, so that a dispatch copies it
    // again only after one.
    uint64_t visible_changes_ = 0;
    bool released_ = false;
};

// The UI's manager while one lives.
window_manager_t* get_window_manager();

// Creates and spawns the manager (unless one lives), finds the look-template
// manager ("Cannot find template manager unit !" when missing) and applies
// the screen size of the reference size.
window_manager_t* ui_init();
// The reference size and aspect; a width or height of 0 is refused.
void ui_set_reference_size(uint32_t width, uint32_t height);
// The viewport in pixels and its aspect; a width or height of 0 is refused.
// The pointer area becomes the whole (0, width, height, 0) of a window that
// size.
void ui_set_screen_size(uint32_t width, uint32_t height);
// The viewport's four sides inside a render window of that size, when the
// game draws into part of the window (the letterbox's bars outside it): the
// UI draws there and the pointer, measured over the whole window, is mapped
// into it. Call after ui_set_screen_size, which resets the area.
void ui_set_pointer_area(const rect_t& area, uint32_t window_width, uint32_t window_height);

// Through the manager. Without one (before ui_init or after it ended) only
// the window's own flags change.
bool show_window(window_u* window, uint32_t flags = 0);
bool hide_window(window_u* window);
bool window_shown(const window_u* window);
window_u* find_window(const char* window_class, const char* name, bool visible_only = false);
// The screens' form: name first, null texts taken as empty.
window_u* ui_find_window(const char* name, const char* window_class, bool visible_only);
bool p_insert(const char* path, int32_t index);
bool remove_pointer(uint32_t index);
void select_pointer(int32_t index);
void reset_all_views();
// How often reset_all_views ran.
uint32_t view_reset_count();

}  // namespace zarel::ui
