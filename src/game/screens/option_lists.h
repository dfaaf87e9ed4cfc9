// The drop lists and sliders of the option pages: rows filled from code and
// a choice shown without the page hearing of it.
#pragma once

#include <cstdint>
#include <functional>

namespace zarel {

namespace ui {
class droplist_u;
class list_u;
class slider_u;
struct list_base_item_t;
}
class base_menu_hdl_u;

// The drop list of that id in the screen's window, emptied: no rows and an
// empty caption. Null when the window has no such drop list with a list.
ui::droplist_u* empty_drop_list(const base_menu_hdl_u& screen, uint32_t id);
void add_drop_row(ui::droplist_u& drop, const char* text, uint32_t data, const char* second_text = nullptr);
// The first row the test accepts becomes the choice, its text the caption,
// and the page is not told; with none, nothing is chosen.
void choose_drop_row(ui::droplist_u& drop, const std::function<bool(const ui::list_base_item_t&)>& test);
// The drop row whose data is the value.
void choose_drop_value(ui::droplist_u& drop, uint32_t value);
// Row number index (none when out of range).
void choose_drop_index(ui::droplist_u& drop, int32_t index);

// The slider of that id with its range set, put at the position without
// telling the page; null when there is none.
ui::slider_u* place_slider(const base_menu_hdl_u& screen, uint32_t id, int32_t low, int32_t high, int32_t position);

// A float setting as a whole-number position: trunc(value x scale), 0 for
// a value that is no finite number.
int32_t slider_position(const char* cvar_name, float scale);

}  // namespace zarel

namespace zarel {

// The settings the option screens read and write by name; a variable not
// registered reads 0 or "" and takes no write.
int32_t option_cvar_int(const char* name);
const char* option_cvar_text(const char* name);
void set_option_cvar(const char* name, const char* text);
void set_option_cvar_int(const char* name, int32_t value);
// Back to the text it was registered with.
void set_option_default(const char* name);

}  // namespace zarel
