/*
 * Turns a caption and an optional second caption into the five mark-up texts that the base button
 * lays out and shows. Loading, a new value and a refresh with 0x4 all end in fill_looks, which
 * uses the shared template if one is linked and the built-in formats otherwise, then drops the
 * laid-out looks. A sized template also leads back into refresh with 0x1 to set the rectangle.
 * Around a save the texts are moved aside by prepare_save and restored by finish_save, so the two
 * calls belong together.
 */
#include "ui/button_common.h"

#include <cstring>
#include <string>

#include "ui/template_value.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(button_common_u, "ui::button_common", ZL_ATTR(value), ZL_ATTR(value2), ZL_ATTR(look_template))

#define ZL_DEFAULT_LOOK(colour)                                                                                   \
    "<img src=/system/ui/default/uidefault.mat xscale=repeat yscale=repeat color=30ffffff><ret><align "          \
    "hstyle=center vstyle=center><color value=" colour ">%s</align>"

const char* const button_default_looks[ui_button_look_count] = {
    ZL_DEFAULT_LOOK("FFFFFFFF"), ZL_DEFAULT_LOOK("FF50FFFF"), ZL_DEFAULT_LOOK("FF50FFFF"),
    ZL_DEFAULT_LOOK("FF50FF50"), ZL_DEFAULT_LOOK("FF303030")};
#undef ZL_DEFAULT_LOOK

namespace {
// The format with its one "%s" replaced by the whole value, bars and
// percent signs included: a caption is shown as written.
void fill_default_look(string_dyn_t& out, const char* format, const char* value)
{
    // Only the format is searched, so a "%s" inside the value stays as text. With "<b>%s</b>" and
    // "50%", head is 3 and the tail starts at 5, giving "<b>50%</b>".
    const char* at = std::strstr(format, "%s");
    if (!at) {
        out.assign_cstr(format);
        return;
    }
    // Written in place: a row's build fills five looks for every button.
    const uint32_t head = uint32_t(at - format);
    out.reserve(unsigned(std::strlen(format) + std::strlen(value)));
    out.assign_at(head, format, 0, 0);
    out.append_cstr(value);
    out.append_cstr(format, head + 2);
}

bool is_generated_key(const char* name)
{
    for (const char* key : {"n_zml", "s_zml", "s2_zml", "d_zml", "p_zml"})
        if (std::strcmp(name, key) == 0)
            return true;
    return false;
}
}  // namespace

void button_common_u::destroy_attributes()
{
    // The saved texts are not in the attribute table, so they are emptied separately.
    destroy_unit_table(&descriptor, this);
    for (string_dyn_t& saved : saved_looks_)
        saved.assign_cstr("");
    button_u::destroy_attributes();
}

unit_base_t* button_common_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool button_common_u::prepare_save()
{
    // A second prepare before the finish must not take the emptied texts
    // for the looks.
    if (!saving_) {
        for (int32_t i = 0; i < ui_button_look_count; ++i)
            saved_looks_[i].assign_cstr(look_text(i).c_str());
        saving_ = true;
    }
    for (int32_t i = 0; i < ui_button_look_count; ++i)
        writable_look_text(i).assign_cstr("");
    return true;
}

bool button_common_u::finish_save()
{
    // Without a preceding prepare the saved texts are empty, and copying them back would wipe the
    // looks.
    if (saving_) {
        for (int32_t i = 0; i < ui_button_look_count; ++i) {
            writable_look_text(i).assign_cstr(saved_looks_[i].c_str());
            saved_looks_[i].assign_cstr("");
        }
        saving_ = false;
    }
    return true;
}

void button_common_u::init_after_load()
{
    button_u::init_after_load();
    fill_looks();
}

bool button_common_u::attribute_applies(const unit_attribute_t& attribute) const
{
    return !(attribute.name && is_generated_key(attribute.name));
}

void button_common_u::refresh(uint32_t flags)
{
    // The left and bottom edges stay fixed: with coords_l 100 and a width of 80, coords_r becomes
    // 180. A dimension the template lacks is left alone.
    const button_template_u* look = look_template.get();
    if ((flags & 1) && look) {
        if (look->has_width())
            coords_r = coords_l + look->width;
        if (look->has_height())
            coords_t = coords_b + look->height;
    }
    if (flags & 4)
        fill_looks();
    button_u::refresh(flags);
}

void button_common_u::set_value(const char* first, const char* second)
{
    value.assign_cstr(first ? first : "");
    // Reads the value just assigned, so the order matters: "On" with an empty second value gives
    // "On" twice.
    value2.assign_cstr(second && *second ? second : value.c_str());
    refresh(4);
}

void button_common_u::fill_looks()
{
    const button_template_u* look = look_template.get();
    if (!look) {
        for (int32_t i = 0; i < ui_button_look_count; ++i)
            fill_default_look(writable_look_text(i), button_default_looks[i], value.c_str());
        forget_looks();
        return;
    }
    // Bit 1 marks a free width and bit 2 a free height; a template with only a width gives 2.
    size_free_flags = (look->has_width() ? 0u : 1u) | (look->has_height() ? 0u : 2u);
    const bool sized = look->has_width() || look->has_height();
    format_template_value(n_zml, value.c_str(), look->n_zml.c_str());
    format_template_value(s_zml, value.c_str(), look->s_zml.c_str());
    format_template_value(d_zml, value.c_str(), look->d_zml.c_str());
    // A check button with "Off" and "On" shows "Off" in its normal, selected and disabled looks
    // and "On" in both checked ones. A radio button ignores value2.
    switch (button_type) {
    case UI_BUTTON_CHECK:
        format_template_value(s2_zml, value2.c_str(), look->s2_zml.c_str());
        format_template_value(p_zml, value2.c_str(), look->p_zml.c_str());
        break;
    case UI_BUTTON_RADIO:
        format_template_value(s2_zml, value.c_str(), look->s2_zml.c_str());
        format_template_value(p_zml, value.c_str(), look->p_zml.c_str());
        break;
    default:
        // A normal or menu button never shows the selected checked look.
        format_template_value(p_zml, value.c_str(), look->p_zml.c_str());
        break;
    }
    forget_looks();
    // Passes 0x1 without 0x4, otherwise refresh would call this method again without end.
    if (sized)
        refresh(1);
}

}  // namespace zarel::ui
