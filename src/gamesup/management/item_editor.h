// What a map item asks of the editor that edits its controller's map. The
// editor stands above the items: it answers through this interface, which
// the editor's controller hands out, and opens each kind's property dialog
// from a table it fills at its start.
#pragma once

#include <cstdint>

namespace zarel {

class kdop_item_u;
class node_item_u;

class item_editor_t {
public:
    virtual ~item_editor_t() = default;
    // Opens the property dialog of the item's kind (its defaults dialog when
    // asked): the result edit_properties answers; 0 for a kind without one.
    virtual int32_t edit_item_properties(kdop_item_u& item, bool defaults) = 0;
    // An edited item whose geometry the map build must rebuild.
    virtual void add_changed_item(kdop_item_u* item) = 0;
    // The node dialog, modal: its end code; 0 without one.
    virtual int32_t edit_node_properties(node_item_u& node)
    {
        (void)node;
        return 0;
    }
};

// The item's property dialog through the editor of its controller;
// `fallback` when the controller has no editor.
int32_t edit_properties_in_editor(kdop_item_u& item, bool defaults, int32_t fallback = 0);

}  // namespace zarel
