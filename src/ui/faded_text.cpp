/*
 * Delays changes of value and look template until the text has faded out. The setters only record
 * the request and flag it as pending; update() moves the alpha, kept in colour[0], towards 0 while
 * something is pending, applies it there and then lets the text fade in.
 */
#include "ui/faded_text.h"

#include <algorithm>
#include <cmath>

#include "system/frame_clock.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(ui_faded_text_u, "ui_faded_text", ZL_ATTR(fade_speed), ZL_ATTR(empty_value_is_invisible))

ui_faded_text_u::ui_faded_text_u() { colour[0] = 0.0f; }

void ui_faded_text_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    requested_value_.clear();
    requested_template_.clear();
    ui::text_common_u::destroy_attributes();
}

unit_base_t* ui_faded_text_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool ui_faded_text_u::on_loaded()
{
    // What was loaded becomes the requested state, so nothing is pending and the first update()
    // goes straight to fading in.
    requested_value_ = value.c_str();
    requested_template_ = ui::template_unit_name(look_template.get());
    value_pending_ = false;
    template_pending_ = false;
    return ui::text_common_u::on_loaded();
}

void ui_faded_text_u::set_value(const char* text)
{
    const std::string wanted = text ? text : "";
    if (wanted == requested_value_)
        return;
    requested_value_ = wanted;
    // Compared with the shown value, so a request can be withdrawn: with "A" shown, asking for "B"
    // and then "A" again clears the flag, and the text fades back in unchanged.
    value_pending_ = wanted != value.c_str();
}

const char* ui_faded_text_u::get_value() const { return requested_value_.c_str(); }

void ui_faded_text_u::set_look_template(const char* name)
{
    const std::string wanted = name ? name : "";
    if (wanted == requested_template_)
        return;
    requested_template_ = wanted;
    template_pending_ = wanted != ui::template_unit_name(look_template.get());
}

void ui_faded_text_u::get_look_template_name(mstring_t& out) const
{
    out.assign_at(mstring_t::all_chars, string(requested_template_.c_str()), 0, 0);
}

// Out, change, in: the change is applied in the update in which the text is
// invisible, and shows as it fades in from there.
void ui_faded_text_u::update()
{
    const bool busy = value_pending_ || template_pending_;
    const float target = busy || (empty_value_is_invisible && requested_value_.empty()) ? 0.0f : 1.0f;
    // A script's speed that is not a positive number would leave the text
    // where it is for ever, its request never applied: it changes at once.
    const bool fades = fade_speed > 0.0f && std::isfinite(fade_speed);
    // At speed 2 a frame of 0.05 seconds moves alpha by 0.1. The step of 1 covers the whole range
    // in one update.
    const float step = fades ? float(clamped_frame_time()) * fade_speed : 1.0f;
    float& alpha = colour[0];
    // Written as a negation so that a NaN is caught too.
    if (!(alpha >= 0.0f && alpha <= 1.0f))
        alpha = target;
    if (alpha < target) {
        alpha = std::clamp(std::min(alpha + step, target), 0.0f, 1.0f);
        refresh(4);
    } else if (alpha > target) {
        alpha = std::clamp(std::max(alpha - step, target), 0.0f, 1.0f);
        refresh(4);
    }
    if (busy && alpha <= faded_text_invisible_alpha) {
        if (value_pending_) {
            value_pending_ = false;
            // The base's setter is named explicitly: this class's own would find the text already
            // requested and return.
            ui::text_common_u::set_value(requested_value_.c_str());
        }
        if (template_pending_) {
            template_pending_ = false;
            ui::text_common_u::set_look_template(requested_template_.c_str());
        }
    }
    ui::text_common_u::update();
}

}  // namespace zarel
