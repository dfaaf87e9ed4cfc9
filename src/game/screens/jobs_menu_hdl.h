// The offers' page: the career's offers of the current location, one a radio
// button, the first chosen as the page is shown; accepting one starts its
// drive (the career posts "game"), back and Escape return to the main page.
#pragma once

#include <string>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class job_data_u;

class jobs_menu_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(jobs_menu_hdl_u, base_menu_hdl_u)

    // The offers' buttons are ids first_offer_button on, one an offer.
    static constexpr uint32_t first_offer_button = 101;
    static constexpr uint32_t offer_buttons = 5;
    static constexpr uint32_t accept_button = 200;
    static constexpr uint32_t back_button = 210;
    // Shown when there is no offer.
    static constexpr uint32_t empty_text = 120;

    // The line an offer's button shows.
    static std::string offer_caption(const job_data_u& offer);

    // The list as the offers are now.
    void shown() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    // The offer whose button is checked; -1 for none.
    int32_t chosen_offer() const;
    // Takes the chosen offer; false when there is none or no career.
    bool accept();
    // Back and Escape: the page hidden, the main page opened.
    void back_to_main_page();

    uint32_t listed = 0;
};

}  // namespace zarel
