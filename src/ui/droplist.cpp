/*
 * Keeps a drop-down's button, list, open state and pointer capture in step. The button and the
 * list are children of the group, held here only through links; build() makes a missing button and
 * links the first list it finds. Changes that need this mostly just set the rebuild flag, and the
 * next update() does the work. Messages of both children arrive in on_message(), where a button
 * click toggles the list and a chosen row closes it. Opening takes the window's pointer capture
 * and closing lets it go, so set_open() and capture_pointer() belong together wherever the user
 * opens or closes.
 */
#include "ui/droplist.h"

#include <cstring>
#include <string>
#include <vector>

#include "ui/ui_input_classifier.h"
#include "ui/verbatim_text.h"
#include "zlcore/units/unit_system.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(droplist_u, "ui::droplist", ZL_ATTR(list_management), ZL_ATTR(n_zml), ZL_ATTR(s_zml),
                   ZL_ATTR(p_zml), ZL_ATTR(d_zml))

namespace {

constexpr const char* drop_button_name = "_drop button";

// A caption format is script data: filled by replacement, never by printf.
std::string caption_look(const string_dyn_t& format, const char* caption)
{
    return ui_fill_style(format.c_str(), caption ? caption : "");
}

bool is_click(const ui_event_t& event)
{
    // The wheel is left out, so turning it outside an open list does not close the list; a move or
    // a release does not count either.
    return event.type == UI_EVENT_POINTER && event.pointer.buttons != 0 && event.pointer.pressed &&
           !event.pointer.wheel;
}

// A view's input rectangle lags a new rectangle until its parent lays out:
// either one counts.
bool point_on_view(const view_u* view, float x, float y)
{
    return view->hit_rect().contains(x, y) || view->coords().contains(x, y);
}

// Whether the point lies on the view or on a shown view inside it (a list's
// slider may stand beside the list).
bool point_on_subtree(const view_u* root, float x, float y)
{
    // A hidden root ends the search at once, so views inside a hidden list are not even looked at.
    if (!root->is_visible())
        return false;
    if (point_on_view(root, x, y))
        return true;
    std::vector<view_u*> inside;
    ui_collect_subtree(root, inside);
    for (const view_u* view : inside)
        if (view->is_visible() && point_on_view(view, x, y))
            return true;
    return false;
}

}  // namespace

droplist_u::droplist_u()
{
    for (string_dyn_t* format : {&n_zml, &s_zml, &p_zml, &d_zml})
        format->assign_cstr("%s");
}

void droplist_u::destroy_attributes()
{
    drop_button_.reset();
    list_.reset();
    chosen_item = list_item_t{};
    destroy_unit_table(&descriptor, this);
    group_u::destroy_attributes();
}

unit_base_t* droplist_u::clone() const { return clone_unit_of_class(&descriptor, this); }

owner_ptr_ret_t<button_u> droplist_u::create_button()
{
    // The button is returned without a parent and belongs to the caller. A failed creation is
    // passed on as null, which make_drop_button() checks for.
    owner_ptr_ret_t<button_u> made = create_default_unit<button_u>();
    if (button_u* button = made.get()) {
        button->n_zml.assign_cstr(caption_look(n_zml, "").c_str());
        button->s_zml.assign_cstr(caption_look(s_zml, "").c_str());
        button->p_zml.assign_cstr(caption_look(p_zml, "").c_str());
        button->d_zml.assign_cstr(caption_look(d_zml, "").c_str());
    }
    return made;
}

void droplist_u::set_caption(button_u* button, const char* text)
{
    // A null button returns before caption_ is touched, so the remembered caption stays what it
    // was.
    if (!button)
        return;
    button->n_zml.assign_cstr(caption_look(n_zml, text).c_str());
    button->s_zml.assign_cstr(caption_look(s_zml, text).c_str());
    // There is no format for this second look, so it is emptied rather than left with an older
    // text.
    button->s2_zml.assign_cstr("");
    button->p_zml.assign_cstr(caption_look(p_zml, text).c_str());
    button->d_zml.assign_cstr(caption_look(d_zml, text).c_str());
    button->refresh(4);
    // Only the linked drop button's caption is remembered. During make_drop_button() the link is
    // set before the caption is put back for this reason.
    if (button == drop_button_.get())
        caption_.assign(text ? text : "");
}

void droplist_u::clear_choice()
{
    set_caption(drop_button_.get(), "");
    if (list_u* list = list_.get())
        list->clear_items();
}

void droplist_u::set_open(bool open_now)
{
    open = open_now;
    if (button_u* button = drop_button_.get()) {
        // Read before it is overwritten, because the radio group needs the earlier state.
        // make_drop_button() makes a check button, so that branch runs only if the type was
        // changed afterwards.
        const bool previous = button->checked;
        button->checked = open_now;
        if (button->button_type == UI_BUTTON_RADIO)
            button->uncheck_radio_group(previous);
    }
    if (list_u* list = list_.get())
        list->set_visible(open_now);
}

void droplist_u::close_and_release()
{
    // Each caller tests open first, so a drop list that is already closed does not ask the window
    // to release a capture.
    set_open(false);
    if (window_u* window = get_window())
        window->capture_pointer(this, false, false);
}

// ---- building ----

void droplist_u::place_button()
{
    button_u* button = drop_button_.get();
    if (!button)
        return;
    const ui_rect_t place = coords();
    button->set_coords_and_area(place);
    button->refresh(2);
}

void droplist_u::make_drop_button()
{
    owner_ptr_ret_t<button_u> made = create_button();
    button_u* button = made.get();
    if (!button)
        return;
    button->button_type = UI_BUTTON_CHECK;
    // Set before the window takes the button in, since that is when the window sorts it into its
    // draw list.
    button->layer = layer;
    button->name.assign_cstr(drop_button_name);
    if (window_u* window = get_window())
        window->add_view(this, std::move(made));
    else
        append_child(std::move(made));
    if (button->my_parent.get() != this)
        return;  // the child list could not grow
    // Linked only once the button is known to be a child: after a failed add the link stays empty
    // and the next build() tries again.
    drop_button_.assign(button);
    // The button comes from code and not from a script, so its load step is called by hand, before
    // it gets its place.
    button->init_after_load();
    place_button();
    button->pointer = pointer;
    button->tooltip.assign_cstr(tooltip.c_str());
    // A button made again (after drop_hidden_children) shows what the one
    // before it showed.
    if (!caption_.empty())
        set_caption(button, caption_.c_str());
    // A button made again while the list is open has to come up checked.
    button->checked = open;
}

void droplist_u::link_list()
{
    // A linked list that has moved to another parent is no longer ours; the choice made in it is
    // forgotten with it.
    if (list_u* list = list_.get(); list && list->my_parent.get() != this) {
        list_.reset();
        has_chosen = false;
    }
    // With a valid link nothing more is done, so a rebuild neither closes an open list nor changes
    // the enabled state.
    if (list_.get())
        return;
    list_u* found = nullptr;
    // The first child that is a kind of list wins; further lists are ignored.
    for (uint32_t i = 0; i < my_children.count() && !found; ++i) {
        view_u* child = my_children.at(i);
        if (child && unit_is_kind_of(child, &list_u::descriptor))
            found = static_cast<list_u*>(child);
    }
    if (!found) {
        // Nothing to open: a drop list left open would hold the window's
        // pointer capture while disabled, and nothing could release it.
        if (open)
            close_and_release();
        set_enabled(false);
        return;
    }
    list_.assign(found);
    if (open)
        close_and_release();
    // Needed even when the drop list was closed already: it hides a list that its script left
    // visible.
    set_open(false);
    set_enabled(true);
}

void droplist_u::place_list()
{
    list_u* list = list_.get();
    if (!list)
        return;
    // The list keeps its height but takes the drop list's width, with its top on the drop list's
    // bottom edge. With y growing upwards, a drop list at left 10, right 110, top 50, bottom 30
    // and a list 80 high give the list top 30 and bottom -50.
    const float height = list->coords_t - list->coords_b;
    const ui_rect_t place{coords_l, coords_l + (coords_r - coords_l), coords_b, coords_b - height};
    list->set_coords_and_area(place);
    list->refresh(2);
}

void droplist_u::build()
{
    // Cleared before the work, so that a request raised during it is kept for the next update().
    rebuild = false;
    if (!drop_button_.get())
        make_drop_button();
    // After the button, because linking a list calls set_open(), which sets the button's check
    // mark too.
    link_list();
    if (list_management)
        place_list();
}

void droplist_u::move_button_to_layer()
{
    button_u* button = drop_button_.get();
    window_u* window = get_window();
    if (!button || button->layer == layer)
        return;
    // Without a window there is no draw list to keep sorted, so the number alone changes.
    if (!window) {
        button->layer = layer;
        return;
    }
    // The window sorts a view into its draw list as it takes it in.
    owner_ptr_ret_t<view_u> taken = window->remove_view(button);
    button->layer = layer;
    if (taken.get()) {
        window->add_view(this, owner_ptr_ret_t<unit_base_t>(taken.take()));
        // Taking the button out went through remove_child(), which cleared the link. It is set
        // again only if the button is back in place; otherwise the rebuild requested there makes a
        // new one.
        if (button->my_parent.get() == this)
            drop_button_.assign(button);
    }
}

void droplist_u::init_after_load()
{
    // Fitted round its button and the list below it, a managed drop list
    // would grow by the list's height at every update.
    fitting = false;
    group_u::init_after_load();
    build();
}

void droplist_u::update()
{
    if (rebuild)
        build();
    group_u::update();
}

void droplist_u::refresh(uint32_t flags)
{
    // 0x4 and 0x10 only ask for a rebuild in the next update(). 0x1 moves the button at once but
    // leaves a managed list to that rebuild, and 0x20 changes the button's layer at once.
    if (flags & (0x4 | 0x10))
        rebuild = true;
    if (flags & 0x1) {
        place_button();
        if (list_management)
            rebuild = true;
    }
    if (flags & 0x20)
        move_button_to_layer();
    group_u::refresh(flags);
}

bool droplist_u::attribute_applies(const unit_attribute_t& attribute) const
{
    // init_after_load() forces this key to false, so a value from a script would have no effect.
    if (attribute.name && std::strcmp(attribute.name, "fitting") == 0)
        return false;
    return group_u::attribute_applies(attribute);
}

bool droplist_u::shows_child(const view_u* child) const
{
    if (child && child == drop_button_.stored())
        return false;
    return group_u::shows_child(child);
}

owner_ptr_ret_t<view_u> droplist_u::remove_child(view_u* child)
{
    if (child && child == drop_button_.stored()) {
        drop_button_.reset();
        rebuild = true;
    }
    // The link is cleared before closing, so set_open(false) does not touch the list that is
    // leaving. The next update() links another list or disables the drop list.
    if (child && child == list_.stored()) {
        // The capture must not outlive the list it was taken for.
        list_.reset();
        has_chosen = false;
        if (open)
            close_and_release();
        rebuild = true;
    }
    return group_u::remove_child(child);
}

void droplist_u::drop_hidden_children()
{
    if (button_u* button = drop_button_.get()) {
        window_u* window = get_window();
        // remove_child drops the link and asks for a new button.
        owner_ptr_ret_t<view_u> dropped = window ? window->remove_view(button) : remove_child(button);
    }
    // caption_ and open are kept, so the button made in the next update() shows the same caption
    // and check mark.
    drop_button_.reset();
    rebuild = true;
    group_u::drop_hidden_children();
}

// ---- input and messages ----

void droplist_u::reset_state(uint32_t flags)
{
    group_u::reset_state(flags);
    if (flags & ui_reset_capture)
        set_open(false);
}

void droplist_u::on_input(ui_event_t& event)
{
    if (!open || event.type == UI_EVENT_NONE)
        return;
    if (ui_classify(event) & UI_NAV_ESCAPE) {
        close_and_release();
        event.consume();
        return;
    }
    // While open the drop list holds the capture and so sees every press:
    // one that lands neither on it nor on its list closes it, and does
    // nothing else.
    if (!is_click(event))
        return;
    const float x = event.pointer.x;
    const float y = event.pointer.y;
    const list_u* list = list_.get();
    // A press on the drop list or its list is left unconsumed, so that the button or the row can
    // react to it.
    if (point_on_view(this, x, y) || (list && point_on_subtree(list, x, y)))
        return;
    close_and_release();
    event.consume();
}

bool droplist_u::pass_to_parent(int32_t code, const void* parameter)
{
    view_u* parent = my_parent.get();
    // The parent sees the drop list as the sender, not the inner button or list. Without a parent
    // the message counts as not handled.
    return parent && parent->on_message(this, code, parameter);
}

bool droplist_u::on_list_message(int32_t code, const void* parameter)
{
    switch (code) {
    case UI_MSG_LIST_CHOSEN: {
        const auto* record = static_cast<const list_message_t*>(parameter);
        has_chosen = true;
        chosen_item = list_item_t{};
        // The mask names the fields get_item() is to fill, so it is set before the call. The item
        // was reset just above, so nothing of the previous row remains.
        chosen_item.mask = LIST_FIELD_TEXT | LIST_FIELD_ENABLED | LIST_FIELD_SECOND_TEXT | LIST_FIELD_VALUE |
                           LIST_FIELD_LINK;
        if (record)
            list_.get()->get_item(record->index, chosen_item);
        set_caption(drop_button_.get(), record && record->text ? record->text : "");
        // Closed before the parent hears of the choice, so a parent that reacts finds the list
        // shut and the capture released.
        if (open)
            close_and_release();
        // Silence stops only this report; caption, chosen item and closing happen regardless, and
        // the highlight messages below are still passed on.
        if (!silent)
            pass_to_parent(code, parameter);
        return true;
    }
    case UI_MSG_LIST_HIGHLIGHTED:
    case UI_MSG_LIST_UNHIGHLIGHTED:
    case UI_MSG_LIST_UNCHOSEN:
        pass_to_parent(code, parameter);
        return true;
    default:
        return true;
    }
}

bool droplist_u::on_button_message(int32_t code, const void* parameter)
{
    switch (code) {
    case UI_MSG_SELECTED:
    case UI_MSG_DESELECTED:
        pass_to_parent(code, parameter);
        return true;
    case UI_MSG_CLICKED: {
        // Without a list there is nothing to open, and a capture taken for
        // nothing would only block the window.
        const bool open_now = !open && list_.get() != nullptr;
        set_open(open_now);
        if (window_u* window = get_window())
            window->capture_pointer(this, open_now, false);
        return true;
    }
    default:
        return true;
    }
}

bool droplist_u::on_message(view_u* sender, int32_t code, const void* parameter)
{
    // Key messages go up before the sender is looked at, and the parent's answer is returned.
    if (code == UI_MSG_KEY_DOWN || code == UI_MSG_KEY_UP)
        return pass_to_parent(code, parameter);
    // The null test keeps a message without a sender from matching an empty link.
    if (sender && sender == list_.get())
        return on_list_message(code, parameter);
    if (sender && sender == drop_button_.get())
        return on_button_message(code, parameter);
    return group_u::on_message(sender, code, parameter);
}

}  // namespace zarel::ui
