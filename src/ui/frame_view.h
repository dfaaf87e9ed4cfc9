// A resizable panel drawn nine-slice style from up to four images (corners,
// top and bottom edges, left and right edges, the inside), all tinted with
// one colour, with an optional mark-up text over it. The frame writes the
// mark-up for its current size, lays it out once and keeps the result until
// its size, images or state change: a moved frame translates what it laid
// out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/zml_buffer.h"
#include "ui/ui_view.h"

namespace zarel::ui {

// The texture cell one piece of the frame is cut from, in texture pixels;
// `ok` is false when its material or texture could not be had.
struct frame_image_t {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
};

class frame_u : public view_u {
    ZL_UNIT_CLASS(frame_u, view_u)
    // A frame draws only in the mark-up pass and is never selected.
    frame_u();

    void init_after_load() override;
    void markup_pass() override;
    void update() override;
    // With bit 1 a built frame moves its laid-out items and keeps them.
    void move_by(float dx, float dy, uint32_t flags) override;
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    void reset_state(uint32_t flags) override;
    void refresh(uint32_t flags) override;

    // The mark-up of the pieces for a frame of w x h (in the units the
    // layout works in) whose rectangle is ui_w x ui_h UI units, in drawing
    // order: corners, inside, top and bottom edges, sides, the text. Pieces
    // that are switched off are left out.
    std::vector<std::string> piece_markup(float w, float h, float ui_w, float ui_h) const;

    uint32_t color = 0xFFFFFFFFu;
    string_dyn_t corner;
    string_dyn_t inside;
    string_dyn_t vline;
    string_dyn_t hline;
    string_dyn_t text;
    bool inside_tile = false;
    bool inside_inset = true;
    bool tile = true;

    frame_image_t corner_image;
    frame_image_t vline_image;
    frame_image_t hline_image;
    frame_image_t inside_image;
    // Some piece was laid out for the current size.
    bool laid_out = false;
    // The mark-up must be written and laid out again at the next update.
    bool dirty = true;
    // The frame was visible at its last update, so its items are drawn.
    bool built = false;
    zml_buffer_t laid_out_items;

private:
    void measure_images();
    void build();
};

}  // namespace zarel::ui
