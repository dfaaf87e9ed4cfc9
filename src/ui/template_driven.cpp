#include "ui/template_driven.h"

#include "zlcore/strings/mstring.h"

namespace zarel::ui {

bool take_template_size_flags(view_u& view, const common_template_u& look)
{
    view.size_free_flags = (look.has_width() ? 0u : 1u) | (look.has_height() ? 0u : 2u);
    return look.has_width() || look.has_height();
}

void apply_template_size(view_u& view, const common_template_u* look)
{
    if (!look)
        return;
    if (look->has_width())
        view.coords_r = view.coords_l + look->width;
    if (look->has_height())
        view.coords_t = view.coords_b + look->height;
}

std::string template_unit_name(const common_template_u* look)
{
    // A template made in code has no name to link it by again.
    if (!look || !look->is_live() || !look->name_node.is_linked())
        return {};
    string_dyn_t name;
    if (!look->get_name(name))
        return {};
    return name.c_str();
}

void generated_texts_t::empty_for_save(std::initializer_list<string_dyn_t*> texts)
{
    if (!saving_) {
        kept_.clear();
        for (string_dyn_t* text : texts)
            kept_.emplace_back(text, text->c_str());
        saving_ = true;
    }
    for (string_dyn_t* text : texts)
        text->assign_cstr("");
}

void generated_texts_t::restore()
{
    if (!saving_)
        return;
    for (auto& [text, kept] : kept_)
        text->assign_cstr(kept.c_str());
    kept_.clear();
    saving_ = false;
}

}  // namespace zarel::ui
