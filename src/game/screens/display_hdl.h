// The display page of the options window: the display mode (resolution,
// refresh rate, full screen, multisampling), prepared on the page and
// switched by the apply button under the mode test, and the quality
// settings (gamma, anisotropy, texture detail, reflections, detail
// vegetation), which take effect as soon as they are chosen.
#pragma once

#include <cstdint>
#include <string>

#include "game/screens/options_base_hdl.h"

namespace zarel {

class display_hdl_u : public options_base_hdl_u {
    ZL_UNIT_CLASS(display_hdl_u, options_base_hdl_u)

    static constexpr uint32_t resolution_list = 100;
    static constexpr uint32_t refresh_list = 110;
    static constexpr uint32_t fullscreen_toggle = 120;
    static constexpr uint32_t gamma_slider = 140;
    static constexpr uint32_t reflection_list = 150;
    static constexpr uint32_t texture_detail_list = 160;
    static constexpr uint32_t anisotropy_slider = 170;
    static constexpr uint32_t msaa_list = 180;
    static constexpr uint32_t vegetation_list = 190;
    static constexpr uint32_t apply_button = 1000;
    static constexpr uint32_t defaults_button = 1100;
    // Mode texts longer than this are cut, as the settings hold them.
    static constexpr size_t mode_text_limit = 31;

    void attached() override;
    void detached() override;
    void shown() override;
    void hidden() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    void fill_mode_lists();
    // Without revert posts the pending mode and opens the mode test, when
    // anything changed; with revert posts the applied mode again and
    // rebuilds the mode controls.
    void apply_mode(bool revert);
    // The mode test's answer: keep stores the tested mode, else it is
    // switched back.
    void finish_mode_test(bool keep);
    void fill_reflection_list();
    void fill_vegetation_list();
    void fill_texture_detail_list();
    void set_texture_detail(int32_t level);
    void fill_msaa_list();
    void init_anisotropy_slider();
    void set_anisotropy(int32_t position);
    void init_gamma_slider();
    void set_gamma(int32_t position);
    void update_gamma_enabled();
    void sync_fullscreen_button();
    void restore_defaults();

    std::string applied_mode;
    std::string pending_mode;
    bool applied_fullscreen = false;
    bool pending_fullscreen = false;
    int32_t applied_msaa = 0;
    int32_t pending_msaa = 0;
    owner_ptr_t<ui::window_u> test_window;
    bool settings_changed = false;
};

}  // namespace zarel
