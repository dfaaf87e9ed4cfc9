// The editor's dialogs that model and buildings items open from their
// edit_properties: the properties of the selected items, edited live, and
// the defaults of new ones, which change the editor's default item at once.
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/live_item_dialog.h"

namespace zarel {

class core_resource_server_u;
class model_def_u;

// The model definitions that have a model, by their index in the server's
// list, each shown by its model's path without the leading "/model/".
void fill_model_definitions(editor_dialog_t& dialog, int control, const core_resource_server_u* server);
// The building schemes that have a name, by their index.
void fill_building_schemes(editor_dialog_t& dialog, int control, const core_resource_server_u* server);

// "Model Item Properties".
class model_item_dialog_t : public live_item_dialog_t {
public:
    static constexpr int32_t resource = 105;

    model_item_dialog_t();
    void fill() override;
    void on_use_defaults() override;
    void on_select_end_ok(int control) override;
    void on_edit_change(int control) override;
    void on_button(int control) override;
    void on_check(int control) override;

private:
    // The controls from the edited items, without gathering them again.
    void show_values();
};

// "Model Item Default Properties".
class model_item_defaults_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 114;

    model_item_defaults_dialog_t() : editor_dialog_t(resource) {}
    void fill() override;
    void on_select_end_ok(int control) override;
    void on_edit_change(int control) override;

    link_ptr_t<kdop_item_u> default_item;
};

// "Buildings Item Properties".
class buildings_item_dialog_t : public live_item_dialog_t {
public:
    static constexpr int32_t resource = 110;

    buildings_item_dialog_t();
    void fill() override;
    void on_use_defaults() override;
    void on_select_end_ok(int control) override;
    void on_edit_change(int control) override;
    void on_check(int control) override;

private:
    void show_values();
};

// "Buildings Item Default Properties".
class buildings_item_defaults_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 113;

    buildings_item_defaults_dialog_t() : editor_dialog_t(resource) {}
    void fill() override;
    void on_select_end_ok(int control) override;

    link_ptr_t<kdop_item_u> default_item;
};

}  // namespace zarel
