// The editor's two prefab dialogs, which a prefab opens from its
// edit_properties: the properties of the selected prefabs, edited live, and
// the defaults of new ones.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/management/item/core_prefab_item.h"

namespace zarel {

class prefab_model_u;

// The folder of the prefab descriptors, left out of the model list.
inline constexpr const char* prefab_descriptor_folder = "/prefab/";

// The model's descriptor bytes; null while it has none ready.
const uint8_t* prefab_model_descriptor(const prefab_model_u* model);
// Two models whose descriptors have the same node count and whose nodes of
// the same number lie within 0.01 of each other (0.01 itself counts); false
// when either has no descriptor.
bool prefab_models_compatible(const prefab_model_u* a, const prefab_model_u* b);
// The names of the "veg_" parts of the model the prefab shows for its look,
// each with its part number; none when the look is not one of the model's.
using prefab_part_names_t = std::vector<std::pair<std::string, int64_t>>;
prefab_part_names_t prefab_vegetation_parts(const core_prefab_item_u& prefab);

// "Prefab Item Properties": every selected prefab at once.
class prefab_dialog_base_t : public editor_dialog_t {
public:
    using editor_dialog_t::editor_dialog_t;

protected:
    const core_resource_server_u* server() const;
    // The prefab models with a live descriptor in 1020, by index.
    void fill_model_list();
    // The looks of the model's descriptor in the combo, by look number.
    void fill_looks(int control, const prefab_model_u* model);
};

class prefab_item_dialog_t : public prefab_dialog_base_t {
public:
    static constexpr int32_t resource = 101;
    // Per node: terrain, quads, profile coefficient, detail vegetation,
    // profile, first and second vegetation.
    static constexpr int node_controls[4][7] = {{1022, 1000, 1001, 1136, 1021, 1023, 1030},
                                                {1032, 1006, 1007, 1137, 1031, 1033, 1042},
                                                {1035, 1008, 1009, 1138, 1034, 1036, 1043},
                                                {1038, 1010, 1011, 1139, 1037, 1039, 1044}};
    static constexpr int first_light_combo = 1024;

    prefab_item_dialog_t() : prefab_dialog_base_t(resource) { live = true; }
    ~prefab_item_dialog_t() override;
    void fill() override;
    void on_ok() override { on_ok_live(); }
    void on_cancel() override { on_cancel_live(); }
    void on_set_as_defaults() override;
    void on_use_defaults() override;
    void on_select_end_ok(int control) override;
    void on_selection_change(int control) override;
    void on_edit_change(int control) override;
    void on_button(int control) override;
    void on_check(int control) override;

    // The edited prefabs that still live.
    std::vector<core_prefab_item_u*> prefabs() const;
    // The nodes every edited prefab has (0-4): the others' controls are off.
    uint32_t shared_nodes() const;

    // Where the "veg_" part names come from; tests give their own.
    std::function<prefab_part_names_t(const core_prefab_item_u&)> part_names = prefab_vegetation_parts;

private:
    void collect();
    // Fill from the model list on.
    void fill_controls();
    void fill_node(uint32_t node);
    // Each prefab changed and updated, all updated again, then built.
    void change(const std::function<void(core_prefab_item_u&)>& what, bool relink, bool build = true);
    // Shows the vegetation common to the names selected in 1070.
    void show_named_vegetation();
    void set_named_vegetation(int control);
};

// "Prefab Item Default Properties": the editor's default prefab.
class prefab_default_dialog_t : public prefab_dialog_base_t {
public:
    static constexpr int32_t resource = 103;

    prefab_default_dialog_t() : prefab_dialog_base_t(resource) {}
    ~prefab_default_dialog_t() override;
    void fill() override;
    void on_select_end_ok(int control) override;
    void on_edit_change(int control) override;

    link_ptr_t<core_prefab_item_u> default_prefab;

private:
    void model_changed();
    void fill_origins();
};

}  // namespace zarel
