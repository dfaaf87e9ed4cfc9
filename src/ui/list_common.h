// A list whose row buttons are template-driven buttons sharing the list's
// look template: a row's caption is the button's value. A template that
// gives the rows a width or height sets the list's item size, whatever the
// list's own keys say, so the page holds as many rows as fit that size.
#pragma once

#include "ui/button_common.h"
#include "ui/list.h"
#include "ui/template_driven.h"

namespace zarel::ui {

class list_common_u : public list_u {
    ZL_UNIT_CLASS_CUSTOM(list_common_u, list_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // The row formats are written empty and put back once the file is
    // written.
    bool prepare_save() override;
    bool finish_save() override;

    void init_after_load() override;
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    // 0x4 applies the template to the rows before the list rebuilds.
    void refresh(uint32_t flags) override;

    owner_ptr_ret_t<button_u> create_row_button() override;
    void fill_row_button(button_u* button, const char* text) override;

    link_ptr_t<button_template_u> look_template;

protected:
    // Every row button takes the list's template; the first one's size
    // becomes the item size.
    void apply_template();

private:
    generated_texts_t saved_;
};

}  // namespace zarel::ui
