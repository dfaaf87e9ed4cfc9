#include "gamesup/management/editor/core_editor.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_editor_u, "core_editor")

void core_editor_u::destroy_attributes()
{
    close_dialog();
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

}  // namespace zarel
