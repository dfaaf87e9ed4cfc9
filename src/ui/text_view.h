// A view that shows a static mark-up text inside its rectangle. Keys in the
// text are resolved when it is laid out; a changed text or rectangle lays it
// out again at the next update.
#pragma once

#include "ui/ui_view.h"

namespace zarel::ui {

class text_u : public view_u {
    ZL_UNIT_CLASS_CUSTOM(text_u, view_u)
    // A text draws only in the mark-up pass.
    text_u() { pass_flags = 1; }
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void update() override;
    void reset_state(uint32_t flags) override;
    void refresh(uint32_t flags) override;
    void set_text(const char* value) override;

    string_dyn_t text;

    // The laid-out form matches the text and rectangle.
    bool laid_out = false;
    // The view was visible at its last update.
    bool shown = false;
};

}  // namespace zarel::ui
