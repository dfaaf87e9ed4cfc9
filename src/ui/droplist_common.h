// A drop list whose drop button is a template-driven button sharing the drop
// list's look template: the caption is the button's value. A template that
// sizes the button sizes the drop list to match.
#pragma once

#include "ui/button_common.h"
#include "ui/droplist.h"
#include "ui/template_driven.h"

namespace zarel::ui {

class droplist_common_u : public droplist_u {
    ZL_UNIT_CLASS_CUSTOM(droplist_common_u, droplist_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // The caption formats are written empty and put back once the file is
    // written.
    bool prepare_save() override;
    bool finish_save() override;

    void init_after_load() override;
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    // 0x4 applies the template to the drop button.
    void refresh(uint32_t flags) override;

    owner_ptr_ret_t<button_u> create_button() override;
    void set_caption(button_u* button, const char* text) override;

    link_ptr_t<button_template_u> look_template;

protected:
    // The drop button takes the template; a size it gets from it becomes
    // the drop list's.
    void apply_template();

private:
    generated_texts_t saved_;
};

}  // namespace zarel::ui
