// A window inside a window: the portal loads another UI script as a
// self-managed window, becomes its host view, draws it clipped to its own
// rectangle and hands it its update and input. The embedded window's
// messages come back through the portal, so the outer window's handler hears
// the embedded views with those views as senders. The content may be
// scrolled from code by an offset snapped to whole screen pixels.
#pragma once

#include <cstdint>

#include "ui/ui_view.h"

namespace zarel::ui {

// How many scripts may be opening inside one another (the outermost window
// counts) when a portal opens one more. Screens embed one level, two at
// most; without a bound a portal that names its own script, or two scripts
// whose portals name each other, would open windows until the stack or the
// memory ran out.
constexpr uint32_t ui_portal_max_nesting = 4;

class portal_u : public group_u {
    ZL_UNIT_CLASS_CUSTOM(portal_u, group_u)
    // Drawn in the geometry pass only, never selected.
    portal_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void init_after_load() override;
    void geometry_pass(render_pipeline_t* pipeline) override;
    void on_input(ui_event_t& event) override;
    bool on_message(view_u* sender, int32_t code, const void* parameter) override;
    void update() override;
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    // 0x1 lays the embedded window out again at the next update.
    void refresh(uint32_t flags) override;

    // Moves the content by (x, y) from the portal's left and bottom edges,
    // snapped to whole pixels; nothing without an embedded window.
    void scroll_to(float x, float y);

    window_u* child() const { return child_.get(); }

    // Key.
    string_dyn_t child_path;

    float content_offset_x = 0.0f;
    float content_offset_y = 0.0f;
    // 0 nothing pending, 1 a layout asked by a refresh, 2 just spawned,
    // 3 placed.
    int32_t spawn_state = 0;

private:
    void spawn();
    void drop_child();
    bool live_child() const;
    void set_content_offset(float x, float y);
    void lay_out_child();

    owner_ptr_t<window_u> child_;
};

}  // namespace zarel::ui
