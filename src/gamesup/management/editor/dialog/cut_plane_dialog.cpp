/*
 * Turns two buttons of the dialog into node edits on the gathered cut planes, each followed by an
 * update.
 */
#include "gamesup/management/editor/dialog/cut_plane_dialog.h"

#include "gamesup/management/item/cut_plane_item.h"

namespace zarel {

cut_plane_dialog_t::cut_plane_dialog_t() : live_item_dialog_t(resource, &cut_plane_item_u::descriptor) {}

void cut_plane_dialog_t::fill() { gather_selection_only(); }

void cut_plane_dialog_t::on_button(int control)
{
    if (control == 1050)
        for_items<cut_plane_item_u>([](cut_plane_item_u& plane) { plane.append_node(); });
    else if (control == 1051)
        for_items<cut_plane_item_u>([](cut_plane_item_u& plane) { plane.remove_last_node(); });
    else
        return;
    // Updating is a pass of its own, after the node change; other buttons return before it.
    for_items<cut_plane_item_u>([](cut_plane_item_u& plane) { plane.update(); });
}

}  // namespace zarel
