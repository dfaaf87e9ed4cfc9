/*
 * Generates a frame's images, colour and text from its look template and value. fill() writes them
 * into the base frame's fields, and refresh() runs it ahead of the base, which then measures and
 * lays out the result.
 */
#include "ui/frame_common.h"

#include <cstring>

#include "ui/template_value.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(frame_common_u, "ui::frame_common", ZL_ATTR(value), ZL_ATTR(look_template))

const char* const frame_default_image = "/system/ui/default/uidefault.mat";

void frame_common_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    frame_u::destroy_attributes();
}

unit_base_t* frame_common_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool frame_common_u::prepare_save()
{
    saved_.empty_for_save({&corner, &inside, &vline, &hline, &text});
    return true;
}

bool frame_common_u::finish_save()
{
    saved_.restore();
    return true;
}

// The frame's own load measures the images: refresh 0x4 fills first, so it
// measures the generated ones; the fill after it leaves the same texts.
void frame_common_u::init_after_load()
{
    frame_u::init_after_load();
    fill();
}

bool frame_common_u::attribute_applies(const unit_attribute_t& attribute) const
{
    if (attribute.name)
        for (const char* key :
             {"color", "corner", "inside", "inside_tile", "inside_inset", "vline", "hline", "tile", "text"})
            if (std::strcmp(attribute.name, key) == 0)
                return false;
    return frame_u::attribute_applies(attribute);
}

void frame_common_u::refresh(uint32_t flags)
{
    if (flags & 1)
        apply_template_size(*this, look_template.get());
    // Must come before the base's refresh, whose 0x4 measures the images at the paths written
    // here.
    if (flags & 4)
        fill();
    frame_u::refresh(flags);
}

void frame_common_u::set_value(const char* new_value)
{
    value.assign_cstr(new_value ? new_value : "");
    refresh(4);
}

void frame_common_u::fill()
{
    const frame_template_u* look = look_template.get();
    // Without a template the value itself becomes the text, with no formatting, and color keeps
    // what it had.
    if (!look) {
        text.assign_cstr(value.c_str());
        corner.assign_cstr(frame_default_image);
        vline.assign_cstr(frame_default_image);
        hline.assign_cstr(frame_default_image);
        inside.assign_cstr("");
        inside_tile = false;
        tile = false;
        inside_inset = true;
        return;
    }
    // Only the size flags are taken here; the size itself is applied by the refresh at the end,
    // once all looks are in place.
    const bool sized = take_template_size_flags(*this, *look);
    color = look->color;
    corner.assign(look->corner);
    inside.assign(look->inside);
    inside_tile = look->inside_tile;
    inside_inset = look->inside_inset;
    vline.assign(look->vline);
    hline.assign(look->hline);
    tile = look->tile;
    format_template_value(text, value.c_str(), look->text_zml.c_str());
    // 0x1 applies the size and marks the layout as out of date. Without 0x4 it does not call
    // fill() again, so this ends after one round.
    if (sized)
        refresh(1);
}

}  // namespace zarel::ui
