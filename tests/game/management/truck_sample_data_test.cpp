// The sample truck's data as the build stages it in data/base (two levels
// above the program): both sound sets have every sound the player's actor
// plays, each of their samples is staged, and the engine bands leave no
// silent gap from idle to the top of the rev range; the truck-light mask,
// the beam masks and the driver are there.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "support/temp_folder.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// Goes up from the folder holding the program, so a program at out/bin/app gives
// out/bin/../../data/base; the ".." parts stay in the string unresolved.
std::string staged_truck_data() { return (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string(); }

class truck_sample_data : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        // The file system gets only a raw pointer to this device, so root_ must keep it alive
        // until TearDown detaches it.
        root_ = std::make_unique<native_device_t>(fs_io_system(), staged_truck_data());
        fs_set_root_device(root_.get());
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        register_gamesup_unit_types(1);
    }
    void TearDown() override
    {
        // As a member, sets_ would otherwise be destroyed after TearDown, when the unit system is
        // already gone. Its units are released and the deferred destruction run while system_
        // still exists.
        sets_.clear();
        run_deferred_unit_destruction();
        delete system_;
        // Detached before the reset, so the file system never holds a pointer to a destroyed
        // device; the shutdown comes last because the device was built on fs_io_system().
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }

    std::unique_ptr<native_device_t> root_;
    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    owner_array_t<sound_group_data_u> sets_;
};

// A null unit counts as not staged, so a missing sound fails the check instead of being
// dereferenced.
bool staged(const sound_data_u* unit) { return unit && fs_file_exists(unit->name.c_str()); }

bool all_staged(const owner_array_t<sound_data_u>& units)
{
    for (uint32_t i = 0; i < units.count(); ++i)
        if (!staged(units.at(i)))
            return false;
    // An empty list fails too, since the loop alone would pass it.
    return units.count() > 0;
}

TEST_F(truck_sample_data, both_sets_are_complete_and_staged)
{
    // Set up before the load so that its messages are recorded as well.
    test::recording_handler_t log;
    ASSERT_TRUE(load_filtered_unit_array("/def/vehicle/sound/truck.kul", sets_));
    ASSERT_EQ(sets_.count(), 2u);
    for (uint32_t i = 0; i < sets_.count(); ++i) {
        sound_group_data_u& set = *sets_.at(i);
        EXPECT_EQ(missing_player_sounds(set), "") << i;
        for (const sound_data_u* unit : set.single_sounds())
            EXPECT_TRUE(staged(unit)) << i << " " << (unit ? unit->name.c_str() : "(none)");
        EXPECT_TRUE(all_staged(set.air_brake)) << i;
        EXPECT_TRUE(all_staged(set.crash_soft)) << i;
        EXPECT_TRUE(all_staged(set.crash_metal)) << i;
        EXPECT_TRUE(all_staged(set.crash_scratch)) << i;
        set_up_engine_bands(set);
        // Samples 0, 25, 50 up to and including 2600, 105 in all; these steps are exact in float,
        // so the last is not lost to rounding.
        for (float rpm = 0.0f; rpm <= 2600.0f; rpm += 25.0f) {
            const float heard = set.idle->band_volume(rpm) + set.low_freq->band_volume(rpm) +
                                set.mid_freq->band_volume(rpm) + set.high_freq->band_volume(rpm);
            // The volumes are summed, so one audible band is enough at each speed.
            EXPECT_GT(heard, 0.0f) << i << " at " << rpm << " rpm";
        }
    }
    // Every recorded message fails the test, whatever its level.
    for (const auto& message : log.messages)
        ADD_FAILURE() << message.first;
}

TEST_F(truck_sample_data, light_masks_and_driver_are_staged)
{
    // Looked up through the root device, so the leading slash means data/base.
    for (const char* path : {"/material/custom/trucklight_mask.tobj", "/texture/vehicle/beam_low.tobj",
                             "/texture/vehicle/beam_high.tobj", "/texture/vehicle/beam_low.png",
                             "/texture/vehicle/beam_high.png", "/vehicle/driver/man/driver.zmd",
                             "/vehicle/driver/man/driver.zmg", "/vehicle/driver/man/driving.zma"})
        EXPECT_TRUE(fs_file_exists(path)) << path;
}

}  // namespace
}  // namespace zarel
