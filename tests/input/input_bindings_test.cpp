#include "input/input_bindings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/temp_folder.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {
namespace {

class input_bindings_test : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
    }
    void TearDown() override
    {
        delete game_bindings_document;
        game_bindings_document = nullptr;
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    test::recording_handler_t log_;
};

TEST_F(input_bindings_test, profile_bindings_fall_back_to_the_home_file)
{
    folder_.put("home/controls.def", "def commands { def grave { command:\"toggle\" privileged:1 } }\r\n");
    folder_.put("profiles/p/controls.def", "def broken {");
    ASSERT_TRUE(input_load_bindings("/profiles/p/controls.def"));
    EXPECT_TRUE(log_.has("[inp] Can not read game bindings '/profiles/p/controls.def'. Will fall back to the "
                         "default location '/home/controls.def'.",
                         LOG_WARNING));
    const def_object_t* grave = game_bindings_document->find_object("Commands.Grave");
    ASSERT_NE(grave, nullptr);
    EXPECT_TRUE(grave->get_privileged());
}

// The old bindings stay when the new ones cannot be written, and the caller
// hears of it.
TEST_F(input_bindings_test, a_failed_save_is_reported)
{
    const std::string old_text = "def commands {\r\n}\r\n";
    folder_.put("home/controls.def", old_text);
    ASSERT_TRUE(input_load_bindings(nullptr));
    game_bindings_document->find_object("commands")->set_value("k", "v");
    // A folder where the temporary file would go makes the write fail.
    std::filesystem::create_directories(folder_ / "home/controls.def.tmp");
    EXPECT_FALSE(input_save_bindings(nullptr));
    EXPECT_TRUE(log_.has("[inp] Cannot save '/home/controls.def'", LOG_ERROR));
    EXPECT_EQ(test::read_text_file(folder_ / "home/controls.def"), old_text);
    EXPECT_EQ(game_bindings_document, nullptr);

    std::filesystem::remove(folder_ / "home/controls.def.tmp");
    ASSERT_TRUE(input_load_bindings(nullptr));
    game_bindings_document->find_object("commands")->set_value("k", "v");
    EXPECT_TRUE(input_save_bindings(nullptr));
    EXPECT_EQ(test::read_text_file(folder_ / "home/controls.def"), "def commands {\r\n\tk:\"v\"\r\n}\r\n");
}

}  // namespace
}  // namespace zarel
