// What the property dialogs that edit the selected map items while open
// share: the gathering of the selection's items of one class with their
// backups, the display of the values all of them share, and the writing of
// a change into every one of them. OK keeps the changes of a pass; Cancel,
// a new fill or the dialog's replacement undoes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/management/item/kdop_item.h"

namespace zarel {

class core_ctrl_u;
class core_resource_server_u;
class model_desc_u;

// The text an edit shows for a number: "%#.5f".
std::string float_text(float value);
// The look names of a model in the list, item data the look index.
void fill_look_list(editor_dialog_t& dialog, int control, model_desc_u* desc);
// The definitions of the map the dialog's editor edits; null without one.
core_resource_server_u* editor_resource_server(const editor_dialog_t& dialog);

// The list's index of a definition, -1 when it is none of them.
template <typename T>
int64_t index_in_list(const owner_array_t<T>* list, const T* unit)
{
    if (!list || !unit)
        return -1;
    for (uint32_t i = 0; i < list->count(); ++i)
        if (list->at(i) == unit)
            return i;
    return -1;
}

// The list's live unit at the selected entry's item data; null for none.
template <typename T>
T* chosen_in_list(const editor_dialog_t& dialog, int control, const owner_array_t<T>* list)
{
    int64_t data = -1;
    if (!list || !dialog.combo_selected_data(control, data) || data < 0 || uint64_t(data) >= list->count())
        return nullptr;
    T* unit = list->at(uint32_t(data));
    return unit && unit->is_live() ? unit : nullptr;
}

class live_item_dialog_t : public editor_dialog_t {
public:
    live_item_dialog_t(int32_t resource, const unit_descriptor_t* item_class);

    void on_ok() override { on_ok_live(); }
    void on_cancel() override { on_cancel_live(); }
    // The editor's default item of the first edited item's kind takes that
    // item's properties; nothing without an edited item.
    void on_set_as_defaults() override;

protected:
    // Undoes what the pass before left unconfirmed, then links every item of
    // the dialog's class that a selected node belongs to, each once, with a
    // backup of its properties.
    void gather_selection();
    // The same without undoing first (for dialogs that change no property).
    void gather_selection_only();
    // "Set as Defaults" (890) only for exactly one edited item.
    void enable_set_as_defaults();
    // The map controller the editor edits, and its definitions; null when
    // the dialog belongs to no editor or the map has none.
    core_ctrl_u* map_controller() const;
    core_resource_server_u* resource_server() const;

    // The edited items that still live, as the dialog's class.
    template <typename T, typename F>
    void for_items(F&& visit) const
    {
        for (const link_ptr_t<kdop_item_u>& link : edited_items)
            if (kdop_item_u* item = link.get())
                visit(*static_cast<T*>(item));
    }
    // Every live edited item changed and updated, then all updated once
    // more, so that each sees what the change did to the others.
    template <typename T, typename F>
    void change(F&& edit)
    {
        for_items<T>([&](T& item) {
            edit(item);
            item.update();
        });
        for_items<T>([](T& item) { item.update(); });
    }
    // The value all live edited items share; false when they differ or no
    // item is edited.
    template <typename T, typename V, typename F>
    bool shared(F&& get, V& out) const
    {
        bool found = false;
        V value{};
        bool differ = false;
        for_items<T>([&](T& item) {
            V here = get(item);
            if (found && !(here == value))
                differ = true;
            value = std::move(here);
            found = true;
        });
        if (!found || differ)
            return false;
        out = std::move(value);
        return true;
    }

    // An edit shows the shared number, or nothing where the items differ:
    // a value is shown only when every item has it.
    void show_float(int control, bool is_shared, float value);
    void show_int(int control, bool is_shared, int32_t value);
    // Checked or unchecked, indeterminate where the items differ.
    void show_check(int control, bool is_shared, bool on);
    // The list's entry of that item data, or none.
    void show_selection(int control, bool is_shared, int64_t data);
    bool is_checked(int control) const;
    // A whole signed 32-bit number, and nothing else, in the edit.
    bool get_int32(int control, int32_t& out) const;
    void fill_looks(int control, model_desc_u* desc) { fill_look_list(*this, control, desc); }

    const unit_descriptor_t* item_class_;
};

}  // namespace zarel
