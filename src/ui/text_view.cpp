#include "ui/text_view.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(text_u, "ui::text", ZL_ATTR(text))

void text_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* text_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void text_u::update()
{
    const bool now_visible = is_visible();
    if (now_visible)
        laid_out = true;
    shown = now_visible;
}

void text_u::reset_state(uint32_t flags)
{
    if (flags & ui_reset_screen_size)
        laid_out = false;
    view_u::reset_state(flags);
}

void text_u::refresh(uint32_t flags)
{
    if (flags & (1 | 4))
        laid_out = false;
    view_u::refresh(flags);
}

void text_u::set_text(const char* value)
{
    text.assign_cstr(value ? value : "");
    refresh(4);
}

}  // namespace zarel::ui
