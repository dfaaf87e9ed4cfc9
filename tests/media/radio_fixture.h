// What the radio's suites share: a file system rooted in a temporary folder
// (with "/home/music"), a unit system of the test's own, the sound and radio
// settings, the ds8 device on whatever output the suite installed, selected,
// and a radio.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "media/live_stream_def.h"
#include "media/radio.h"
#include "sound/ds8_device.h"
#include "sound/ds8_module.h"
#include "sound/sound_system.h"
#include "support/temp_folder.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

class radio_fixture : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder_ / "home/music");
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        register_unit_type(bank_, &live_stream_def_u::descriptor);
        sound_register_cvars(1);
        ds8_register_cvars(1);
        radio_register_cvars(1);
        sound_set_active_group(-1);
        device_ = std::make_unique<ds8_device_t>();
        device_->detected = true;
        ASSERT_TRUE(sound_select_device(device_.get()));
        owner_ptr_ret_t<radio_u> made = create_default_unit<radio_u>();
        radio_.adopt(made);
    }
    void TearDown() override
    {
        radio_.reset();
        sound_select_device(nullptr);
        run_deferred_unit_destruction();
        device_.reset();
        radio_register_cvars(2);
        ds8_register_cvars(2);
        sound_register_cvars(2);
        delete system_;
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }

    temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    std::unique_ptr<ds8_device_t> device_;
    owner_ptr_t<radio_u> radio_;
    recording_handler_t log_;
};

}  // namespace zarel::test
