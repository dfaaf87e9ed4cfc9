// A text view whose mark-up is generated from a look template and a value:
// the value's "|"-separated parts fill the template's placeholders, so the
// screens' texts share one look and a script or a screen names only what
// they say. Without a template the value is shown whole, highlighted, on a
// tinted panel.
#pragma once

#include "ui/look_templates.h"
#include "ui/template_driven.h"
#include "ui/text_view.h"

namespace zarel::ui {

// The look of a text without a template; "%s" is the whole value.
extern const char* const text_default_look;

class text_common_u : public text_u {
    ZL_UNIT_CLASS_CUSTOM(text_common_u, text_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // `text` is written empty and put back once the file is written.
    bool prepare_save() override;
    bool finish_save() override;

    void init_after_load() override;
    // `text` is generated and a text takes no tab stop.
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    // 0x1 applies the template's size, 0x4 fills the text again.
    void refresh(uint32_t flags) override;

    virtual void set_value(const char* text);
    virtual const char* get_value() const;
    // Links the template of that unit name, or none when there is no such
    // text template.
    virtual void set_look_template(const char* name);
    // The linked template's unit name, else empty.
    virtual void get_look_template_name(mstring_t& out) const;

    string_dyn_t value;
    link_ptr_t<text_template_u> look_template;

protected:
    void fill();

private:
    generated_texts_t saved_;
};

}  // namespace zarel::ui
