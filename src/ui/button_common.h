// A button whose five looks are generated from a shared look template and
// one or two values, so that the screens' buttons share one look and a
// script names only the caption. Without a template the built-in default
// looks show the whole value on a tinted panel.
#pragma once

#include "ui/button.h"
#include "ui/look_templates.h"

namespace zarel::ui {

// The looks of a button without a template, in slot order; "%s" is replaced
// by the whole value.
extern const char* const button_default_looks[ui_button_look_count];

class button_common_u : public button_u {
    ZL_UNIT_CLASS_CUSTOM(button_common_u, button_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // Only `value`, `value2` and `look_template` mean anything in a file:
    // the look texts are written empty, and put back once the file is
    // written, so a button saved while shown keeps its looks.
    bool prepare_save() override;
    bool finish_save() override;

    void init_after_load() override;
    // The five look texts are generated: an editor offers none of them.
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    // 0x1 applies the template's width and height, 0x4 generates the looks again.
    void refresh(uint32_t flags) override;

    // The caption; an empty second value repeats the first one.
    void set_value(const char* first, const char* second);

    string_dyn_t value;
    // The caption of the checked looks of a check button.
    string_dyn_t value2;
    link_ptr_t<button_template_u> look_template;

private:
    void fill_looks();

    // The look texts while a save writes them empty.
    string_dyn_t saved_looks_[ui_button_look_count];
    bool saving_ = false;
};

}  // namespace zarel::ui
