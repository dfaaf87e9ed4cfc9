// The editor's two "Sound Item Properties" dialogs, which a sound item opens
// from its edit_properties: one for the selected items, edited live, one
// for the defaults of new ones, which change the editor's default sound at
// once.
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/live_item_dialog.h"

namespace zarel {

class sound_item_dialog_t : public live_item_dialog_t {
public:
    static constexpr int32_t resource = 131;
    static constexpr const char* title = "Sound Item Properties";

    sound_item_dialog_t();
    void fill() override;
    void on_use_defaults() override;
    void on_select_end_ok(int control) override;
    void on_edit_change(int control) override;
    void on_check(int control) override;

private:
    void show_values();
};

class sound_item_defaults_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 132;
    static constexpr const char* title = "Sound Item Properties";

    sound_item_defaults_dialog_t() : editor_dialog_t(resource) {}
    void fill() override;
    void on_select_end_ok(int control) override;
    void on_edit_change(int control) override;
    void on_check(int control) override;

    link_ptr_t<kdop_item_u> default_item;
};

}  // namespace zarel
