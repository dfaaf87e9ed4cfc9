// One digit drum of the HUD's rolling odometer. The HUD writes the drum's
// turn as a number: the texture height fraction, 15/512 a digit, of the
// middle of the window onto the drum picture. The drum shows the cell of
// its picture about that place, so a digit rolls smoothly into the next.
#pragma once

#include <string>

#include "ui/text_view.h"

namespace zarel {

class ui_drum_u : public ui::text_u {
    ZL_UNIT_CLASS_CUSTOM(ui_drum_u, ui::text_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The value is the turn; one that is no number within the picture shows
    // the drum's first digit and logs an error once a drum.
    void set_text(const char* value) override;

    // The mark-up that shows the drum at the turn.
    static std::string drum_markup(const char* material_path, double turn);

    // Texture rows of the picture and rows of one digit cell.
    static constexpr double picture_rows = 512.0;
    static constexpr double cell_rows = 15.0;

    // Key: the drum picture's material.
    string_dyn_t material;

private:
    std::string shown_;
    bool complained_ = false;
};

}  // namespace zarel
