#include "game/management/edit_ctrl.h"

#include "gamesup/management/editor/core_editor.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(edit_ctrl_u, "edit_ctrl")

edit_ctrl_u::edit_ctrl_u()
{
    segment_limit = segment_pool_limit;
    segment_release_batch = segment_release_batch_size;
    prepare_budget_ms = 20.0f;
    owner_ptr_ret_t<core_editor_u> made = create_default_unit<core_editor_u>();
    editor.adopt(made);
}

void edit_ctrl_u::destroy_attributes()
{
    editor.reset();
    destroy_unit_table(&descriptor, this);
    base_ctrl_u::destroy_attributes();
}

unit_base_t* edit_ctrl_u::clone() const { return clone_unit_of_class(&descriptor, this); }

core_editor_u* edit_ctrl_u::get_editor() const { return editor.get(); }

}  // namespace zarel
