// The editor's dialog templates as the game ships them (data/base/def/
// editor/dialog/), read from the source tree and registered.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "platform/dialog_template.h"
#include "support/temp_folder.h"

namespace zarel::test {

inline std::string shipped_dialog_template_path(int id)
{
    return std::string(TROVIK_SOURCE_DIR) + "/data/base/def/editor/dialog/" + std::to_string(id) + ".dlg";
}

// Each listed template read and registered; a failure to read is a test
// failure.
inline void register_shipped_dialog_templates(std::initializer_list<int> ids)
{
    for (int id : ids) {
        dialog_template_t dialog;
        std::string error;
        EXPECT_TRUE(read_dialog_template(read_text_file(shipped_dialog_template_path(id)), dialog, error))
            << id << ": " << error;
        EXPECT_EQ(dialog.id, id);
        register_editor_dialog_template(dialog);
    }
}

}  // namespace zarel::test
