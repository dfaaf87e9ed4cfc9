// A slider whose looks and margin come from a look template, the looks of
// its orientation ("_horiz" or "_vert"), filled from the value's parts.
// Without a template it shows the default material's tinted panels with an
// "X" for a handle. The template gives no size: the slider's own rectangle
// chooses the orientation.
#pragma once

#include "ui/look_templates.h"
#include "ui/slider.h"
#include "ui/template_driven.h"

namespace zarel::ui {

// The looks of a slider without a template: the handle's normal, selected,
// dragged and disabled looks, then the track's.
extern const char* const slider_default_handle_looks[4];
extern const char* const slider_default_track_look;

class slider_common_u : public slider_u {
    ZL_UNIT_CLASS_CUSTOM(slider_common_u, slider_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // The six look texts are written empty and put back once the file is
    // written.
    bool prepare_save() override;
    bool finish_save() override;

    void init_after_load() override;
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    // 0x1 (a new rectangle may turn the slider) and 0x4 fill again.
    void refresh(uint32_t flags) override;

    string_dyn_t value;
    link_ptr_t<slider_template_u> look_template;

protected:
    void fill();

private:
    generated_texts_t saved_;
};

}  // namespace zarel::ui
