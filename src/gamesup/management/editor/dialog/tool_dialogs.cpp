#include "gamesup/management/editor/dialog/tool_dialogs.h"

#include <memory>

namespace zarel {

int run_tool_dialog(void* argument, int kind)
{
    std::unique_ptr<editor_dialog_t> dialog;
    switch (kind) {
    case 1: dialog = std::make_unique<find_dialog_t>(); break;
    case 2: dialog = std::make_unique<select_stamp_dialog_t>(static_cast<stamp_choice_t*>(argument)); break;
    case 4: dialog = std::make_unique<replace_dialog_t>(); break;
    default: return -1;
    }
    return dialog->run_modal();
}

}  // namespace zarel
