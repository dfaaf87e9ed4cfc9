/*
 * Replaces the drop list's caption formats with a look template shared with its button.
 * create_button() hands the template to a new button, set_caption() turns the caption into the
 * button's value, and apply_template() passes on a later change and copies the resulting size
 * back.
 */
#include "ui/droplist_common.h"

#include <cstring>

#include "zlcore/units/unit_system.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(droplist_common_u, "ui::droplist_common", ZL_ATTR(look_template))

void droplist_common_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    droplist_u::destroy_attributes();
}

unit_base_t* droplist_common_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool droplist_common_u::prepare_save()
{
    saved_.empty_for_save({&n_zml, &s_zml, &p_zml, &d_zml});
    return true;
}

bool droplist_common_u::finish_save()
{
    saved_.restore();
    return true;
}

void droplist_common_u::init_after_load()
{
    droplist_u::init_after_load();
    apply_template();
}

bool droplist_common_u::attribute_applies(const unit_attribute_t& attribute) const
{
    if (attribute.name)
        for (const char* key : {"n_zml", "s_zml", "p_zml", "d_zml"})
            if (std::strcmp(attribute.name, key) == 0)
                return false;
    return droplist_u::attribute_applies(attribute);
}

void droplist_common_u::refresh(uint32_t flags)
{
    if (flags & 4)
        apply_template();
    droplist_u::refresh(flags);
}

owner_ptr_ret_t<button_u> droplist_common_u::create_button()
{
    owner_ptr_ret_t<button_common_u> made = create_default_unit<button_common_u>();
    // Given before the button joins the group, so its load step already finds the template.
    if (button_common_u* button = made.get())
        button->look_template.assign(look_template.get());
    return owner_ptr_ret_t<button_u>(static_cast<button_common_u*>(made.take()));
}

void droplist_common_u::set_caption(button_u* button, const char* text)
{
    auto* drop = dynamic_cast<button_common_u*>(button);
    // A button of another class has no value to set, so it gets the base's filled formats.
    if (!drop) {
        droplist_u::set_caption(button, text);
        return;
    }
    // The base keeps the caption for a button made again; its looks are
    // then generated anew from the value.
    droplist_u::set_caption(button, text);
    drop->set_value(text ? text : "", text ? text : "");
}

void droplist_common_u::apply_template()
{
    auto* button = dynamic_cast<button_common_u*>(drop_button());
    if (!button)
        return;
    button->look_template.assign(look_template.get());
    button->refresh(4);
    bool changed = false;
    // A clear bit 1 means the width is taken from the button, a clear bit 2 the height. Left and
    // bottom stay put: with left 10 and a button 120 wide, right becomes 130.
    if (!(button->size_free_flags & 1)) {
        const float right = coords_l + (button->coords_r - button->coords_l);
        changed = changed || right != coords_r;
        coords_r = right;
    }
    if (!(button->size_free_flags & 2)) {
        const float top = coords_b + (button->coords_t - button->coords_b);
        changed = changed || top != coords_t;
        coords_t = top;
    }
    // 0x1 puts the button on the new rectangle. It lacks 0x4, so it does not lead back into this
    // method.
    if (changed)
        refresh(1);
}

}  // namespace zarel::ui
