// Item deletion, the neighbourhood update and undo snapshots as the
// linkage, selection and moving code needs them until item creation and
// undo land in their places.
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/segment.h"
#include "system/log.h"

namespace zarel {

namespace {

void erase_from(item_link_list_t& list, const kdop_item_u* item)
{
    for (auto* entry = list.first(); entry; entry = list.next(entry))
        if (entry->element.stored() == item) {
            list.erase(entry);
            return;
        }
}

}  // namespace

// Out of every list that names it before the array destroys it, so no list
// is left pointing at a dead item.
void core_editor_u::delete_item(kdop_item_u* item)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller || !item)
        return;
    erase_from(controller->visible_items, item);
    erase_from(controller->cut_planes, item);
    controller->remove_active(item);
    if (segment_t* segment = item->get_segment())
        controller->free_segment(segment);
    for (uint32_t i = 0; i < controller->items.count(); ++i)
        if (controller->items.at(i) == item) {
            controller->items.remove(i);
            for (uint32_t j = i; j < controller->items.count(); ++j)
                if (kdop_item_u* moved = controller->items.at(j))
                    moved->set_item_index(j);
            return;
        }
}

void core_editor_u::update_around_node(node_item_u* node, uint32_t mode)
{
    if (!node)
        return;
    for (kdop_item_u* item : {node->backward_item.get(), node->forward_item.get()}) {
        if (!item)
            continue;
        item->update_bounds(mode == 1);
    }
}

void core_editor_u::save_undo(uint32_t kind) { (void)kind; }

}  // namespace zarel
