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

#include "system/process.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel::ui {

struct ui_globals_t {
    uint32_t reference_width = 1024;
    uint32_t reference_height = 768;
    float reference_aspect = 4.0f / 3.0f;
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
    // geometry_pass of every visible window, bottom to top, then the active pointer.
    void draw();
    // collect_input, then dispatch_input.
    void input();
    // Copies the input system's pointer position and the key records added
    // since its read position into the event ring.
    void collect_input();
    // Delivers the ring's events: pointer events from the top window down
    // until a modal or capturing window blocks (event filters still get
    // them); key and gamepad events to the focus window and the filters.
    void dispatch_input();
    // Writes at the write position; after 256 unread events the oldest is
    // overwritten.
    void push_event(const ui_event_t& event);

    // True when the window was visible already.
    bool show_window(window_u* window, uint32_t flags);
    // False when the window was not visible.
    bool hide_window(window_u* window);
    // Empty texts match any class or name. The hidden list first (front to
    // back), then the visible list (top to bottom); only the latter when
    // visible_only.
    window_u* find_window(const char* window_class, const char* name, bool visible_only) const;
    void set_focus(window_u* window);
    window_u* focus_window() const { return focus_.get(); }
    bool set_capture_window(window_u* window);
    window_u* capture_window() const { return capture_.get(); }
    // A window being destroyed leaves every list (hidden first when visible).
    void forget_window(window_u* window);
    // A freshly loaded window joins the hidden list, a self-managed one its own.
    void adopt_hidden(window_u* window);
    void adopt_self_managed(window_u* window);

    // Loads the pointer window at the path into the slot (0-15).
    bool p_insert(const char* path, int32_t index);
    // False for an empty slot.
    bool remove_pointer(uint32_t index);
    // -1, an index beyond the slots or an empty slot leaves no pointer active.
    void select_pointer(int32_t index);
    window_u* pointer_window(uint32_t index) const;
    int32_t pointer_count() const { return pointer_count_; }
    int32_t active_pointer() const { return active_pointer_; }

    // Every known window and pointer window recomputes its sizes.
    void reset_all_views();

    // Live windows of the visible list, topmost first.
    std::vector<window_u*> visible_windows() const;
    std::vector<window_u*> hidden_windows() const;
    void last_pointer_position(float& x, float& y) const
    {
        x = last_x_;
        y = last_y_;
    }

private:
    using window_list_t = std::vector<link_ptr_t<window_u>>;
    static void drop_from(window_list_t& list, const window_u* window);
    void insert_visible(window_u* window, uint32_t flags);
    void centre_pointer_on(window_u* pointer, float x, float y) const;
    void release_windows();

    window_list_t visible_;
    window_list_t hidden_;
    window_list_t self_managed_;
    link_ptr_t<window_u> focus_;
    link_ptr_t<window_u> capture_;
    std::array<owner_ptr_t<window_u>, pointer_slot_count> pointers_;
    int32_t pointer_count_ = 0;
    int32_t active_pointer_ = -1;
    owner_array_t<window_u> scripted_;
    float last_x_ = -1.0f;
    float last_y_ = -1.0f;
    uint8_t pad_directions_[4] = {};
    std::array<ui_event_t, ui_event_ring_size> ring_{};
    uint32_t read_ = 0;
    uint32_t write_ = 0;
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
void ui_set_screen_size(uint32_t width, uint32_t height);

// Through the manager. Without one (before ui_init or after it ended) only
// the window's own flags change.
bool show_window(window_u* window, uint32_t flags = 0);
bool hide_window(window_u* window);
bool window_shown(const window_u* window);
window_u* find_window(const char* window_class, const char* name, bool visible_only = false);
bool p_insert(const char* path, int32_t index);
bool remove_pointer(uint32_t index);
void select_pointer(int32_t index);
void reset_all_views();
// How often reset_all_views ran.
uint32_t view_reset_count();

}  // namespace zarel::ui
