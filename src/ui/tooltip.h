// A text view that keeps its laid-out text on its window's canvas: before
// its mark-up is added, a text that reaches past an edge is shifted back by
// whole screen pixels.
#pragma once

#include "ui/text_view.h"

namespace zarel::ui {

class tooltip_u : public text_u {
    ZL_UNIT_CLASS(tooltip_u, text_u)

    void markup_pass() override;
    void update() override;
    void get_markup_bounds(rect_t& out) override;

    // The translation now applied to the laid-out text; a fresh layout
    // starts unshifted.
    float shift_x = 0.0f;
    float shift_y = 0.0f;

private:
    // The shift belongs to the items it was applied to: a new layout
    // replaces them by unshifted ones.
    void forget_shift_after_layout(bool was_laid_out);
};

}  // namespace zarel::ui
