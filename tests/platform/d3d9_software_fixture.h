// A software Direct3D 9 on a small offscreen window: the default script
// before and after each test, the root object and one device, both of which
// must go with their last reference at the end.
#pragma once

#include <gtest/gtest.h>

#include "platform/d3d9_software.h"
#include "platform/native_window.h"
#include "support/temp_folder.h"

namespace zarel::test {

class d3d9_software_fixture : public testing::Test {
protected:
    void SetUp() override
    {
        d3d9::software_reset_script();
        ASSERT_TRUE(platform_video_start());
        window_ = platform_window_create("d3d9", 0, 0, 32, 16, false, true, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override
    {
        if (device_)
            EXPECT_EQ(device_->release(), 0u) << "the device holds what it was given, nothing more";
        if (direct3d_)
            EXPECT_EQ(direct3d_->release(), 0u);
        platform_window_destroy(window_);
        platform_video_stop();
        d3d9::software_reset_script();
    }

    d3d9::direct3d_ex_t* open()
    {
        void* made = nullptr;
        EXPECT_EQ(d3d9::platform_d3d9_create_ex(d3d9::sdk_version, &made), d3d9::result_ok);
        direct3d_ = static_cast<d3d9::direct3d_ex_t*>(made);
        return direct3d_;
    }
    // A window of the window's size with a D24X8 depth buffer.
    d3d9::present_parameters_t windowed() const
    {
        d3d9::present_parameters_t p;
        p.back_buffer_format = d3d9::format_a8r8g8b8;
        p.device_window = window_;
        p.windowed = true;
        p.enable_auto_depth_stencil = true;
        p.auto_depth_stencil_format = d3d9::format_d24x8;
        return p;
    }
    d3d9::device_t* make_device(d3d9::present_parameters_t p)
    {
        if (!direct3d_)
            open();
        EXPECT_EQ(direct3d_->create_device(0, d3d9::device_hal, window_, d3d9::behaviour_hardware_vertex_processing,
                                           &p, &device_),
                  d3d9::result_ok);
        return device_;
    }
    const d3d9::software_device_state_t& state() const { return *d3d9::software_device_state(device_); }

    scoped_env_t video_{"SDL_VIDEODRIVER", "offscreen"};
    native_window_t* window_ = nullptr;
    d3d9::direct3d_ex_t* direct3d_ = nullptr;
    d3d9::device_t* device_ = nullptr;
};

}  // namespace zarel::test
