#include "game/screens/msgbox_hdl.h"

#include "system/log.h"
#include "ui/button_common.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(msgbox_hdl_u, "msgbox_hdl")

namespace {

struct button_set_look_t {
    uint32_t set;
    // Captions of the first, middle and last button; null hides it.
    const char* first;
    const char* middle;
    const char* last;
};

constexpr button_set_look_t button_sets[] = {
    {MSGBOX_OK_CANCEL, "@@ui_ok@@", nullptr, "@@ui_cancel@@"},
    {MSGBOX_CLOSE, nullptr, "@@ui_close@@", nullptr},
    {MSGBOX_YES_NO, "@@ui_yes@@", nullptr, "@@ui_no@@"},
};

const button_set_look_t& look_of(uint32_t set)
{
    for (const button_set_look_t& look : button_sets)
        if (look.set == set)
            return look;
    return button_sets[1];
}

}  // namespace

void msgbox_hdl_u::set_contents(const char* title_text, const char* body_text, uint32_t set, int32_t extra_value)
{
    title = title_text ? title_text : "";
    body = body_text ? body_text : "";
    if (set != MSGBOX_OK_CANCEL && set != MSGBOX_CLOSE && set != MSGBOX_YES_NO) {
        log_error("[msgbox] Unknown button set %u; the box offers Close.", set);
        set = MSGBOX_CLOSE;
    }
    button_set = set;
    extra = extra_value;
}

void msgbox_hdl_u::apply_contents()
{
    ui::window_u* window = window_link.get();
    if (!window)
        return;
    if (ui::view_u* view = window->find_view_by_id(msgbox_title_view, false))
        view->set_text(title.c_str());
    if (ui::view_u* view = window->find_view_by_id(msgbox_body_view, false))
        view->set_text(body.c_str());
    if (ui::view_u* view = window->find_view_by_id(msgbox_dimming_view, false))
        view->set_visible(extra == 0);
    const button_set_look_t& look = look_of(button_set);
    const std::pair<uint32_t, const char*> buttons[] = {
        {msgbox_first_button, look.first}, {msgbox_middle_button, look.middle}, {msgbox_last_button, look.last}};
    for (const auto& [id, caption] : buttons) {
        ui::view_u* view = window->find_view_by_id(id, false);
        if (!view)
            continue;
        view->set_visible(caption != nullptr);
        if (auto* button = dynamic_cast<ui::button_common_u*>(view); button && caption)
            button->set_value(caption, "");
    }
}

void msgbox_hdl_u::open(int32_t code)
{
    result_code = code;
    apply_contents();
    if (ui::window_u* window = window_link.get())
        ui::show_window(window);
}

int32_t msgbox_hdl_u::button_index(uint32_t view_id) const
{
    const button_set_look_t& look = look_of(button_set);
    int32_t index = 0;
    for (const auto& [id, caption] : {std::pair{msgbox_first_button, look.first},
                                      std::pair{msgbox_middle_button, look.middle},
                                      std::pair{msgbox_last_button, look.last}}) {
        if (!caption)
            continue;
        if (id == view_id)
            return index;
        ++index;
    }
    return -1;
}

bool msgbox_hdl_u::on_event(ui::view_u* sender, int32_t code, const void*)
{
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    const int32_t index = button_index(sender->id);
    if (index < 0)
        return false;
    // Hidden first: the answer may open the next box at once.
    if (ui::window_u* window = window_link.get())
        ui::hide_window(window);
    if (report)
        report(result_code, index);
    return true;
}

}  // namespace zarel
