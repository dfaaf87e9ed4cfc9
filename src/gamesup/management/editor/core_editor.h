// The editor object of the editor's controller, which the map controller's
// get_editor answers (null outside the editor). Items reach their property
// dialogs through it.
//
// Stand-in: only the one open dialog is kept; selection, undo, the clipboard
// and the editor's cameras come with the editor.
#pragma once

#include <cstdint>
#include <memory>

#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class core_editor_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(core_editor_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Null while no dialog is open.
    editor_dialog_t* dialog() const { return dialog_.get(); }
    // Destroys the open dialog, then shows the new one.
    editor_dialog_t* open_dialog(std::unique_ptr<editor_dialog_t> dialog);
    void close_dialog();

private:
    std::unique_ptr<editor_dialog_t> dialog_;
};

}  // namespace zarel
