// One screen (a window) of the widgets: 30 buttons, 2 sliders, an input line
// and 4 frames, laid out in real fonts and materials. A frame of the window
// is its update (the widgets lay out what is missing) and its drawing pass
// (the layer whose looks changed is compiled again through the widgets'
// markup_pass), drawn into a pipeline that discards it.
//
// - after a screen-size change: the screen size alternates between two and
//   every widget lays all its looks out again before the layer is compiled;
// - steady: nothing changed, nothing is laid out or compiled;
// - the reference lays out by the plainest means the texts the screen shows,
//   the same mark-up strings the widgets lay out: each button's shown look,
//   each slider's track and handle, the input line's text and cursor, the
//   frames' pieces, once each with zml_layout into a buffer of its own in
//   the widget's rectangle, then compiles and draws them as one layer;
// - a second reference lays out every look the widgets keep (five per
//   button, six per slider, three for the input line), which is what they
//   lay out after a size change: the gap to the first is the price of
//   keeping the looks that are not shown.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/render_pipeline.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_buffer.h"
#include "render/zml_layout.h"
#include "ui/button_common.h"
#include "ui/frame_view.h"
#include "ui/input_line.h"
#include "ui/slider.h"
#include "ui/ui_view.h"
#include "ui/verbatim_text.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"
#include "zml_font_world.h"

namespace {

using namespace zarel;

constexpr uint32_t button_count = 30;
constexpr uint32_t slider_count = 2;
constexpr uint32_t frame_count = 4;
constexpr uint32_t screen_sizes[2][2] = {{1024, 768}, {1280, 960}};

const char* const sheet = "/system/ui/default/uidefault.mat";
const char* const input_text = "Krakow to Dortmund, 40 t";

// Buttons in a grid of 5 x 6 in the upper half of the screen.
ui::ui_rect_t button_rect(uint32_t i)
{
    const float x = 20.0f + float(i % 5) * 196.0f;
    const float y = 420.0f + float(i / 5) * 40.0f;
    return {x, x + 180.0f, y + 30.0f, y};
}

ui::ui_rect_t slider_rect(uint32_t i)
{
    const float y = 380.0f - float(i) * 30.0f;
    return {20.0f, 320.0f, y + 20.0f, y};
}

ui::ui_rect_t input_rect() { return {360.0f, 760.0f, 374.0f, 350.0f}; }

ui::ui_rect_t frame_rect(uint32_t i)
{
    const float x = 20.0f + float(i) * 250.0f;
    return {x, x + 240.0f, 300.0f, 140.0f};
}

void set_coords(ui::view_u& view, const ui::ui_rect_t& r)
{
    view.coords_l = r.left;
    view.coords_r = r.right;
    view.coords_t = r.top;
    view.coords_b = r.bottom;
}

std::string caption(uint32_t i)
{
    char text[32];
    std::snprintf(text, sizeof text, "Option %02u", i);
    return text;
}

std::string slider_look(const char* size, const char* colour)
{
    return std::string("<img src=") + sheet + " " + size + " color=" + colour + ">";
}

// Discards what the window draws: the layout and compiling are timed.
class discarding_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t*) override {}
    void flush() override {}
};

void use_screen_size(uint32_t which)
{
    ui::ui_set_screen_size(screen_sizes[which][0], screen_sizes[which][1]);
}

// One text to lay out in a rectangle; pieces of one widget share a buffer.
struct plain_text_t {
    std::string markup;
    ui::ui_rect_t area;
    bool p2p = false;
    bool verbatim = false;  // laid out with localisation off, as the user's text
    uint32_t buffer = 0;
    bool drawn = true;  // compiled into the layer (the cursor is drawn apart)
};

struct screen_t {
    screen_t()
    {
        acquire_default_unit_system();
        register_ui_unit_types(1);
        ui::ui_set_reference_size(1024, 768);
        use_screen_size(0);
        owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
        made.get()->coords_r = 1024;
        made.get()->coords_t = 768;
        for (uint32_t i = 0; i < frame_count; ++i) {
            owner_ptr_ret_t<ui::frame_u> frame = create_default_unit<ui::frame_u>();
            set_coords(*frame.get(), frame_rect(i));
            frame.get()->corner.assign_cstr("/ui/icon0.mat");
            frame.get()->hline.assign_cstr("/ui/icon1.mat");
            frame.get()->vline.assign_cstr("/ui/icon1.mat");
            frame.get()->inside.assign_cstr(sheet);
            frame.get()->text.assign_cstr(("<align hstyle=center>Frame " + std::to_string(i) + "</align>").c_str());
            frames.push_back(frame.get());
            made.get()->append_child(std::move(frame));
        }
        for (uint32_t i = 0; i < button_count; ++i) {
            owner_ptr_ret_t<ui::button_common_u> button = create_default_unit<ui::button_common_u>();
            set_coords(*button.get(), button_rect(i));
            button.get()->value.assign_cstr(caption(i).c_str());
            button.get()->button_type = int32_t(i % 4);
            buttons.push_back(button.get());
            made.get()->append_child(std::move(button));
        }
        for (uint32_t i = 0; i < slider_count; ++i) {
            owner_ptr_ret_t<ui::slider_u> slider = create_default_unit<ui::slider_u>();
            set_coords(*slider.get(), slider_rect(i));
            ui::slider_u& s = *slider.get();
            s.n_background.assign_cstr(slider_look("xscale=stretch yscale=stretch", "30ffffff").c_str());
            s.d_background.assign_cstr(slider_look("xscale=stretch yscale=stretch", "20404040").c_str());
            s.n_zml.assign_cstr(slider_look("width=16 yscale=stretch", "80ffffff").c_str());
            s.s_zml.assign_cstr(slider_look("width=16 yscale=stretch", "c000ffff").c_str());
            s.p_zml.assign_cstr(slider_look("width=16 yscale=stretch", "c000ff00").c_str());
            s.d_zml.assign_cstr(slider_look("width=16 yscale=stretch", "40404040").c_str());
            sliders.push_back(slider.get());
            made.get()->append_child(std::move(slider));
        }
        owner_ptr_ret_t<ui::inputline_u> line = create_default_unit<ui::inputline_u>();
        set_coords(*line.get(), input_rect());
        input = line.get();
        made.get()->append_child(std::move(line));

        window.move_assign(std::move(made));
        window->init_after_load();
        window->set_visible(true);
        window->set_enabled(true);
        input->set_text(input_text);
        for (uint32_t i = 0; i < slider_count; ++i)
            sliders[i]->set_position(int32_t(30 + 40 * i), false);
        frame();
    }
    ~screen_t()
    {
        window.reset();
        register_ui_unit_types(2);
        release_default_unit_system();
    }
    void frame()
    {
        window->update();
        window->geometry_pass(&pipeline);
    }
    void change_screen_size()
    {
        size = 1 - size;
        use_screen_size(size);
        window->reset_state(ui::ui_reset_screen_size);
        frame();
    }
    uint32_t compiled_items() const
    {
        uint32_t items = 0;
        for (const auto& [layer, record] : window->layer_records())
            items += record->buffer->visible_item_count();
        return items;
    }

    // The mark-up the screen shows (every_look false) or every look its
    // widgets keep, in the widgets' rectangles.
    std::vector<plain_text_t> texts(bool every_look) const
    {
        std::vector<plain_text_t> out;
        uint32_t buffer = 0;
        for (ui::frame_u* frame : frames) {
            const float w = std::fabs(frame->coords_l - frame->coords_r);
            const float h = std::fabs(frame->coords_b - frame->coords_t);
            for (const std::string& piece : frame->piece_markup(w, h, w, h))
                out.push_back({piece, frame->coords(), frame->p2p_zml, false, buffer, true});
            ++buffer;
        }
        for (ui::button_common_u* button : buttons) {
            const int32_t shown = button->state_look();
            for (int32_t i = 0; i < ui::ui_button_look_count; ++i)
                if (every_look || i == shown)
                    out.push_back({button->look_text(i).c_str(), button->coords(), button->p2p_zml, false,
                                   buffer++, i == shown});
        }
        for (ui::slider_u* slider : sliders) {
            const string_dyn_t* shown[] = {&slider->n_background, &slider->n_zml};
            const string_dyn_t* others[] = {&slider->s_zml, &slider->p_zml, &slider->d_zml,
                                                &slider->d_background};
            for (const string_dyn_t* text : shown)
                out.push_back({text->c_str(), slider->coords(), slider->p2p_zml, false, buffer++, true});
            if (every_look)
                for (const string_dyn_t* text : others)
                    out.push_back({text->c_str(), slider->coords(), slider->p2p_zml, false, buffer++, false});
        }
        out.push_back({ui::ui_fill_style("%s", ui::ui_verbatim_markup(input_text)), input->coords(),
                       input->p2p_zml, true, buffer++, true});
        out.push_back({input->cursor.c_str(), input->coords(), input->p2p_zml, false, buffer++, false});
        if (every_look)
            out.push_back(
                {ui::ui_fill_style("%s", "Aa_"), input->coords(), input->p2p_zml, false, buffer++, false});
        return out;
    }

    bench::zml_font_world_t fonts;
    discarding_pipeline_t pipeline;
    owner_ptr_t<ui::window_u> window;
    std::vector<ui::button_common_u*> buttons;
    std::vector<ui::slider_u*> sliders;
    std::vector<ui::frame_u*> frames;
    ui::inputline_u* input = nullptr;
    uint32_t size = 0;
};

void report(benchmark::State& state, bench::zml_font_world_t& fonts, uint32_t items)
{
    const std::string problem = fonts.problems.taken();
    if (!problem.empty())
        state.SkipWithError(problem.c_str());
    state.counters["items"] = double(items);
}

void BM_screen_after_size_change(benchmark::State& state)
{
    screen_t screen;
    for (auto _ : state)
        screen.change_screen_size();
    report(state, screen.fonts, screen.compiled_items());
}
BENCHMARK(BM_screen_after_size_change);

void BM_screen_steady(benchmark::State& state)
{
    screen_t screen;
    for (auto _ : state)
        screen.frame();
    report(state, screen.fonts, screen.compiled_items());
}
BENCHMARK(BM_screen_steady);

// The texts laid out once each, alternating the screen size as the widgets'
// run does, then compiled as one layer and drawn.
void plain_layout(benchmark::State& state, bool every_look)
{
    std::vector<plain_text_t> texts;
    {
        // The widgets' own texts, read from a built screen.
        screen_t screen;
        texts = screen.texts(every_look);
    }
    bench::zml_font_world_t fonts;
    ui::ui_set_reference_size(1024, 768);
    std::vector<std::unique_ptr<zml_buffer_t>> laid_out;
    for (uint32_t i = 0; i < texts.back().buffer + 1; ++i)
        laid_out.push_back(std::make_unique<zml_buffer_t>());
    zml_bin_buffer compiled;
    discarding_pipeline_t pipeline;
    const rect_t clip{0.0f, 1024.0f, 768.0f, 0.0f};
    zml_buffer_t& shared = *zml_layout_buffer();
    uint32_t size = 0;
    for (auto _ : state) {
        size = 1 - size;
        use_screen_size(size);
        const ui::ui_globals_t& globals = ui::ui_globals();
        compiled.release_buffers();
        for (const std::unique_ptr<zml_buffer_t>& buffer : laid_out)
            buffer->clear();
        for (const plain_text_t& text : texts) {
            canvas_set_area(text.p2p, text.area.to_rect(), globals.viewport_width, globals.viewport_height);
            shared.clear();
            const uint8_t translation = text_translation_flag;
            if (text.verbatim)
                text_translation_flag = 0;
            zml_layout(shared, text.markup.c_str());
            text_translation_flag = translation;
            laid_out[text.buffer]->append(shared);
            shared.clear();
        }
        for (const plain_text_t& text : texts)
            if (text.drawn && (&text == &texts.front() || text.buffer != (&text - 1)->buffer))
                compiled.add(laid_out[text.buffer].get(), 0.0f, 0.0f);
        compiled.compile(clip);
        compiled.draw(&pipeline);
    }
    report(state, fonts, compiled.visible_item_count());
}

void BM_plain_layout_shown(benchmark::State& state) { plain_layout(state, false); }
BENCHMARK(BM_plain_layout_shown);

void BM_plain_layout_every_look(benchmark::State& state) { plain_layout(state, true); }
BENCHMARK(BM_plain_layout_every_look);

}  // namespace
