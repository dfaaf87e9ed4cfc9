// The shared message box's handler: a title, a body and a row of buttons of
// one of the button sets; the pressed button goes back to whoever asked,
// with the result code the box was opened with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/ui_handler.h"

namespace zarel {

enum msgbox_button_set_t : uint32_t {
    MSGBOX_OK_CANCEL = 1,
    MSGBOX_CLOSE = 2,
    MSGBOX_YES_NO = 3,
};

// The views of "/ui/message_box.kul".
constexpr uint32_t msgbox_title_view = 100;
constexpr uint32_t msgbox_body_view = 110;
constexpr uint32_t msgbox_dimming_view = 140;
constexpr uint32_t msgbox_first_button = 10;
constexpr uint32_t msgbox_middle_button = 20;
constexpr uint32_t msgbox_last_button = 30;

class msgbox_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(msgbox_hdl_u, ui::handler_u)

    // Texts are keys ("@@...@@") or plain text. The extra integer, when not
    // 0, leaves the screen beneath undimmed. A set the box does not know
    // becomes a Close button, so the box can always be closed.
    void set_contents(const char* title, const char* body, uint32_t button_set, int32_t extra);
    // Shows the box; its answer will carry the code.
    void open(int32_t code);
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    // The result code and the button pressed: 0 the first of the set.
    std::function<void(int32_t result_code, int32_t button)> report;

    std::string title;
    std::string body;
    uint32_t button_set = MSGBOX_CLOSE;
    int32_t extra = 0;
    int32_t result_code = -1;

private:
    // The button view's place in the shown set; -1 for one not shown.
    int32_t button_index(uint32_t view_id) const;
    void apply_contents();
};

}  // namespace zarel
