/*
 * Gives an input line its style, cursor text, length limit and keep_input from the linked look
 * template, or from plain defaults when there is none. The fill runs before the base class
 * initialises and again on refresh flag 4. The copied style and cursor are emptied before a save
 * and restored after it, and attribute_applies turns both names down, so a lasting change belongs
 * in the template.
 */
#include "ui/inputline_common.h"

#include <cstring>

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(inputline_common_u, "ui::inputline_common", ZL_ATTR(look_template))

void inputline_common_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    inputline_u::destroy_attributes();
}

unit_base_t* inputline_common_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool inputline_common_u::prepare_save()
{
    saved_.empty_for_save({&style, &cursor});
    return true;
}

bool inputline_common_u::finish_save()
{
    saved_.restore();
    return true;
}

// The fill comes first so that the template's keep_input decides whether the
// line stays its window's active view when deselected.
void inputline_common_u::init_after_load()
{
    fill();
    inputline_u::init_after_load();
}

bool inputline_common_u::attribute_applies(const unit_attribute_t& attribute) const
{
    if (attribute.name && (std::strcmp(attribute.name, "style") == 0 || std::strcmp(attribute.name, "cursor") == 0))
        return false;
    return inputline_u::attribute_applies(attribute);
}

void inputline_common_u::refresh(uint32_t flags)
{
    if (flags & 1)
        apply_template_size(*this, look_template.get());
    if (flags & 4)
        fill();
    inputline_u::refresh(flags);
}

void inputline_common_u::fill()
{
    const inputline_template_u* look = look_template.get();
    if (!look) {
        style.assign_cstr("%s");
        cursor.assign_cstr("_");
        // type_character reads a limit of 0 as no limit.
        limit = 0;
        keep_input = true;
        return;
    }
    const bool sized = take_template_size_flags(*this, *look);
    style.assign(look->style);
    cursor.assign(look->cursor);
    if (look->limit != inputline_template_u::limit_unset)
        limit = look->limit;
    keep_input = look->keep_input;
    // Flag 1 alone applies the size; adding flag 4 would bring refresh back here without end.
    if (sized)
        refresh(1);
}

}  // namespace zarel::ui
