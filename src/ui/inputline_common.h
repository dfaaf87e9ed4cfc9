// An input line whose style, cursor and behaviour come from a look template.
// It has no value: the text is the user's. A template's limit left at nil
// keeps the limit the script gives the line.
#pragma once

#include "ui/input_line.h"
#include "ui/look_templates.h"
#include "ui/template_driven.h"

namespace zarel::ui {

class inputline_common_u : public inputline_u {
    ZL_UNIT_CLASS_CUSTOM(inputline_common_u, inputline_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // `style` and `cursor` are written empty and put back once the file is
    // written.
    bool prepare_save() override;
    bool finish_save() override;

    void init_after_load() override;
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    // 0x1 applies the template's size, 0x4 fills again.
    void refresh(uint32_t flags) override;

    link_ptr_t<inputline_template_u> look_template;

protected:
    void fill();

private:
    generated_texts_t saved_;
};

}  // namespace zarel::ui
