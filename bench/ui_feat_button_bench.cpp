// Laying out the looks of 50 feature buttons (each record split into its
// fields, the frame, the two icons and the name and description in their
// fonts) against 50 plain buttons that lay out the same name and
// description in the same fonts: what the feature tile costs over its texts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/screens/widgets/ui_game_buttons.h"
#include "render/canvas.h"
#include "ui/button.h"
#include "zlcore/units/unit_system.h"
#include "ui_bench_screen.h"
#include "zml_font_world.h"

namespace {

using namespace zarel;

constexpr int button_count = 50;
// These names do double duty: the constructor registers a material under each, and the records
// name their colour and kind with them, so a new name needs no other change than the divisor in i
// % 3 or i % 2.
const char* const colors[] = {"red", "green", "blue"};
const char* const kinds[] = {"truck", "trailer"};

// Every printable glyph 8 x 10 advancing by 9, as the font world's own.
std::string bench_font(const char* material)
{
    std::string text = std::string("VERT_SPAN : 10\nLINE_SPACING : 2\nIMAGE : ") + material + "\n";
    // The space gets a line of its own with no height and an advance of 5, so the loop starts at
    // 33 and ends at 126.
    text += "$32,32,0,4,0,0,0,5\n";
    char glyph[48];
    for (int code = 33; code < 127; ++code) {
        std::snprintf(glyph, sizeof glyph, "$%d,%d,0,8,10,0,0,9\n", code, code);
        text += glyph;
    }
    return text;
}

std::string name_of(int i) { return "Feature " + std::to_string(i); }
std::string description_of(int i) { return "Carries " + std::to_string(i % 7 + 1) + " tonnes more on long roads"; }

// Holds both sets of buttons and their texts, so each benchmark starts from the same setup
// whichever side it times. Entry i of a text vector belongs to button i of its set.
struct button_desk_t {
    button_desk_t()
    {
        fonts.add("material/ui/white.mat", bench::zml_font_world_t::sheet_material_text());
        for (const char* name : colors)
            fonts.add(std::string("material/ui/feat/") + name + ".mat", bench::zml_font_world_t::sheet_material_text());
        for (const char* name : kinds)
            fonts.add(std::string("material/ui/feat/") + name + ".mat", bench::zml_font_world_t::sheet_material_text());
        // The templates name the fonts through the language's encoding key,
        // which no language table resolves here.
        fonts.add("font/@@encoding@@/normal.font", bench_font("/font/a0.mat"));
        fonts.add("font/@@encoding@@/small.font", bench_font("/font/a1.mat"));
        bench::set_up_ui_screen();
        for (int i = 0; i < button_count; ++i) {
            owner_ptr_ret_t<ui_feat_button_u> feat = create_default_unit<ui_feat_button_u>();
            owner_ptr_ret_t<ui::button_u> plain = create_default_unit<ui::button_u>();
            // The cast gives both list elements one pointer type, which the braced list needs.
            // Each pair gets the same 480 x 132 rectangle, so neither side has more room to lay
            // out in.
            for (ui::button_u* button : {static_cast<ui::button_u*>(feat.get()), plain.get()}) {
                button->coords_l = 16;
                button->coords_r = 496;
                button->coords_t = 760 - 14 * float(i);
                button->coords_b = button->coords_t - 132;
            }
            feats.emplace_back();
            feats.back().move_assign(std::move(feat));
            plains.emplace_back();
            plains.back().move_assign(std::move(plain));
            const std::string name = name_of(i);
            const std::string description = description_of(i);
            // Five fields parted by bars: colour, kind, name, description and a number from -2 to
            // 2. Button 7 gets "green|trailer|Feature 7|Carries 1 tonnes more on long roads|0".
            feat_texts.push_back(std::string(colors[i % 3]) + "|" + kinds[i % 2] + "|" + name + "|" + description +
                                 "|" + std::to_string(i % 5 - 2));
            plain_texts.push_back("<offset vshift=30><font face=/font/@@encoding@@/normal.font>" + name +
                                  "</font></align><ret><offset vshift=62><font face=/font/@@encoding@@/small.font>" +
                                  description + "</font>");
        }
    }
    ~button_desk_t()
    {
        // The buttons go first and their deferred destruction runs while their types are still
        // registered; only then are the types and the unit system given up, the reverse of the
        // setup.
        feats.clear();
        plains.clear();
        run_deferred_unit_destruction();
        register_ui_unit_types(2);
        release_default_unit_system();
    }
    // Builds every button's look anew on each call, so one iteration's time covers all 50 buttons.
    // The texts must be at least as many as the buttons, since the index isn't checked.
    template <typename T>
    void lay_out(std::vector<owner_ptr_t<T>>& buttons, const std::vector<std::string>& texts)
    {
        for (size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->build_look(texts[i].c_str(), 1024, 768, 0);
    }
    // Called after the timed loop: a problem the font world recorded turns the result into an
    // error instead of a time.
    void report(benchmark::State& state)
    {
        const std::string problem = fonts.problems.taken();
        if (!problem.empty())
            state.SkipWithError(problem.c_str());
    }

    // Declared first so that it is destroyed last, after the vectors of buttons.
    bench::zml_font_world_t fonts;
    std::vector<owner_ptr_t<ui_feat_button_u>> feats;
    std::vector<owner_ptr_t<ui::button_u>> plains;
    std::vector<std::string> feat_texts;
    std::vector<std::string> plain_texts;
};

void BM_plain_buttons_lay_out_50(benchmark::State& state)
{
    // Built outside the loop, so creating the units and registering the fonts stay out of the
    // time.
    button_desk_t desk;
    for (auto _ : state)
        desk.lay_out(desk.plains, desk.plain_texts);
    desk.report(state);
}
BENCHMARK(BM_plain_buttons_lay_out_50);

void BM_feat_buttons_lay_out_50(benchmark::State& state)
{
    button_desk_t desk;
    for (auto _ : state)
        desk.lay_out(desk.feats, desk.feat_texts);
    desk.report(state);
}
BENCHMARK(BM_feat_buttons_lay_out_50);

}  // namespace
