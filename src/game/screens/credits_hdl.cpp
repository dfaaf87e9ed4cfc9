#include "game/screens/credits_hdl.h"

#include <cmath>

#include "ui/button.h"
#include "ui/portal.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(credits_hdl_u, "credits_hdl")

namespace {
constexpr uint16_t credits_key_escape = 1;
}  // namespace

void credits_hdl_u::scroll_text(float offset)
{
    if (auto* portal = dynamic_cast<ui::portal_u*>(find_view(portal_view)))
        portal->scroll_to(0.0f, offset);
}

void credits_hdl_u::attached()
{
    if (ui::view_u* portal = find_view(portal_view)) {
        const ui::ui_rect_t at = portal->coords();
        start_offset = -std::fabs(at.bottom - at.top) - start_gap;
        scroll_text(start_offset);
    }
    if (ui::view_u* panel = find_view(panel_view)) {
        anim_view_id = int32_t(panel_view);
        anim_type = anim_from_above;
        home_rect = panel->coords();
    }
}

// The text is placed and hidden before the window shows: the slide-in moves
// the portal, not the embedded window, so the text would stand still while
// its frame slides past it. The portal's update goes first: a layout it
// still owes (the window was hidden) would put the text back at its top.
void credits_hdl_u::open()
{
    scroll_offset = start_offset;
    if (ui::view_u* portal = find_view(portal_view)) {
        portal->update();
        scroll_text(scroll_offset);
        portal->set_visible(false);
    }
    base_menu_hdl_u::open();
}

void credits_hdl_u::step(float dt)
{
    base_menu_hdl_u::step(dt);
    if (anim_state != 0)
        return;
    scroll_offset += dt * scroll_speed;
    scroll_text(scroll_offset);
    if (scroll_offset > restart_offset) {
        scroll_offset = start_offset;
        scroll_text(scroll_offset);
    }
    if (ui::view_u* portal = find_view(portal_view); portal && !portal->visible)
        portal->set_visible(true);
}

bool credits_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (code == ui::UI_MSG_CLICKED && sender && sender->id == back_button) {
        const bool state = parameter && *static_cast<const bool*>(parameter);
        if (state)
            start_press(back_button);
        else
            close();
        return true;
    }
    if (code == ui::UI_MSG_KEY_DOWN && parameter &&
        static_cast<const ui::ui_key_message_t*>(parameter)->key == credits_key_escape && key_delay <= 0.0f) {
        if (auto* back = dynamic_cast<ui::button_u*>(find_view(back_button)))
            back->activate();
        key_delay = key_repeat_delay;
        return true;
    }
    return false;
}

}  // namespace zarel
