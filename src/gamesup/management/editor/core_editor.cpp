#include "gamesup/management/editor/core_editor.h"

#include "gamesup/management/item/kdop_item.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_editor_u, "core_editor")

void core_editor_u::destroy_attributes()
{
    close_dialog();
    changed_items.clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* core_editor_u::clone() const { return clone_unit_of_class(&descriptor, this); }

editor_dialog_t* core_editor_u::open_dialog(std::unique_ptr<editor_dialog_t> dialog)
{
    dialog_.reset();
    dialog_ = std::move(dialog);
    if (dialog_)
        dialog_->show();
    return dialog_.get();
}

void core_editor_u::close_dialog() { dialog_.reset(); }

void core_editor_u::add_changed_item(kdop_item_u* item)
{
    for (const link_ptr_t<kdop_item_u>& held : changed_items)
        if (held.get() == item)
            return;
    changed_items.emplace_back(item);
}

}  // namespace zarel
