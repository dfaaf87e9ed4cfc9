// The jobs window as it stands until its tabs and other pages come: a frame
// around the job offers page, which it loads as the window "jobs_page" of
// class "missions" when attached, opens and closes together with itself,
// and leaves to the main page on back or Escape.
#pragma once

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class jobs_menu_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(jobs_menu_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t back_button = 210;
    static constexpr const char* offers_script = "/ui/jobs/missions.kul";

    void attached() override;
    void detached() override;
    void shown() override;
    void hidden() override;
    void open() override;
    void close() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    // Back and Escape: the window closes and the main page opens.
    void back_to_main_page();
    base_menu_hdl_u* page_handler() const;

    owner_ptr_t<ui::window_u> offers_page;
    bool return_to_main = false;
};

}  // namespace zarel
