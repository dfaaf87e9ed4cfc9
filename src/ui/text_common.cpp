#include "ui/text_common.h"

#include <cstring>
#include <string>

#include "ui/template_value.h"
#include "zlcore/units/unit_naming.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(text_common_u, "ui::text_common", ZL_ATTR(value), ZL_ATTR(look_template))

const char* const text_default_look =
    "<img src=/system/ui/default/uidefault.mat xscale=repeat yscale=repeat color=30ffffff><ret><align "
    "hstyle=center vstyle=center>\\y%s</align>";

void text_common_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    text_u::destroy_attributes();
}

unit_base_t* text_common_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool text_common_u::prepare_save()
{
    saved_.empty_for_save({&text});
    return true;
}

bool text_common_u::finish_save()
{
    saved_.restore();
    return true;
}

void text_common_u::init_after_load()
{
    text_u::init_after_load();
    fill();
}

bool text_common_u::attribute_applies(const unit_attribute_t& attribute) const
{
    if (attribute.name && std::strcmp(attribute.name, "text") == 0)
        return false;
    return text_u::attribute_applies(attribute);
}

void text_common_u::refresh(uint32_t flags)
{
    if (flags & 1)
        apply_template_size(*this, look_template.get());
    if (flags & 4)
        fill();
    text_u::refresh(flags);
}

void text_common_u::set_value(const char* new_value)
{
    value.assign_cstr(new_value ? new_value : "");
    refresh(4);
}

const char* text_common_u::get_value() const { return value.c_str(); }

void text_common_u::set_look_template(const char* name)
{
    text_template_u* found = nullptr;
    if (name && *name)
        found = dynamic_cast<text_template_u*>(find_unit_by_name(name));
    look_template.assign(found);
    refresh(4);
}

void text_common_u::get_look_template_name(mstring_t& out) const
{
    out.assign_at(mstring_t::all_chars, string(template_unit_name(look_template.get()).c_str()), 0, 0);
}

void text_common_u::fill()
{
    const text_template_u* look = look_template.get();
    if (!look) {
        // The value is shown as written, bars and percent signs included.
        std::string shown = text_default_look;
        shown.replace(shown.find("%s"), 2, value.c_str());
        text.assign_cstr(shown.c_str());
        return;
    }
    const bool sized = take_template_size_flags(*this, *look);
    format_template_value(text, value.c_str(), look->text.c_str());
    if (sized)
        refresh(1);
}

}  // namespace zarel::ui
