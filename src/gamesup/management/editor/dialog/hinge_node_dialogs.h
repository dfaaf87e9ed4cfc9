// The modal property dialogs of one hinge item and of one map node. Both
// write their values on OK only; a box whose text is no number keeps the
// value it would set.
#pragma once

#include <cstdint>
#include <string>

#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/management/item/core_hinge_item.h"
#include "gamesup/management/item/node_item.h"
#include "zlcore/math/vec.h"

namespace zarel {

class core_ctrl_u;

// The list text of a descriptor path: the known folder prefix stripped when
// the path starts with it, else the whole path.
std::string descriptor_list_text(const std::string& path, const char* prefix);

// A box's metres as a node coordinate (1/256 m, truncated); false for a
// value whose coordinate leaves the int32 range.
bool metres_to_node_coordinate(double metres, int32_t& out);

// "Model Item Properties" of a hinge: its node's position, its two rotation
// limits, its model, the model's look and its view class.
class hinge_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 125;
    // The folder of the hinge models' descriptors, left out of the list.
    static constexpr const char* model_folder = "/model/";

    explicit hinge_dialog_t(core_hinge_item_u* item = nullptr);
    ~hinge_dialog_t() override;
    void fill() override;
    void apply() override;
    void on_select_end_ok(int control) override;

    link_ptr_t<core_hinge_item_u> hinge;

private:
    // The looks of the chosen model in 1021, the hinge's look selected.
    void model_changed();
};

// "Node Properties": position, direction and the direction as Euler angles
// (each pair of boxes rewrites the other while the map maker types), the
// items on either side and the node's index and flags.
class node_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 102;

    // The controller answers the indices; null shows them as unknown.
    explicit node_dialog_t(node_item_u* item = nullptr, const core_ctrl_u* controller = nullptr);
    ~node_dialog_t() override;
    void fill() override;
    void apply() override;
    void on_edit_change(int control) override;

    link_ptr_t<node_item_u> node;
    // Cleared while the dialog writes the direction or rotation boxes, so
    // that its own writes do not convert back.
    bool sync_enabled = true;

private:
    void show_direction(const vec3_t& direction);
    void show_angles(const vec3_t& direction);

    const core_ctrl_u* controller_;
};

// The node dialog run modally for the node: its end code.
int32_t run_node_dialog(node_item_u& node, const core_ctrl_u* controller);

}  // namespace zarel
