/*
 * Routes an item's property dialog through its controller to that controller's editor, returning
 * the caller's fallback when either is absent.
 */
#include "gamesup/management/item_editor.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"

namespace zarel {

int32_t edit_properties_in_editor(kdop_item_u& item, bool defaults, int32_t fallback)
{
    const core_ctrl_u* owner = item.controller();
    item_editor_t* editor = owner ? owner->get_item_editor() : nullptr;
    return editor ? editor->edit_item_properties(item, defaults) : fallback;
}

}  // namespace zarel
