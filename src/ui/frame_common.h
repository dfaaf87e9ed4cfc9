// A frame whose images, colour and text come from a look template, the text
// filled from the value's parts. Without a template it draws the default
// material's corners and edges around the value, with no inside.
#pragma once

#include "ui/frame_view.h"
#include "ui/look_templates.h"
#include "ui/template_driven.h"

namespace zarel::ui {

// The image of a frame's corners and edges without a template.
extern const char* const frame_default_image;

class frame_common_u : public frame_u {
    ZL_UNIT_CLASS_CUSTOM(frame_common_u, frame_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // The four image paths and `text` are written empty and put back once
    // the file is written.
    bool prepare_save() override;
    bool finish_save() override;

    void init_after_load() override;
    // Every key the template gives is generated.
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    // 0x1 applies the template's size, 0x4 fills again (and the frame
    // measures the images it got).
    void refresh(uint32_t flags) override;
    // A new value fills the look again.
    void set_value(const char* new_value);

    string_dyn_t value;
    link_ptr_t<frame_template_u> look_template;

protected:
    void fill();

private:
    generated_texts_t saved_;
};

}  // namespace zarel::ui
