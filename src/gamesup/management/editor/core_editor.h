// The editor object of the editor's controller, which the map controller's
// get_editor answers (null outside the editor). Items reach their property
// dialogs through it.
//
// Stand-in: only the one open dialog, the list of changed items and the
// map build are kept; selection, undo, the clipboard and the editor's
// cameras come with the editor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class core_ctrl_u;
class kdop_item_u;

class core_editor_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(core_editor_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Null while no dialog is open.
    editor_dialog_t* dialog() const { return dialog_.get(); }
    // Destroys the open dialog, then shows the new one.
    editor_dialog_t* open_dialog(std::unique_ptr<editor_dialog_t> dialog);
    void close_dialog();
    // An item's property dialogs: its defaults dialog made anew, or its
    // properties dialog, brought to the front when it is the open one.
    template <typename properties_t, typename defaults_t>
    void open_item_dialog(bool defaults)
    {
        if (defaults) {
            close_dialog();
            open_dialog(std::make_unique<defaults_t>());
            return;
        }
        if (dialog_ && dialog_->resource_id() == properties_t::resource) {
            dialog_->bring_to_front();
            return;
        }
        // The old dialog goes before the new one is made.
        close_dialog();
        open_dialog(std::make_unique<properties_t>());
    }

    // An item's one property dialog: refreshed when it is the open one,
    // else made anew.
    template <typename dialog_t>
    void open_or_refresh_dialog()
    {
        if (dialog_ && dialog_->resource_id() == dialog_t::resource) {
            dialog_->refresh();
            return;
        }
        // The old dialog goes before the new one is made.
        close_dialog();
        open_dialog(std::make_unique<dialog_t>());
    }

    // Items whose geometry an edit changed, once each, in the order of
    // their first change: the map build rebuilds them.
    void add_changed_item(kdop_item_u* item);
    std::vector<link_ptr_t<kdop_item_u>> changed_items;

    // The map build: every item of the controller's item array gets a
    // segment built outside the pool to completion, whose data file is
    // then written under "/map/<map name>/" (items without pieces write
    // none). Each step logs its progress.
    void build_map(core_ctrl_u& controller, const char* map_name);

private:
    std::unique_ptr<editor_dialog_t> dialog_;
};

}  // namespace zarel
