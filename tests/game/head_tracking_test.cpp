// The game's profile variable "g_trackir" and the start of the input
// device's head tracker with the developer id of the settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_variables.h"
#include "game/head_tracking.h"
#include "platform/registry.h"
#include "support/fake_input_device.h"
#include "support/input_test_support.h"

namespace zarel {
namespace {

class tracking_device_t : public test::fake_input_device_t {
public:
    bool start_head_tracker(uint32_t developer_id) override
    {
        started.push_back(developer_id);
        return true;
    }
    std::vector<uint32_t> started;
};

class head_tracking_test : public test::input_fixture {
protected:
    void SetUp() override
    {
        test::input_fixture::SetUp();
        register_core_game_cvars(1);
        set_registry_file(registry.c_str());
    }
    void TearDown() override
    {
        input_release_device();
        set_registry_file(nullptr);
        register_core_game_cvars(2);
        test::input_fixture::TearDown();
    }

    test::temp_folder_t folder;
    std::string registry = folder / "registry.txt";
    tracking_device_t device;
};

TEST_F(head_tracking_test, g_trackir_starts_the_tracker_with_the_developer_id_of_the_settings)
{
    EXPECT_FALSE(start_head_tracking_if_wanted());  // no device yet
    add_device(&device);
    input_select_device();
    ASSERT_EQ(input_current_device(), &device);

    // On by default; 0 keeps the tracker off.
    set_cvar("g_trackir", "0");
    EXPECT_FALSE(start_head_tracking_if_wanted());
    EXPECT_TRUE(device.started.empty());
    set_cvar("g_trackir", "1");
    test::write_text_file(registry, std::string(head_tracker_developer_id_value_path) + "=dword:4242\n");
    EXPECT_TRUE(start_head_tracking_if_wanted());
    EXPECT_EQ(device.started, std::vector<uint32_t>{4242});
}

}  // namespace
}  // namespace zarel
