/*
 * Fills and presets the drop lists and sliders of the option pages, and reads and writes the
 * settings behind them by name. A page first gets its list from empty_drop_list(), adds rows with
 * add_drop_row(), then picks one; the choose functions all end in choose_drop_index(), which shows
 * the choice without telling the page. The setting helpers look the variable up on each call and
 * keep no state.
 */
#include "game/screens/option_lists.h"

#include <cmath>
#include <limits>
#include <string>

#include "game/screens/base_menu_hdl.h"
#include "system/cvar.h"
#include "ui/droplist.h"
#include "ui/list.h"
#include "ui/slider.h"

namespace zarel {

ui::droplist_u* empty_drop_list(const base_menu_hdl_u& screen, uint32_t id)
{
    ui::window_u* window = screen.window_link.get();
    auto* drop = window ? dynamic_cast<ui::droplist_u*>(window->find_view_by_id(id, false)) : nullptr;
    // The other drop list functions use linked_list() without a test, so they rely on the check
    // made here.
    if (!drop || !drop->is_live() || !drop->linked_list())
        return nullptr;
    drop->clear_choice();
    drop->has_chosen = false;
    return drop;
}

void add_drop_row(ui::droplist_u& drop, const char* text, uint32_t data, const char* second_text)
{
    ui::list_item_t item;
    item.row.text = text ? text : "";
    item.row.value = data;
    // The mask names the fields that are filled in; the second text joins it only when the caller
    // gave one.
    item.mask = ui::LIST_FIELD_TEXT | ui::LIST_FIELD_VALUE;
    if (second_text) {
        item.row.second_text = second_text;
        item.mask |= ui::LIST_FIELD_SECOND_TEXT;
    }
    drop.linked_list()->add_item(item);
}

void choose_drop_index(ui::droplist_u& drop, int32_t index)
{
    ui::list_u* list = drop.linked_list();
    if (index < 0 || index >= list->row_count()) {
        // With no row to take a caption from, the caption and has_chosen are cleared by hand.
        list->select_item(-1, false);
        drop.set_caption(drop.drop_button(), "");
        drop.has_chosen = false;
        return;
    }
    // The list reports the choice to the drop list, which takes the caption
    // from it; the silence keeps it from the page.
    const bool was_silent = drop.silent;
    drop.silent = true;
    list->select_item(index, true);
    // The earlier value is put back, not false, so a caller that had already silenced the list
    // keeps it silent.
    drop.silent = was_silent;
}

void choose_drop_row(ui::droplist_u& drop, const std::function<bool(const ui::list_base_item_t&)>& test)
{
    ui::list_u* list = drop.linked_list();
    for (int32_t row = 0; row < list->row_count(); ++row) {
        // A fresh item for each row, its mask asking for the three fields a test may look at.
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_TEXT | ui::LIST_FIELD_SECOND_TEXT | ui::LIST_FIELD_VALUE;
        if (list->get_item(row, item) && test(item.row)) {
            choose_drop_index(drop, row);
            return;
        }
    }
    // Reached when no row passed; -1 is out of range, so any earlier choice is cleared.
    choose_drop_index(drop, -1);
}

void choose_drop_value(ui::droplist_u& drop, uint32_t value)
{
    choose_drop_row(drop, [value](const ui::list_base_item_t& row) { return row.value == value; });
}

ui::slider_u* place_slider(const base_menu_hdl_u& screen, uint32_t id, int32_t low, int32_t high, int32_t position)
{
    ui::window_u* window = screen.window_link.get();
    auto* slider = window ? dynamic_cast<ui::slider_u*>(window->find_view_by_id(id, false)) : nullptr;
    if (!slider || !slider->is_live())
        return nullptr;
    // The range goes in before the position, so that the position is set against the new limits
    // and not the old ones.
    slider->min_value = low;
    slider->max_value = high;
    slider->set_position(position, false);
    return slider;
}

int32_t slider_position(const char* cvar_name, float scale)
{
    const cvar_t* variable = find_cvar(cvar_name);
    const double value = variable ? double(cvar_get_float(variable)) * double(scale) : 0.0;
    // Converting a value outside the int32_t range would be undefined, so it gives 0. In range, a
    // setting of 0.75 with scale 100 gives 75, and -2.5 with scale 1 gives -2.
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<int32_t>::max()))
        return 0;
    return int32_t(std::trunc(value));
}

}  // namespace zarel

namespace zarel {

int32_t option_cvar_int(const char* name)
{
    const cvar_t* variable = find_cvar(name);
    return variable ? cvar_get_int(variable) : 0;
}

const char* option_cvar_text(const char* name)
{
    const cvar_t* variable = find_cvar(name);
    return variable ? cvar_value_string(variable) : "";
}

void set_option_cvar(const char* name, const char* text)
{
    if (cvar_t* variable = find_cvar(name))
        cvar_set_value(variable, text);
}

// The temporary string lives until the call returns, so its pointer is valid throughout
// set_option_cvar().
void set_option_cvar_int(const char* name, int32_t value) { set_option_cvar(name, std::to_string(value).c_str()); }

void set_option_default(const char* name)
{
    if (cvar_t* variable = find_cvar(name))
        cvar_set_value(variable, variable->default_text);
}

}  // namespace zarel
