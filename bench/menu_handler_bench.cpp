// The per-frame price of the menu handler base: a menu-like window of 60
// laid-out texts, a panel group of 8 of them and a press button, updated and
// drawn once a frame.
//
// - with the handler: its open animation of the panel (a slide from below,
//   started again each time it ends) and the button's press animation
//   (started again each time it ends) run every frame;
// - the reference: the same window's frame without a handler, its loop
//   moving the panel along the same curve and writing the same button
//   frames by the plainest means;
// - the still window: the same frame with nothing moving, for scale.
// The handler's price is the difference of the first two.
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

enum class mode_t { handler, plain, still };

struct screen_t {
    explicit screen_t(mode_t mode) : mode(mode)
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
        owner_ptr_ret_t<ui::group_u> group = create_default_unit<ui::group_u>();
        group.get()->id = panel_id;
        for (uint32_t i = 0; i < panel_texts; ++i)
            group.get()->append_child(make_text(i, 400.0f, float(i) * 36.0f + 40.0f));
        group.get()->set_coords({400.0f, 550.0f, 358.0f, 40.0f});
        made.get()->append_child(std::move(group));
        owner_ptr_ret_t<ui::button_common_u> press = create_default_unit<ui::button_common_u>();
        press.get()->id = button_id;
        press.get()->set_coords({16.0f, 152.0f, 40.0f, 16.0f});
        press.get()->set_value("2", "2");
        made.get()->append_child(std::move(press));
        window.move_assign(std::move(made));
        if (mode == mode_t::handler) {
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
        panel = window->find_view_by_id(panel_id, false);
        button = dynamic_cast<ui::button_common_u*>(window->find_view_by_id(button_id, false));
        home = panel->coords();
        if (handler)
            handler->home_rect = home;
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
        if (mode == mode_t::plain)
            plain_step(0.01f);
        window->update();
        window->geometry_pass(&pipeline);
    }
    // The handler's work written out: the slide from just below the screen
    // and the press frames, each started again when it ends.
    void plain_step(float dt)
    {
        slide_time += dt;
        const float t = slide_time * base_menu_hdl_u::slide_speed;
        const float away = -(home.top - home.bottom);
        if (t >= 1.0f) {
            panel->move_to(home.left, home.bottom);
            slide_time = 0.0f;
            panel->move_to(home.left, away);
        } else {
            panel->move_to(home.left, ease_overshoot(away, home.bottom, t));
        }
        press_time += dt;
        uint32_t frame = press_frame(press_time);
        const bool ends = press_time * base_menu_hdl_u::press_rate >= 1.0f;
        if (ends) {
            frame = base_menu_hdl_u::press_rest_frame;
            press_time = 0.0f;
        }
        if (frame != shown_frame) {
            const std::string text = std::to_string(frame);
            button->set_value(text.c_str(), text.c_str());
            shown_frame = frame;
        }
        if (ends)
            button->activate();
    }

    bench::zml_font_world_t fonts;
    discarding_pipeline_t pipeline;
    owner_ptr_t<ui::window_u> window;
    mode_t mode;
    base_menu_hdl_u* handler = nullptr;
    ui::view_u* panel = nullptr;
    ui::button_common_u* button = nullptr;
    ui::ui_rect_t home;
    float slide_time = 0.0f;
    float press_time = 0.0f;
    uint32_t shown_frame = 2;
};

void run(benchmark::State& state, mode_t mode)
{
    screen_t screen(mode);
    for (auto _ : state)
        screen.frame();
    const std::string problem = screen.fonts.problems.taken();
    if (!problem.empty())
        state.SkipWithError(problem.c_str());
}

void BM_menu_frame_with_animating_handler(benchmark::State& state) { run(state, mode_t::handler); }
BENCHMARK(BM_menu_frame_with_animating_handler);

void BM_menu_frame_without_handler_same_moves(benchmark::State& state) { run(state, mode_t::plain); }
BENCHMARK(BM_menu_frame_without_handler_same_moves);

void BM_menu_frame_still(benchmark::State& state) { run(state, mode_t::still); }
BENCHMARK(BM_menu_frame_still);

}  // namespace
