// Filling the job offers page for 30 offers: the page's handler builds both
// lists (each row's columns from the offer's cargo and depots: the units
// looked up by name, the places localised and trimmed, the start time, the
// cargo name's scale) and fills the detail and the condition icons of the
// first offer, as the page does when it is shown.
//
// The reference fills two plain lists with the same row texts, made from
// the same units by the plainest means (the same look-ups, snprintf and
// string joins), and the detail list with the same rows.
//
// The sides alternate round by round; each reports microseconds a fill and
// the page's ratio to the reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "game_screen_world.h"
#include "game/game_commands.h"
#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/job_manager.h"
#include "game/screens/missions_hdl.h"
#include "game/world/career_types.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "input/input_manager.h"
#include "system/frame_clock.h"
#include "system/process.h"
#include "ui/button_common.h"
#include "ui/list.h"
#include "ui/localizer.h"
#include "ui/ui_type_registration.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr uint32_t offer_count = 30;
// Fewer depots than offers, so units are looked up repeatedly: each depot is the start of five
// offers and the end of five others.
constexpr uint32_t depot_count = 6;

// Holds one set of named units and one job list, read by both windows, so the two fills differ in
// how they make the rows and not in their data.
struct page_world_t : bench::game_screen_world_t {
    page_world_t() : game_screen_world_t(types())
    {
        make_units();
        page_window = make_window(true);
        plain_window = make_window(false);
    }
    // Static because its result is an argument of the base constructor, which runs before any
    // member of this object exists.
    static std::vector<const unit_descriptor_t*> types()
    {
        std::vector<const unit_descriptor_t*> all(career_unit_types().begin(), career_unit_types().end());
        all.push_back(&missions_hdl_u::descriptor);
        all.push_back(&job_manager_u::descriptor);
        return all;
    }

    // Makes a unit that find_unit_by_name can later find under the given name. The units vector
    // takes ownership, and the returned pointer stays good when the vector grows, since only the
    // owners move.
    template <typename T>
    T* named(const std::string& name)
    {
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        T* unit = made.get();
        register_unit_name(false, name.c_str(), unit->name_node);
        units.emplace_back();
        units.back().move_assign(std::move(made));
        return unit;
    }

    void make_units()
    {
        for (uint32_t i = 0; i < depot_count; ++i) {
            auto* depot = named<mission_point_data_u>("depot_" + std::to_string(i));
            // Odd depots keep an empty city name, so half of them take the fallback to the depot
            // name. The leading space gives the trimming something to do.
            if (i % 2 == 0)
                depot->city_name.assign_cstr((" City number " + std::to_string(i)).c_str());
            // The closing full stop is there to be cut off in the last column of a row.
            depot->depot_name.assign_cstr(("Depot of the works " + std::to_string(i) + ".").c_str());
        }
        for (uint32_t i = 0; i < offer_count; ++i) {
            const std::string cargo = "cargo.c" + std::to_string(i);
            named<cargo_data_u>(cargo)->name.assign_cstr(("Cargo of kind " + std::to_string(i)).c_str());
            owner_ptr_ret_t<job_data_u> offer = create_default_unit<job_data_u>();
            // Start and end are neighbouring depots, wrapping at the end of the range: offer 29
            // goes from depot_5 to depot_0.
            offer.get()->start_name.assign_cstr(("depot_" + std::to_string(i % depot_count)).c_str());
            offer.get()->end_name.assign_cstr(("depot_" + std::to_string((i + 1) % depot_count)).c_str());
            offer.get()->cargo_name.assign_cstr(cargo.c_str());
            offer.get()->reward = 1000 + i * 37;
            // Minutes, spread over the day: offer 0 starts at 300, shown as 05:00, and offer 29 at
            // 1141, shown as 19:01.
            offer.get()->start_time = 300 + i * 29;
            offer.get()->distance = 40 + i;
            owner_array_t<job_data_u>& list = game->job_manager->job_list;
            // The count is read before the list grows, so it is the index of the new last slot,
            // which then takes over the offer.
            const uint32_t at = list.count();
            list.set_count(at + 1);
            list[at].adopt(offer);
        }
    }

    // Builds either window with the same three lists under the same ids. Only the page's window
    // gets the icons and the handler, and only that call sets the handler member.
    owner_ptr_t<ui::window_u> make_window(bool with_handler)
    {
        owner_ptr_t<ui::window_u> window;
        window.move_assign(create_default_unit<ui::window_u>());
        window->set_coords({0.0f, 1024.0f, 768.0f, 0.0f});
        for (uint32_t id : {missions_hdl_u::offer_text_list, missions_hdl_u::offer_row_list,
                            missions_hdl_u::detail_list}) {
            owner_ptr_ret_t<ui::list_u> list = create_default_unit<ui::list_u>();
            list.get()->id = id;
            list.get()->set_coords({16.0f, 560.0f, 544.0f, 304.0f});
            window->append_child(std::move(list));
        }
        // The with_handler test sits in the loop condition, so the plain window gets no icons. The
        // four ids follow on from first_icon.
        for (uint32_t i = 0; i < 4 && with_handler; ++i) {
            owner_ptr_ret_t<ui::button_common_u> icon = create_default_unit<ui::button_common_u>();
            icon.get()->id = missions_hdl_u::first_icon + i;
            window->append_child(std::move(icon));
        }
        if (with_handler) {
            owner_ptr_ret_t<missions_hdl_u> h = create_default_unit<missions_hdl_u>();
            // The raw pointer is taken before ownership passes to the window, so it is valid only
            // as long as page_window lives.
            handler = h.get();
            window->window_handler.move_assign(std::move(h));
            handler->window_link.assign(window.get());
        }
        // Called last, when the lists, icons and handler are all attached.
        window->init_after_load();
        return window;
    }

    // The measured side: the handler fills both lists, then the detail of offer 0, the same offer
    // that fill_plain details.
    void fill_page()
    {
        handler->build_offer_list();
        missions_hdl_u::show_job_detail(handler, game->job_manager->job_list.at(0));
    }

    // The same texts by the plainest means, into two plain lists and the
    // detail list.
    void fill_plain()
    {
        auto* texts = dynamic_cast<ui::list_u*>(plain_window->find_view_by_id(missions_hdl_u::offer_text_list, false));
        auto* rows = dynamic_cast<ui::list_u*>(plain_window->find_view_by_id(missions_hdl_u::offer_row_list, false));
        auto* detail = dynamic_cast<ui::list_u*>(plain_window->find_view_by_id(missions_hdl_u::detail_list, false));
        // Without clearing, the lists would grow by 30 rows a round and later rounds would measure
        // something else.
        texts->clear_items();
        rows->clear_items();
        detail->clear_items();
        const job_manager_u& jobs = *game->job_manager.get();
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_TEXT | ui::LIST_FIELD_VALUE;
        for (uint32_t i = 0; i < jobs.job_list.count(); ++i) {
            const job_data_u& offer = *jobs.job_list.at(i);
            // The casts do not check the type. They hold because make_units registers cargo units
            // under cargo.c names and depots under depot_ names, and each offer's names come from
            // those two sets.
            const auto* cargo = static_cast<cargo_data_u*>(find_unit_by_name(offer.cargo_name.c_str()));
            const auto* from = static_cast<mission_point_data_u*>(find_unit_by_name(offer.start_name.c_str()));
            const auto* to = static_cast<mission_point_data_u*>(find_unit_by_name(offer.end_name.c_str()));
            // Takes the city name, or the depot name when the city is empty: depot_0 gives its
            // city, while depot_1 gives its depot name.
            const auto place = [](const mission_point_data_u* p) {
                std::string text = localize(p->city_name.c_str()[0] ? p->city_name.c_str() : p->depot_name.c_str());
                trim_whitespace(text);
                return text;
            };
            std::string depot = localize(from->depot_name.c_str());
            trim_whitespace(depot);
            // Drops one closing full stop, and the empty test guards back(). Only this column
            // loses it; a depot name standing in for a city keeps its own.
            if (!depot.empty() && depot.back() == '.')
                depot.pop_back();
            char clock[16];
            // The division comes before the wrap at 24 hours: 1141 / 60 is 19, and 1141 % 60 is 1,
            // giving 19:01.
            std::snprintf(clock, sizeof clock, "%02u:%02u", offer.start_time / 60 % 24, offer.start_time % 60);
            char scale[16];
            // Uses the handler's own scale function, so this part of the work is the same on both
            // sides.
            std::snprintf(scale, sizeof scale, "%g", double(missions_hdl_u::cargo_name_scale(cargo->name.c_str())));
            // Seven columns parted by bars: scale, reward, cargo, start place, end place, time and
            // start depot. For offer 0 the reward is 1000 and the time 05:00.
            item.row.text = std::string(scale) + "|" + std::to_string(offer.reward) + "|" + cargo->name.c_str() +
                            "|" + place(from) + "|" + place(to) + "|" + clock + "|" + depot;
            item.row.value = i;
            texts->add_item(item);
            // The second list gets a row with no text but the same value, so both lists hold one
            // row per offer in the same order.
            item.row.text.clear();
            rows->add_item(item);
        }
        const job_data_u& first = *jobs.job_list.at(0);
        const auto* from = static_cast<mission_point_data_u*>(find_unit_by_name(first.start_name.c_str()));
        const auto* to = static_cast<mission_point_data_u*>(find_unit_by_name(first.end_name.c_str()));
        const auto* cargo = static_cast<cargo_data_u*>(find_unit_by_name(first.cargo_name.c_str()));
        char line[256];
        std::snprintf(line, sizeof line, "@@ui_cargo@@|%s", cargo->name.c_str());
        item.row.text = line;
        detail->add_item(item);
        // Two rows for each end of the trip, which with the cargo and distance rows makes six
        // detail rows.
        for (const auto* p : {from, to}) {
            std::snprintf(line, sizeof line, "@@ui_origin@@|%s,", p->city_name.c_str());
            item.row.text = line;
            detail->add_item(item);
            std::snprintf(line, sizeof line, " |<offset vshift=-7>%s", p->depot_name.c_str());
            item.row.text = line;
            detail->add_item(item);
        }
        std::snprintf(line, sizeof line, "@@ui_distance@@|%u mi", first.distance);
        item.row.text = line;
        detail->add_item(item);
    }

    // Declared before the windows, so it is destroyed after them: the named units outlive the
    // handler and the lists.
    std::vector<owner_ptr_t<unit_t>> units;
    owner_ptr_t<ui::window_u> page_window;
    owner_ptr_t<ui::window_u> plain_window;
    missions_hdl_u* handler = nullptr;
};

// The world is built before the loop, so making units and windows is not timed. Each iteration
// runs both fills back to back, so a slow spell of the machine tends to touch both sides.
void BM_offers_page_against_plain_lists(benchmark::State& state)
{
    page_world_t world;
    double page_seconds = 0.0;
    double plain_seconds = 0.0;
    uint64_t rounds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        world.fill_page();
        // One stamp ends the page's time and starts the plain side's, leaving no gap between them.
        auto t1 = std::chrono::steady_clock::now();
        world.fill_plain();
        auto t2 = std::chrono::steady_clock::now();
        page_seconds += std::chrono::duration<double>(t1 - t0).count();
        plain_seconds += std::chrono::duration<double>(t2 - t1).count();
        ++rounds;
    }
    // With no rounds there is nothing to divide by, so the counters are left unset.
    if (rounds == 0)
        return;
    // Total seconds to microseconds a fill: 0.002 s over 100 rounds would read as 20.
    state.counters["page_us"] = page_seconds / double(rounds) * 1e6;
    state.counters["plain_us"] = plain_seconds / double(rounds) * 1e6;
    // The round count cancels out, so the totals are enough. Above 1 the page is the slower side;
    // a zero plain time reports 0 instead of dividing.
    state.counters["ratio"] = plain_seconds > 0.0 ? page_seconds / plain_seconds : 0.0;
}
// The benchmark's own time covers both fills together; the figures for each side are in the
// counters.
BENCHMARK(BM_offers_page_against_plain_lists)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarel
