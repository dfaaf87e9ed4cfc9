/*
 * Turns the number written as the drum's text into image mark-up for a one-cell window onto the
 * drum picture. set_text checks the number, drum_markup works out the window, and text_u gets the
 * result only when it differs from the last one, kept in shown_.
 */
#include "game/screens/widgets/ui_drum.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "system/log.h"
#include "zlcore/units/unit_clone_destroy.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(ui_drum_u, "ui_drum", ZL_ATTR(material))

void ui_drum_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    text_u::destroy_attributes();
}

unit_base_t* ui_drum_u::clone() const { return clone_unit_of_class(&descriptor, this); }

std::string ui_drum_u::drum_markup(const char* material_path, double turn)
{
    // Half a cell as a fraction of the picture: 7.5 / 512 = 0.014648. A turn of 0 is moved up to
    // that, giving top 0.000000 and bottom 0.029297.
    const double half = cell_rows / 2.0 / picture_rows;
    // A window reaching past the picture would stretch its edge texels.
    const double middle = std::fmin(std::fmax(turn, half), 1.0 - half);
    char text[256];
    std::snprintf(text, sizeof text, "<img src=%s top=%.6f bottom=%.6f xscale=stretch yscale=stretch>",
                  material_path ? material_path : "", middle - half, middle + half);
    return text;
}

void ui_drum_u::set_text(const char* value)
{
    const double first_digit = cell_rows / picture_rows;
    char* end = nullptr;
    const double turn = value ? std::strtod(value, &end) : 0.0;
    // Comparing end with value refuses text without a number; the test for the closing zero
    // refuses trailing characters, as in "0.5x".
    const bool usable = value && end != value && *end == '\0' && std::isfinite(turn) && turn >= 0.0 && turn <= 1.0;
    if (!usable && !complained_) {
        complained_ = true;
        log_error("[ui_drum] drum %u: the turn \"%s\" is no number from 0 to 1; the drum shows 0", unsigned(id),
                  value ? value : "");
    }
    std::string markup = drum_markup(material.c_str(), usable ? turn : first_digit);
    // The same place lays nothing out again: the drums stand most frames.
    if (markup == shown_)
        return;
    shown_ = std::move(markup);
    text_u::set_text(shown_.c_str());
}

}  // namespace zarel
