#include "ui/list_common.h"

#include <cmath>
#include <cstring>

#include "zlcore/units/unit_system.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(list_common_u, "ui::list_common", ZL_ATTR(look_template))

void list_common_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    list_u::destroy_attributes();
}

unit_base_t* list_common_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool list_common_u::prepare_save()
{
    saved_.empty_for_save({&n_zml, &s_zml, &p_zml, &d_zml});
    return true;
}

bool list_common_u::finish_save()
{
    saved_.restore();
    return true;
}

void list_common_u::init_after_load()
{
    list_u::init_after_load();
    apply_template();
}

bool list_common_u::attribute_applies(const unit_attribute_t& attribute) const
{
    if (attribute.name)
        for (const char* key : {"n_zml", "s_zml", "p_zml", "d_zml"})
            if (std::strcmp(attribute.name, key) == 0)
                return false;
    return list_u::attribute_applies(attribute);
}

void list_common_u::refresh(uint32_t flags)
{
    if (flags & 4)
        apply_template();
    list_u::refresh(flags);
}

owner_ptr_ret_t<button_u> list_common_u::create_row_button()
{
    owner_ptr_ret_t<button_common_u> made = create_default_unit<button_common_u>();
    if (button_common_u* button = made.get())
        button->look_template.assign(look_template.get());
    return owner_ptr_ret_t<button_u>(static_cast<button_common_u*>(made.take()));
}

void list_common_u::fill_row_button(button_u* button, const char* text)
{
    auto* row = dynamic_cast<button_common_u*>(button);
    if (!row) {
        list_u::fill_row_button(button, text);
        return;
    }
    // Scrolling refills every button: one that shows the same row again
    // keeps its laid-out looks, unless emptying the list cleared them.
    if (std::strcmp(row->value.c_str(), text) == 0 && std::strcmp(row->value2.c_str(), text) == 0 &&
        *row->look_text(0).c_str() != '\0')
        return;
    row->set_value(text, text);
}

void list_common_u::apply_template()
{
    button_template_u* look = look_template.get();
    for (const link_ptr_t<button_u>& link : row_buttons()) {
        if (auto* row = dynamic_cast<button_common_u*>(link.get())) {
            row->look_template.assign(look);
            row->refresh(4);
        }
    }
    const std::vector<link_ptr_t<button_u>>& rows = row_buttons();
    const button_u* first = rows.empty() ? nullptr : rows.front().get();
    if (!first)
        return;
    // A row sized by the template sets the pitch of the page. The buttons
    // that show no row yet keep the place they were made at, so a new pitch
    // makes the pool again: the page it gives may hold more or fewer.
    const float width = first->size_free_flags & 1 ? item_width : std::fabs(first->coords_l - first->coords_r);
    const float height = first->size_free_flags & 2 ? item_height : std::fabs(first->coords_b - first->coords_t);
    if (width != item_width || height != item_height) {
        item_width = width;
        item_height = height;
        list_u::drop_hidden_children();
    }
    list_u::refresh(1);
}

}  // namespace zarel::ui
