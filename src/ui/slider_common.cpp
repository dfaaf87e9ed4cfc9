#include "ui/slider_common.h"

#include <cmath>
#include <cstring>

#include "ui/template_value.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(slider_common_u, "ui::slider_common", ZL_ATTR(value), ZL_ATTR(look_template))

#define ZL_DEFAULT_HANDLE(colour)                                                                                 \
    "<img src=/system/ui/default/uidefault.mat color=" colour "><ret><offset hshift=4 vshift=4>X"

const char* const slider_default_handle_looks[4] = {ZL_DEFAULT_HANDLE("30ffffff"), ZL_DEFAULT_HANDLE("3000ffff"),
                                                     ZL_DEFAULT_HANDLE("3000ff00"), ZL_DEFAULT_HANDLE("30404040")};
#undef ZL_DEFAULT_HANDLE

const char* const slider_default_track_look =
    "<img src=/system/ui/default/uidefault.mat xscale=repeat yscale=repeat color=30ff0000>";

void slider_common_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    slider_u::destroy_attributes();
}

unit_base_t* slider_common_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool slider_common_u::prepare_save()
{
    saved_.empty_for_save({&n_zml, &s_zml, &p_zml, &d_zml, &n_background, &d_background});
    return true;
}

bool slider_common_u::finish_save()
{
    saved_.restore();
    return true;
}

void slider_common_u::init_after_load()
{
    slider_u::init_after_load();
    fill();
}

bool slider_common_u::attribute_applies(const unit_attribute_t& attribute) const
{
    if (attribute.name)
        for (const char* key : {"n_zml", "s_zml", "p_zml", "d_zml", "n_background", "d_background", "margin"})
            if (std::strcmp(attribute.name, key) == 0)
                return false;
    return slider_u::attribute_applies(attribute);
}

void slider_common_u::refresh(uint32_t flags)
{
    if (flags & (1 | 4))
        fill();
    slider_u::refresh(flags);
}

void slider_common_u::fill()
{
    const slider_template_u* look = look_template.get();
    if (!look) {
        n_zml.assign_cstr(slider_default_handle_looks[0]);
        s_zml.assign_cstr(slider_default_handle_looks[1]);
        p_zml.assign_cstr(slider_default_handle_looks[2]);
        d_zml.assign_cstr(slider_default_handle_looks[3]);
        n_background.assign_cstr(slider_default_track_look);
        d_background.assign_cstr(slider_default_track_look);
        margin = 0;
        return;
    }
    const bool horizontal = std::fabs(coords_r - coords_l) >= std::fabs(coords_t - coords_b);
    const char* v = value.c_str();
    if (horizontal) {
        format_template_value(n_zml, v, look->n_zml_horiz.c_str());
        format_template_value(s_zml, v, look->s_zml_horiz.c_str());
        format_template_value(p_zml, v, look->p_zml_horiz.c_str());
        format_template_value(d_zml, v, look->d_zml_horiz.c_str());
        format_template_value(n_background, v, look->n_background_horiz.c_str());
        format_template_value(d_background, v, look->d_background_horiz.c_str());
        margin = look->margin_horiz;
    } else {
        format_template_value(n_zml, v, look->n_zml_vert.c_str());
        format_template_value(s_zml, v, look->s_zml_vert.c_str());
        format_template_value(p_zml, v, look->p_zml_vert.c_str());
        format_template_value(d_zml, v, look->d_zml_vert.c_str());
        format_template_value(n_background, v, look->n_background_vert.c_str());
        format_template_value(d_background, v, look->d_background_vert.c_str());
        margin = look->margin_vert;
    }
}

}  // namespace zarel::ui
