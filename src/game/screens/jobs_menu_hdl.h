// The career screen of the main menu: a frame with a row of tabs around four
// pages (job offers, travel, statistics, rank), each a window of its own
// named "jobs_page", so that showing one hides the one before. Each show
// picks the page the player must see first: the rank page after a level-up,
// the travel page while a location waits to be unlocked, else the offers.
#pragma once

#include <array>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class jobs_menu_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(jobs_menu_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t panel_view = 10;
    static constexpr uint32_t normal_views = 20;
    static constexpr uint32_t unlock_views = 30;
    static constexpr uint32_t back_button = 50;
    // "Back to main" on the offers page, "Assignments" on the others.
    static constexpr uint32_t assignments_view = 100;
    static constexpr uint32_t travel_tab = 200;
    static constexpr uint32_t statistics_tab = 300;
    static constexpr uint32_t rank_tab = 400;

    static constexpr uint32_t offers_page = 0;
    static constexpr uint32_t travel_page = 1;
    static constexpr uint32_t statistics_page = 2;
    static constexpr uint32_t rank_page = 3;
    static constexpr uint32_t page_count = 4;

    struct page_script_t {
        const char* path;
        const char* window_class;
    };
    static constexpr page_script_t page_scripts[page_count] = {
        {"/ui/jobs/missions.kul", "missions"},
        {"/ui/jobs/travel.kul", "travel"},
        {"/ui/jobs/statistics.kul", "statistics"},
        {"/ui/jobs/rank.kul", "rank"},
    };

    void attached() override;
    void detached() override;
    void shown() override;
    void hidden() override;
    void open() override;
    void close() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    void show_offers_page();
    // The page of the tab (any other id: the offers), with that tab the
    // only one disabled.
    void open_page(uint32_t tab_id);
    void set_tabs(uint32_t disabled_tab);
    void set_normal_layout();
    // While a location waits to be unlocked the player may only pick one or
    // use the tabs: the views that lead away are hidden.
    void set_unlock_layout(bool unlocking);

    // A page whose script did not load, or whose window lost its handler,
    // counts as missing: it is never shown and its tab stays disabled.
    bool page_usable(uint32_t index) const;
    base_menu_hdl_u* page_handler(uint32_t index) const;
    base_menu_hdl_u* current_handler() const;

    std::array<owner_ptr_t<ui::window_u>, page_count> pages;
    link_ptr_t<ui::window_u> current_page;
    bool return_to_main = false;
    bool assignments_button = false;

private:
    // Makes the page current and shows it; a missing page falls back to the
    // offers page, and with that missing too no page is shown.
    void show_page(uint32_t index);
    void set_assignments_text(bool assignments);
    void set_view_visible(uint32_t id, bool on);
    void prepare_offers_page(ui::window_u& page);
};

// Escape pressed on a page goes to the shown jobs window, which leaves as a
// whole: a page that slid in holds the keys once its slide ends. False for
// any other key, or without the window.
bool pass_escape_to_jobs_window(int32_t code, const void* parameter);

}  // namespace zarel
