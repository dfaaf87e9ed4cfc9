// Showing the jobs window for a career of five locations whose rank page
// lists 40 cargo rows: the first page's choice (a level-up, a location to
// unlock) and the fill of the rank page (name, ladder, the rows built from
// the catalogue and the five shown, the selection) and of the statistics
// page (levels, bars, counters and totals), by the pages' handlers on
// windows holding their views.
//
// The reference fills plain views and a plain list with the same texts and
// sets the same level bars' rectangles, from the same records and look-ups
// (the job manager's levels, the locations by name, each cargo's unit name
// and its history), by the plainest means: snprintf and string joins.
//
// The sides alternate round by round and are timed by this thread's
// processor time (the machine is shared); each reports microseconds a show
// and the page's ratio to the reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "game_screen_world.h"
#include "game/game_commands.h"
#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_data.h"
#include "game/management/game_state.h"
#include "game/screens/rank_hdl.h"
#include "game/screens/statistics_hdl.h"
#include "game/screens/text_helpers.h"
#include "game/world/career_types.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "game/world/resource_server.h"
#include "input/input_manager.h"
#include "render/resource_unit_tie.h"
#include "system/frame_clock.h"
#include "system/process.h"
#include "ui/button_common.h"
#include "ui/list.h"
#include "ui/text_common.h"
#include "ui/text_view.h"
#include "ui/ui_type_registration.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using bench::thread_seconds;

constexpr uint32_t cargo_count = 40;
constexpr uint32_t level_count = 4;

struct jobs_world_t : bench::game_screen_world_t {
    jobs_world_t() : game_screen_world_t(types())
    {
        make_career();
        rank_window = make_rank_window(true);
        stats_window = make_stats_window(true);
        plain_window = make_plain_window();
    }
    static std::vector<const unit_descriptor_t*> types()
    {
        std::vector<const unit_descriptor_t*> all(career_unit_types().begin(), career_unit_types().end());
        for (const unit_descriptor_t* type :
             {&base_menu_hdl_u::descriptor, &rank_hdl_u::descriptor, &statistics_hdl_u::descriptor,
              &job_manager_u::descriptor, &game_ctrl_u::descriptor, &game_state_u::descriptor,
              &game_data_u::descriptor})
            all.push_back(type);
        return all;
    }

    // Five locations of four thresholds, the career in the first at level
    // 2; 40 cargos over levels 0 to 2, every third hauled.
    void make_career()
    {
        game->active_controller.move_assign(create_default_unit<game_ctrl_u>());
        auto* controller = static_cast<game_ctrl_u*>(game->active_controller.get());
        controller->game_data.move_assign(create_default_unit<game_data_u>());
        owner_ptr_ret_t<resource_server_u> made = create_default_unit<resource_server_u>();
        resource_server_u* server = made.get();
        controller->resource_server.adopt(made);
        job_manager_u& jobs = *game->job_manager.get();
        for (uint32_t i = 0; i < std::size(statistics_hdl_u::statistics_locations); ++i) {
            const char* name = statistics_hdl_u::statistics_locations[i].unit_name;
            const uint32_t at = server->locations.count();
            server->locations.set_count(at + 1);
            server->locations[at].move_assign(create_default_unit<location_u>());
            location_u* location = server->locations.at(at);
            register_unit_name(false, name, location->name_node);
            location->name.assign_cstr(name);
            location->progress_data.move_assign(create_default_unit<job_manager_data_u>());
            job_manager_data_u* data = location->progress_data.get();
            data->level_name.set_count(level_count + 1);
            data->level_up_limit.set_count(level_count);
            for (uint32_t l = 0; l <= level_count; ++l)
                data->level_name[l].assign_cstr(("@@level_" + std::to_string(l) + "@@").c_str());
            for (uint32_t l = 0; l < level_count; ++l)
                data->level_up_limit[l] = 500 * (l + 1) * (l + 1);
            data->profi_level_start = 3;
            location_progress_u* record = jobs.get_location_progress(name);
            record->unlocked = i != 3;
            record->exp_points = 700 + 900 * i;
            record->total_job_count = 10 + i;
            record->finished_job_count = 8 + i;
            record->failed_job_count = 2;
            record->time_spent = 600 + 37 * i;
            record->odometer = 1200 + 100 * i;
        }
        jobs.location.assign_cstr(statistics_hdl_u::statistics_locations[0].unit_name);
        location_progress_u* record = jobs.get_location_progress(jobs.location.c_str());
        record->exp_points = 2200;
        record->cargo_history.set_count(cargo_count / 3 + 1);
        for (uint32_t i = 0; i < cargo_count; ++i) {
            const uint32_t at = controller->cargo.count();
            controller->cargo.set_count(at + 1);
            controller->cargo[at].move_assign(create_default_unit<cargo_data_u>());
            cargo_data_u* cargo = controller->cargo.at(at);
            const std::string name = "cargo.c" + std::to_string(i);
            register_unit_name(false, name.c_str(), cargo->name_node);
            cargo->level = i % 3;
            if (i % 3 == 0)
                record->cargo_history[i / 3].assign_cstr(name.c_str());
        }
    }

    template <typename T>
    static T* add_view(ui::window_u& window, uint32_t id)
    {
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        T* view = made.get();
        view->id = id;
        view->set_coords({16.0f, 200.0f, 40.0f, 16.0f});
        window.append_child(std::move(made));
        return view;
    }
    template <typename H>
    static void with_handler(ui::window_u& window, H*& handler)
    {
        owner_ptr_ret_t<H> made = create_default_unit<H>();
        handler = made.get();
        window.window_handler.move_assign(std::move(made));
        handler->window_link.assign(&window);
        window.init_after_load();
        handler->attached();
    }
    static owner_ptr_t<ui::window_u> new_window()
    {
        owner_ptr_t<ui::window_u> window;
        window.move_assign(create_default_unit<ui::window_u>());
        window->set_coords({0.0f, 1024.0f, 768.0f, 0.0f});
        return window;
    }
    owner_ptr_t<ui::window_u> make_rank_window(bool)
    {
        owner_ptr_t<ui::window_u> window = new_window();
        add_view<ui::text_common_u>(*window.get(), rank_hdl_u::location_name_view);
        for (uint32_t rung : rank_hdl_u::ladder_rungs) {
            add_view<ui::text_common_u>(*window.get(), rung + 1);
            add_view<ui::text_common_u>(*window.get(), rung + 2);
            add_view<ui::text_common_u>(*window.get(), rung + 3);
        }
        for (uint32_t k = 0; k < rank_hdl_u::list_rows; ++k)
            add_view<ui::button_common_u>(*window.get(), rank_hdl_u::first_list_button + k)->button_type = ui::UI_BUTTON_RADIO;
        add_view<ui::button_common_u>(*window.get(), rank_hdl_u::scroll_up_button);
        add_view<ui::button_common_u>(*window.get(), rank_hdl_u::scroll_down_button);
        add_view<ui::text_common_u>(*window.get(), rank_hdl_u::notice_view);
        with_handler(*window.get(), rank);
        return window;
    }
    owner_ptr_t<ui::window_u> make_stats_window(bool)
    {
        owner_ptr_t<ui::window_u> window = new_window();
        for (const statistics_location_t& row : statistics_hdl_u::statistics_locations) {
            for (uint32_t offset : {1u, 2u})
                add_view<ui::text_common_u>(*window.get(), row.row + offset);
            add_view<ui::text_u>(*window.get(), row.row + 3);
            for (uint32_t offset = 10; offset <= 14; ++offset)
                add_view<ui::text_common_u>(*window.get(), row.row + offset);
            for (uint32_t i = 0; i < 2 * level_count; ++i)
                add_view<ui::text_u>(*window.get(), row.row + 51 + i);
        }
        for (uint32_t offset = 10; offset <= 14; ++offset)
            add_view<ui::text_common_u>(*window.get(), statistics_hdl_u::totals_row + offset);
        with_handler(*window.get(), stats);
        return window;
    }
    // The same views without handlers, and a list for the cargo rows.
    owner_ptr_t<ui::window_u> make_plain_window()
    {
        owner_ptr_t<ui::window_u> window = new_window();
        for (uint32_t i = 0; i < 200; ++i)
            plain_texts.push_back(add_view<ui::text_common_u>(*window.get(), 2000 + i));
        for (uint32_t i = 0; i < level_count * std::size(statistics_hdl_u::statistics_locations); ++i)
            plain_bars.push_back(add_view<ui::text_u>(*window.get(), 3000 + i));
        cargo_list = add_view<ui::list_u>(*window.get(), 5000);
        window->init_after_load();
        return window;
    }

    void show_pages()
    {
        job_manager_u& jobs = *game->job_manager.get();
        const job_world_t world = game->job_world(nullptr);
        benchmark::DoNotOptimize(jobs.level_up || jobs.find_unlockable_location(world));
        rank->shown();
        stats->refresh_statistics();
    }

    // The same texts by the plainest means.
    void fill_plain()
    {
        job_manager_u& jobs = *game->job_manager.get();
        const job_world_t world = game->job_world(nullptr);
        benchmark::DoNotOptimize(jobs.level_up || jobs.find_unlockable_location(world));
        uint32_t slot = 0;
        char text[128];
        const auto put = [&](const char* value) { plain_texts[slot++ % plain_texts.size()]->set_value(value); };
        uint32_t points = 0;
        uint32_t next = 0;
        const uint32_t level = jobs.get_location_level(world, jobs.location.c_str(), points, next);
        const location_u* here = world.server->find_location(jobs.location.c_str());
        const job_manager_data_u* data = here->progress_data.get();
        put(here->name.c_str());
        for (uint32_t i = 0; i < 5; ++i) {
            std::snprintf(text, sizeof text, "%u|%s", i, i <= level ? "current" : "faded");
            put(text);
            std::snprintf(text, sizeof text, "%s|%s", data->level_name[i].c_str(), i == level ? "61b6e7" : "B0B0B0");
            put(text);
        }
        const location_progress_u* record = jobs.get_location_progress(jobs.location.c_str());
        cargo_list->clear_items();
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_TEXT;
        string_dyn_t name;
        const auto* controller = static_cast<const game_ctrl_u*>(game->active_controller.get());
        for (uint32_t b = 0; b < data->profi_level_start; ++b)
            for (uint32_t i = 0; i < controller->cargo.count(); ++i) {
                const cargo_data_u* cargo = controller->cargo.at(i);
                if (cargo->level != b)
                    continue;
                cargo->get_name(name);
                bool hauled = false;
                for (const string_dyn_t& entry : record->cargo_history)
                    hauled = hauled || std::strcmp(entry.c_str(), name.c_str()) == 0;
                const char* tail = level < b ? "C0|FF" : hauled ? "00|00" : "C0|00";
                std::snprintf(text, sizeof text, "%s/%s|%s", std::strrchr(jobs.location.c_str(), '.') + 1,
                              std::strrchr(name.c_str(), '.') + 1, tail);
                item.row.text = text;
                cargo_list->add_item(item);
            }
        uint32_t sums[5] = {};
        uint32_t bar = 0;
        for (const statistics_location_t& row : statistics_hdl_u::statistics_locations) {
            const uint32_t l = jobs.get_location_level(world, row.unit_name, points, next);
            const location_progress_u* r = jobs.get_location_progress(row.unit_name);
            // The level bar: full segments below the level, the level's cut
            // to its progress, none above.
            const job_manager_data_u* levels = world.server->find_location(row.unit_name)->progress_data.get();
            for (uint32_t i = 0; i < level_count; ++i) {
                ui::text_u* fill = plain_bars[bar++];
                const uint32_t base = i == 0 ? 0 : levels->level_up_limit[i - 1];
                const float f = i < l ? 1.0f : i > l ? 0.0f : float(points - base) / float(next - base);
                fill->set_coords({16.0f, 16.0f + std::floor(46.0f * f), 40.0f, 28.0f});
                fill->set_visible(i <= l);
            }
            put(r->unlocked ? world.server->find_location(row.unit_name)->progress_data->level_name[l].c_str() : "");
            std::snprintf(text, sizeof text, "%u|%s", l, r->unlocked ? "current" : "faded");
            put(text);
            const uint32_t values[5] = {r->total_job_count, r->finished_job_count, r->failed_job_count, r->time_spent,
                                        r->odometer};
            for (uint32_t k = 0; k < 5; ++k) {
                sums[k] += values[k];
                std::snprintf(text, sizeof text, "%u", values[k]);
                put(text);
            }
        }
        for (uint32_t k = 0; k < 5; ++k) {
            std::snprintf(text, sizeof text, "%u", sums[k]);
            put(text);
        }
    }

    owner_ptr_t<ui::window_u> rank_window;
    owner_ptr_t<ui::window_u> stats_window;
    owner_ptr_t<ui::window_u> plain_window;
    rank_hdl_u* rank = nullptr;
    statistics_hdl_u* stats = nullptr;
    std::vector<ui::text_common_u*> plain_texts;
    std::vector<ui::text_u*> plain_bars;
    ui::list_u* cargo_list = nullptr;
};

void BM_jobs_window_show_against_plain_lists(benchmark::State& state)
{
    jobs_world_t world;
    if (world.rank->cargo_rows.size() != 0 || !world.rank->window_link) {
        state.SkipWithError("the rank page is not set up");
        return;
    }
    double page_seconds = 0.0;
    double plain_seconds = 0.0;
    uint64_t rounds = 0;
    for (auto _ : state) {
        double start = thread_seconds();
        world.show_pages();
        page_seconds += thread_seconds() - start;
        start = thread_seconds();
        world.fill_plain();
        plain_seconds += thread_seconds() - start;
        ++rounds;
    }
    if (rounds == 0)
        return;
    state.counters["rows"] = double(world.rank->cargo_rows.size());
    state.counters["page_us"] = page_seconds / double(rounds) * 1e6;
    state.counters["plain_us"] = plain_seconds / double(rounds) * 1e6;
    state.counters["ratio"] = plain_seconds > 0.0 ? page_seconds / plain_seconds : 0.0;
}
BENCHMARK(BM_jobs_window_show_against_plain_lists)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarel
