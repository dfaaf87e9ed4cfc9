/*
 * The frame window of the jobs menu: it owns the page windows, loaded in attached, and shows one
 * of them at a time. Clicks reach on_event, go on to open_page or show_offers_page and end in
 * show_page, which hides the other pages and links the new one as current_page; a page that failed
 * to load is replaced by the offers page. Open and close run the page's animation along with the
 * frame's. Leaving sets return_to_main and closes, and hidden later acts on that flag by opening
 * the main page.
 */
#include "game/screens/jobs_menu_hdl.h"

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/menu_ctrl.h"
#include "game/screens/career_access.h"
#include "game/screens/missions_hdl.h"
#include "input/input_events.h"
#include "ui/button_common.h"
#include "ui/ui_event.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(jobs_menu_hdl_u, "jobs_menu_hdl")

namespace {

constexpr const char* back_to_main_text = "@@ui_back_to_main@@|A0A0A0";
constexpr const char* assignments_text = "@@ui_assignments_button@@|A0A0A0";

// The offers page has no tab of its own, hence 0; the assignments button leads back to it.
uint32_t tab_of_page(uint32_t page)
{
    switch (page) {
    case jobs_menu_hdl_u::travel_page:
        return jobs_menu_hdl_u::travel_tab;
    case jobs_menu_hdl_u::statistics_page:
        return jobs_menu_hdl_u::statistics_tab;
    case jobs_menu_hdl_u::rank_page:
        return jobs_menu_hdl_u::rank_tab;
    default:
        return 0;
    }
}

// An id that is no tab gives the offers page, so open_page can catch it with one test.
uint32_t page_of_tab(uint32_t tab)
{
    switch (tab) {
    case jobs_menu_hdl_u::travel_tab:
        return jobs_menu_hdl_u::travel_page;
    case jobs_menu_hdl_u::statistics_tab:
        return jobs_menu_hdl_u::statistics_page;
    case jobs_menu_hdl_u::rank_tab:
        return jobs_menu_hdl_u::rank_page;
    default:
        return jobs_menu_hdl_u::offers_page;
    }
}

// Where the open animation starts the view, without moving it: the same
// rectangle base_menu_hdl_u::start_animation computes.
ui::ui_rect_t animation_start(const ui::ui_rect_t& at, int32_t type)
{
    const ui::ui_globals_t& screen = ui::ui_globals();
    const float width = float(screen.reference_width);
    const float height = float(screen.reference_height);
    // Heights run upward from the bottom edge: on a 1080 high reference, a panel 600 tall starts
    // with its bottom at -600 from below, and with bottom 1080 and top 1680 from above.
    const float tall = at.top - at.bottom;
    switch (type) {
    case base_menu_hdl_u::anim_from_below:
        return {at.left, at.right, 0.0f, -tall};
    case base_menu_hdl_u::anim_from_above:
        return {at.left, at.right, height + tall, height};
    case base_menu_hdl_u::anim_zoom:
        return {width / 2, width / 2, height / 2, height / 2};
    default:
        return at;
    }
}

}  // namespace

void jobs_menu_hdl_u::attached()
{
    // A script that fails to load is logged by the loader and leaves its
    // entry empty: that page and its tab are left out.
    for (uint32_t i = 0; i < page_count; ++i) {
        owner_ptr_ret_t<ui::window_u> page =
            load_ui_script("jobs_page", page_scripts[i].window_class, 0, page_scripts[i].path);
        pages[i].adopt(page);
    }
    // The panel's place is noted here, before an opening slide has moved it, as the home of the
    // animation. Without a panel the frame keeps its animation settings as they are.
    if (ui::view_u* panel = find_view(panel_view)) {
        anim_view_id = int32_t(panel_view);
        anim_type = anim_from_above;
        home_rect = panel->coords();
    }
}

void jobs_menu_hdl_u::detached()
{
    // The link to the shown page goes first, then the pages it could point to.
    current_page.reset();
    for (owner_ptr_t<ui::window_u>& page : pages)
        page.reset();
}

bool jobs_menu_hdl_u::page_usable(uint32_t index) const { return page_handler(index) != nullptr; }

// Null for an index out of range, a page that did not load or is no longer live, and a handler of
// another class, so callers need one check.
base_menu_hdl_u* jobs_menu_hdl_u::page_handler(uint32_t index) const
{
    ui::window_u* page = index < page_count ? pages[index].get() : nullptr;
    return page && page->is_live() ? dynamic_cast<base_menu_hdl_u*>(page->handler()) : nullptr;
}

base_menu_hdl_u* jobs_menu_hdl_u::current_handler() const
{
    ui::window_u* page = current_page.get();
    return page && page->is_live() ? dynamic_cast<base_menu_hdl_u*>(page->handler()) : nullptr;
}

void jobs_menu_hdl_u::set_view_visible(uint32_t id, bool on)
{
    if (ui::view_u* view = find_view(id))
        view->set_visible(on);
}

void jobs_menu_hdl_u::set_assignments_text(bool assignments)
{
    if (auto* button = dynamic_cast<ui::button_common_u*>(find_view(assignments_view)))
        button->set_value(assignments ? assignments_text : back_to_main_text, "");
    // Remembered even when the button is missing, because on_event decides by this flag whether a
    // click on it means the offers page or the main menu.
    assignments_button = assignments;
}

// The open page's tab is disabled so that it cannot be chosen again; tabs of unusable pages stay
// disabled whichever page is open.
void jobs_menu_hdl_u::set_tabs(uint32_t disabled_tab)
{
    for (uint32_t page : {rank_page, travel_page, statistics_page}) {
        const uint32_t tab = tab_of_page(page);
        if (ui::view_u* view = find_view(tab))
            view->set_enabled(tab != disabled_tab && page_usable(page));
    }
}

void jobs_menu_hdl_u::prepare_offers_page(ui::window_u& page)
{
    // Cancel and restart act on a running job and back returns to the pause
    // menu: in the main menu's jobs window there is neither.
    const game_proc_t* game = game_process();
    const bool running = game && game->job_manager && game->job_manager->active_job;
    const bool paused_drive = ui::ui_find_window("menu", "pause", false) != nullptr;
    for (const auto& [id, on] : {std::pair{missions_hdl_u::cancel_button, running},
                                 std::pair{missions_hdl_u::restart_button, running},
                                 std::pair{missions_hdl_u::back_button, paused_drive}})
        if (ui::view_u* view = page.find_view_by_id(id, false))
            view->set_visible(on);
}

void jobs_menu_hdl_u::show_page(uint32_t index)
{
    if (!page_usable(index))
        index = offers_page;
    // If even the offers page is missing, no page is current, and current_handler gives null to
    // open and close.
    if (!page_usable(index)) {
        current_page.reset();
        return;
    }
    ui::window_u* page = pages[index].get();
    // Done at every showing, since a job may have started or ended since the last one.
    if (index == offers_page)
        prepare_offers_page(*page);
    // The pages share their window name but not their class, by which the
    // window manager hides a window's kin: the frame hides the page before.
    for (const owner_ptr_t<ui::window_u>& other : pages)
        if (other.get() != page && other && ui::window_shown(other.get()))
            ui::hide_window(other.get());
    // Linked before the window is shown, so code run by show_window already finds the new page as
    // the current one.
    current_page.assign(page);
    ui::show_window(page, 0);
}

void jobs_menu_hdl_u::show_offers_page()
{
    set_assignments_text(false);
    for (uint32_t tab : {travel_tab, statistics_tab, rank_tab})
        if (ui::view_u* view = find_view(tab))
            view->set_enabled(page_usable(page_of_tab(tab)));
    show_page(offers_page);
}

void jobs_menu_hdl_u::open_page(uint32_t tab_id)
{
    const uint32_t page = page_of_tab(tab_id);
    // Going through show_offers_page rather than show_page alone keeps the tabs and the
    // assignments button in step with the page.
    if (page == offers_page || !page_usable(page)) {
        show_offers_page();
        return;
    }
    set_tabs(tab_id);
    show_page(page);
    set_assignments_text(true);
}

void jobs_menu_hdl_u::set_normal_layout()
{
    set_view_visible(normal_views, true);
    set_view_visible(assignments_view, true);
    set_view_visible(unlock_views, false);
    show_offers_page();
}

void jobs_menu_hdl_u::set_unlock_layout(bool unlocking)
{
    set_view_visible(normal_views, !unlocking);
    set_view_visible(assignments_view, !unlocking);
    set_view_visible(unlock_views, unlocking);
}

void jobs_menu_hdl_u::shown()
{
    // Cleared so that a wish left from an earlier visit cannot send this one to the main menu.
    return_to_main = false;
    base_menu_hdl_u::shown();
    job_manager_u* jobs = career_job_manager();
    // A new level comes first, then a location to unlock, then the usual offers: with both
    // waiting, the rank page shows. A case whose page is unusable falls through to the next.
    if (jobs && jobs->level_up && page_usable(rank_page)) {
        set_tabs(rank_tab);
        show_page(rank_page);
        set_assignments_text(true);
        set_view_visible(normal_views, true);
        set_view_visible(assignments_view, true);
        set_view_visible(unlock_views, false);
        return;
    }
    if (jobs && page_usable(travel_page) && jobs->find_unlockable_location(career_job_world())) {
        set_unlock_layout(true);
        set_tabs(travel_tab);
        show_page(travel_page);
        set_assignments_text(true);
        return;
    }
    set_normal_layout();
}

void jobs_menu_hdl_u::hidden()
{
    base_menu_hdl_u::hidden();
    // A frame hidden at once (a drive starting) takes its page with it.
    for (owner_ptr_t<ui::window_u>& page : pages)
        if (ui::window_u* window = page.get(); window && ui::window_shown(window))
            ui::hide_window(window);
    if (!return_to_main)
        return;
    // Cleared before the main page opens, so that hiding the frame again does not open it a second
    // time.
    return_to_main = false;
    if (auto* menu = dynamic_cast<menu_ctrl_u*>(core_ctrl_u::current())) {
        menu->open_main_page();
        return;
    }
    // Without the menu's controller (a screen test) the main page opens as
    // the controller would open it.
    if (ui::window_u* main = ui::ui_find_window("menu", "main", false))
        if (auto* page = dynamic_cast<base_menu_hdl_u*>(main->handler()))
            page->open();
}

void jobs_menu_hdl_u::open()
{
    base_menu_hdl_u::open();
    if (base_menu_hdl_u* handler = current_handler())
        handler->open();
    // Every page starts from its home place: one hidden mid-slide would
    // otherwise show where its slide stopped.
    for (uint32_t i = 0; i < page_count; ++i) {
        base_menu_hdl_u* handler = page_handler(i);
        if (!handler || handler->anim_view_id == -1)
            continue;
        ui::view_u* view = pages[i]->find_view_by_id(uint32_t(handler->anim_view_id), false);
        if (!view || !view->is_live())
            continue;
        const ui::ui_rect_t at = view->coords();
        // Moves by the difference to home: a view at left 1200 with its home at 200 goes by -1000,
        // and one already at home by 0.
        view->move_by(handler->home_rect.left - at.left, handler->home_rect.bottom - at.bottom, 3);
    }
    // The page slides in from where the frame does, so both move as one.
    if (base_menu_hdl_u* handler = current_handler(); handler && anim_view_id != -1)
        handler->away_rect = away_rect;
    // The frame takes the keys from its page, which took them as it opened:
    // Escape leaves the whole window.
    ui::window_manager_t* manager = ui::get_window_manager();
    // The focus stays where it is when the frame is not shown or focus_kept_on_top holds.
    if (ui::window_u* window = window_link.get();
        manager && window && ui::window_shown(window) && !focus_kept_on_top(*manager))
        manager->set_focus(window);
}

void jobs_menu_hdl_u::close()
{
    // The page closes before the frame and gets the frame's own animation start as its goal,
    // worked out from the panel's place before the frame's close begins.
    if (base_menu_hdl_u* handler = current_handler(); handler && ui::window_shown(current_page.get())) {
        if (anim_view_id != -1)
            if (const ui::view_u* panel = find_view(uint32_t(anim_view_id)))
                handler->away_rect = animation_start(panel->coords(), anim_type);
        handler->close();
    }
    base_menu_hdl_u::close();
}

bool jobs_menu_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (code == ui::UI_MSG_KEY_DOWN && parameter) {
        const auto& key = *static_cast<const ui::ui_key_message_t*>(parameter);
        if (key.key != ui::UI_KEY_ESCAPE)
            return false;
        // While the delay runs Escape is still taken, just without effect, so a repeating key does
        // not press the back button again and again.
        if (key_delay <= 0.0f) {
            if (auto* back = dynamic_cast<ui::button_u*>(find_view(back_button)))
                back->activate();
            key_delay = key_repeat_delay;
        }
        return true;
    }
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    switch (sender->id) {
    case travel_tab:
    case statistics_tab:
    case rank_tab:
        open_page(sender->id);
        return true;
    case back_button:
        // One click plays the press, whose end clicks the button again and
        // so leaves the window.
        if (parameter && *static_cast<const bool*>(parameter)) {
            start_press(back_button);
        } else {
            // Set before close, because hidden reads it and could run within that call.
            return_to_main = true;
            close();
        }
        return true;
    case assignments_view:
        if (assignments_button) {
            show_offers_page();
        } else {
            return_to_main = true;
            close();
        }
        return true;
    default:
        return false;
    }
}

// Hands Escape to the frame, which answers with its back button. False for other events, or when
// the frame is not found or has no handler, so the caller can go on with the event itself.
bool pass_escape_to_jobs_window(int32_t code, const void* parameter)
{
    if (code != ui::UI_MSG_KEY_DOWN || !parameter ||
        static_cast<const ui::ui_key_message_t*>(parameter)->key != ui::UI_KEY_ESCAPE)
        return false;
    ui::window_u* frame = ui::ui_find_window("menu", "jobs", true);
    ui::handler_u* handler = frame ? frame->handler() : nullptr;
    return handler && handler->on_event(frame, code, parameter);
}

}  // namespace zarel
