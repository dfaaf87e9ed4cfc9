// A template-driven text that never changes what it shows at a stroke: a
// new value or look template is only requested; the text fades out, the
// request is applied while it is invisible, and the text fades in again.
// The screens drive it through the text_common operations, which on this
// class act on the requested state.
#pragma once

#include <string>

#include "ui/text_common.h"

namespace zarel {

// At or below this alpha the text counts as invisible: a request is applied.
constexpr float faded_text_invisible_alpha = 0.0001f;

class ui_faded_text_u : public ui::text_common_u {
    ZL_UNIT_CLASS_CUSTOM(ui_faded_text_u, ui::text_common_u)
    // Starts invisible, with an empty value and template requested.
    ui_faded_text_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // Read from a script, the text asks for what the script gives it: only
    // the fade in is left.
    bool on_loaded() override;

    void update() override;

    // Each compares exactly: the same text asked for again changes nothing.
    void set_value(const char* text) override;
    // The requested value, which may not be shown yet.
    const char* get_value() const override;
    void set_look_template(const char* name) override;
    void get_look_template_name(mstring_t& out) const override;

    float alpha() const { return colour[0]; }
    bool value_pending() const { return value_pending_; }
    bool template_pending() const { return template_pending_; }

    // Keys.
    float fade_speed = 2.0f;
    bool empty_value_is_invisible = false;

private:
    bool value_pending_ = true;
    bool template_pending_ = true;
    std::string requested_value_;
    std::string requested_template_;
};

}  // namespace zarel
