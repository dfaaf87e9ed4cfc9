// The two test templates of the editor's dialogs, as make_dialog_templates
// writes them, read into a temporary folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dialog_template.h"
#include "support/temp_folder.h"

namespace zarel::test {

struct dialog_templates_t {
    temp_folder_t folder;
    // The bytes the tool wrote, and what they read as.
    std::string modal_text, modeless_text;
    dialog_template_t modal, modeless;

    dialog_templates_t()
    {
        const std::string command = std::string(MAKE_DIALOG_TEMPLATES_EXE) + " " + folder.path();
        EXPECT_EQ(std::system(command.c_str()), 0);
        modal_text = read_text_file(folder / "test_modal.dlg");
        modeless_text = read_text_file(folder / "test_modeless.dlg");
        std::string error;
        EXPECT_TRUE(read_dialog_template(modal_text, modal, error)) << error;
        EXPECT_TRUE(read_dialog_template(modeless_text, modeless, error)) << error;
    }
};

}  // namespace zarel::test
