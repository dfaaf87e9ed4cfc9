// The per-frame price of the menu handler base: a menu-like window of 60
// laid-out texts, a panel group of 8 of them and a press button, updated and
// drawn once a frame.
//
// - with the handler: its open animation of the panel (a slide from below,
//   started again each time it ends) and the button's press animation
//   (started again each time it ends) run every frame;
// - the reference: the same window's frame without a handler, the panel and
//   the button standing still.
// The handler's price is the difference of the two.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "game/screens/base_menu_hdl.h"
#include "render/render_pipeline.h"
#include "system/frame_clock.h"
#include "ui/button_common.h"
#include "ui/text_view.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"
#include "zml_font_world.h"

namespace {

using namespace zarel;

constexpr uint32_t text_count = 60;
constexpr uint32_t panel_texts = 8;
constexpr uint32_t panel_id = 50;
constexpr uint32_t button_id = 60;

class discarding_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t*) override {}
    void flush() override {}
};

owner_ptr_ret_t<ui::text_u> make_text(uint32_t i, float x, float y)
{
    owner_ptr_ret_t<ui::text_u> text = create_default_unit<ui::text_u>();
    text.get()->set_coords({x, x + 150.0f, y + 30.0f, y});
    text.get()->layer = int32_t(i % 2);
    char line[64];
    std::snprintf(line, sizeof line, "Menu line %02u of the screen", i);
    text.get()->text.assign_cstr(line);
    return text;
}

struct screen_t {
    explicit screen_t(bool with_handler)
    {
        acquire_default_unit_system();
        register_ui_unit_types(1);
        const registration_step_t step{1};
        module_register_unit_types(step, &base_menu_hdl_u::descriptor);
        frame_clock_init();
        frame_clock_set_fixed_step(0.01);
        ui::ui_set_reference_size(1024, 768);
        ui::ui_set_screen_size(1024, 768);
        owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
        made.get()->coords_r = 1024;
        made.get()->coords_t = 768;
        for (uint32_t i = 0; i < text_count - panel_texts; ++i)
            made.get()->append_child(make_text(i, float(i % 6) * 170.0f, float(i / 6) * 40.0f + 400.0f));
        owner_ptr_ret_t<ui::group_u> panel = create_default_unit<ui::group_u>();
        panel.get()->id = panel_id;
        for (uint32_t i = 0; i < panel_texts; ++i)
            panel.get()->append_child(make_text(i, 400.0f, float(i) * 36.0f + 40.0f));
        panel.get()->set_coords({400.0f, 550.0f, 358.0f, 40.0f});
        made.get()->append_child(std::move(panel));
        owner_ptr_ret_t<ui::button_common_u> button = create_default_unit<ui::button_common_u>();
        button.get()->id = button_id;
        button.get()->set_coords({16.0f, 152.0f, 40.0f, 16.0f});
        button.get()->set_value("2", "2");
        made.get()->append_child(std::move(button));
        window.move_assign(std::move(made));
        if (with_handler) {
            owner_ptr_ret_t<base_menu_hdl_u> h = create_default_unit<base_menu_hdl_u>();
            handler = h.get();
            window->window_handler.move_assign(std::move(h));
            handler->window_link.assign(window.get());
            handler->anim_view_id = int32_t(panel_id);
            handler->anim_type = base_menu_hdl_u::anim_from_below;
        }
        window->init_after_load();
        window->set_visible(true);
        window->set_enabled(true);
        if (handler)
            handler->home_rect = window->find_view_by_id(panel_id, false)->coords();
        frame();
    }
    ~screen_t()
    {
        window.reset();
        frame_clock_release();
        register_ui_unit_types(2);
        release_default_unit_system();
    }
    void frame()
    {
        frame_clock_update();
        if (handler) {
            if (handler->anim_state == 0)
                handler->start_animation();
            // The press without its click sound: the sound system is not up.
            if (handler->press_view_id == 0) {
                handler->press_view_id = button_id;
                handler->press_time = 0.0f;
            }
        }
        window->update();
        window->geometry_pass(&pipeline);
    }

    bench::zml_font_world_t fonts;
    discarding_pipeline_t pipeline;
    owner_ptr_t<ui::window_u> window;
    base_menu_hdl_u* handler = nullptr;
};

void run(benchmark::State& state, bool with_handler)
{
    screen_t screen(with_handler);
    for (auto _ : state)
        screen.frame();
    const std::string problem = screen.fonts.problems.taken();
    if (!problem.empty())
        state.SkipWithError(problem.c_str());
}

void BM_menu_frame_with_animating_handler(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_menu_frame_with_animating_handler);

void BM_menu_frame_without_handler(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_menu_frame_without_handler);

}  // namespace
