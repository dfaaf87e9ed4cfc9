// Groups: views that own child views, pass state changes down to them, fit
// their rectangle around them and find views by id.
#include <cstring>

#include "ui/ui_view.h"
#include "zlcore/units/unit_system.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(group_u, "ui::group", ZL_ATTR(fitting), ZL_ATTR(my_children))

void group_u::destroy_attributes()
{
    // The last child first, as the children were built first to last.
    for (uint32_t i = my_children.count(); i-- > 0;)
        my_children[i].reset();
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* group_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void group_u::init_after_load()
{
    area_l = coords_l;
    area_r = coords_r;
    area_t = coords_t;
    area_b = coords_b;
    refresh(2);
    for (uint32_t i = 0; i < my_children.count(); ++i) {
        view_u* child = my_children.at(i);
        if (!child)
            continue;
        child->my_parent.assign(this);
        child->init_after_load();
    }
    shown_children = int32_t(my_children.count());
    has_area = !area().is_unset();
}

void group_u::update()
{
    int32_t shown = 0;
    for (uint32_t i = 0; i < my_children.count(); ++i) {
        view_u* child = my_children.at(i);
        if (!child)
            continue;
        child->update();
        const group_u* parent = child->parent_group();
        if (!parent || parent->shows_child(child))
            ++shown;
    }
    if (shown != shown_children) {
        shown_children = shown;
        child_changed();
        refresh(0x10);
    }
    if (layout_dirty)
        layout();
}

void group_u::layout()
{
    if (fitting) {
        bool first = true;
        rect_t fitted = coords().to_rect();
        for (uint32_t i = 0; i < my_children.count(); ++i) {
            view_u* child = my_children.at(i);
            if (!child)
                continue;
            if (unit_is_kind_of(child, &group_u::descriptor))
                static_cast<group_u*>(child)->layout();
            if (first)
                fitted = child->coords().to_rect();
            else
                fitted.extend_by(child->coords().to_rect());
            first = false;
            coords_l = fitted.left;
            coords_r = fitted.right;
            coords_t = fitted.top;
            coords_b = fitted.bottom;
            refresh(1);
        }
    }
    area_l = coords_l;
    area_r = coords_r;
    area_t = coords_t;
    area_b = coords_b;
    refresh(2);
    layout_dirty = false;
}

void group_u::child_changed()
{
    layout_dirty = true;
    if (group_u* parent = parent_group())
        parent->child_changed();
}

void group_u::move_by(float dx, float dy, uint32_t flags)
{
    for (uint32_t i = 0; i < my_children.count(); ++i)
        if (view_u* child = my_children.at(i))
            child->move_by(dx, dy, flags);
    if (!fitting)
        view_u::move_by(dx, dy, flags);
    if (flags & 2)
        if (group_u* parent = parent_group())
            parent->child_changed();
}

void group_u::drop_hidden_children()
{
    for (uint32_t i = 0; i < my_children.count(); ++i)
        if (view_u* child = my_children.at(i))
            child->drop_hidden_children();
}

bool group_u::attribute_applies(const unit_attribute_t& attribute) const
{
    // A group draws nothing and takes no input of its own.
    static const char* const not_for_groups[] = {"area_l", "area_r", "area_t", "area_b", "tooltip", "tab", "p2p_zml"};
    for (const char* name : not_for_groups)
        if (attribute.name && std::strcmp(attribute.name, name) == 0)
            return false;
    return true;
}

void group_u::reset_state(uint32_t flags)
{
    view_u::reset_state(flags);
    const uint32_t inherited = flags & ui_reset_inherited;
    if (inherited == 0)
        return;
    for (uint32_t i = 0; i < my_children.count(); ++i)
        if (view_u* child = my_children.at(i))
            child->reset_state(inherited);
}

bool group_u::set_enabled(bool on)
{
    if (enabled == on)
        return on;
    if (!on)
        if (window_u* window = get_window())
            window->drop_views_inside(this, true);
    const bool was = view_u::set_enabled(on);
    for (uint32_t i = 0; i < my_children.count(); ++i)
        if (view_u* child = my_children.at(i))
            child->reset_state(ui_reset_enabled_cache);
    return was;
}

bool group_u::set_visible(bool on)
{
    if (visible == on)
        return on;
    if (!on)
        if (window_u* window = get_window())
            window->drop_views_inside(this, true);
    const bool was = view_u::set_visible(on);
    for (uint32_t i = 0; i < my_children.count(); ++i)
        if (view_u* child = my_children.at(i))
            child->reset_state(ui_reset_visible_cache);
    return was;
}

owner_ptr_ret_t<view_u> group_u::remove_child(view_u* child)
{
    for (uint32_t i = 0; i < my_children.count(); ++i) {
        if (my_children.at(i) != child)
            continue;
        owner_ptr_ret_t<unit_base_t> taken;
        my_children[i].release_to(taken);
        for (uint32_t j = i + 1; j < my_children.count(); ++j) {
            owner_ptr_ret_t<unit_base_t> moving;
            my_children[j].release_to(moving);
            my_children[j - 1].move_assign(std::move(moving));
        }
        my_children.set_count(my_children.count() - 1);
        return owner_ptr_ret_t<view_u>(static_cast<view_u*>(taken.take()));
    }
    return {};
}

bool group_u::contains(const view_u* view) const { return view && view->is_inside(this); }

bool group_u::shows_child(const view_u* child) const
{
    if (const group_u* parent = parent_group())
        return parent->shows_child(child);
    return true;
}

view_u* group_u::find_view_by_id(uint32_t wanted, bool check_shown) const
{
    if (id == wanted)
        return const_cast<group_u*>(this);
    for (uint32_t i = 0; i < my_children.count(); ++i) {
        view_u* child = my_children.at(i);
        if (!child)
            continue;
        view_u* found = nullptr;
        if (unit_is_kind_of(child, &group_u::descriptor))
            found = static_cast<group_u*>(child)->find_view_by_id(wanted, check_shown);
        else if (child->id == wanted)
            found = child;
        if (!found)
            continue;
        // The group that generated a child is the one that knows it does not
        // show it; such children (a list's rows) carry ids of their own that
        // may equal a script view's, so the search goes on past them.
        const group_u* owner = found->parent_group();
        if (!check_shown || !owner || owner->shows_child(found))
            return found;
    }
    return nullptr;
}

void group_u::append_child(owner_ptr_ret_t<unit_base_t>&& child)
{
    if (!child.get() || !unit_is_kind_of(child.get(), &view_u::descriptor) ||
        !my_children.set_count(my_children.count() + 1))
        return;
    auto* view = static_cast<view_u*>(child.get());
    view->my_parent.assign(this);
    view->reset_state(ui_reset_window_cache);
    my_children[my_children.count() - 1].move_assign(std::move(child));
}

}  // namespace zarel::ui
