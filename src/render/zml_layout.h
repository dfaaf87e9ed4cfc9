// What the canvas asks of the mark-up layout: it resets the layout's state
// whenever the area or the canvas changes. Until the layout exists these
// are empty (zml_layout_pending.cpp).
#pragma once

namespace zarel {

// Puts the pens at the current area's left and top.
void zml_reset_state();
// No valid image, no stretch or repeat flags, no material name, image colour
// white, image pixel mapping off, texture size 1 x 1.
void zml_reset_image_attributes();
// Forgets the fonts that drawing has used.
void zml_clear_used_fonts();

}  // namespace zarel
