/*
 * Checks the weather units from their text files to their use at run time. Most tests write a
 * small unit file into the fixture's temporary root, load it as a tree and look at the result, at
 * what was logged, or at both. They cover the colour scale on loading and saving, the choice of a
 * slot by time of day, the profile lookup, the merging of precipitation and the refusal of flows
 * that cannot run. The last test works without the fixture, because it registers the weather
 * classes itself in default unit systems that it acquires and releases.
 */
#include "game/weather_defs.h"
#include "game/weather.h"

#include <gtest/gtest.h>

#include <string>

#include "render/resource_unit_tie.h"
#include "unit_file_fixture.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {
namespace {

// The classes to register come from weather_unit_types(), so the fixture's unit system knows what
// the weather code itself lists.
class weather_files : public test::unit_file_fixture {
protected:
    weather_files()
        : unit_file_fixture(weather_unit_types())
    {
    }

    // A flow of one profile with the given keys and slots (each slot text
    // inside its block).
    owner_ptr_t<weather_flow_u> flow_of(const std::string& profile_keys, const std::string& more = "")
    {
        // profile_keys lands inside the block of .p, while more follows it as separate top-level
        // blocks. Links such as .s1 in the keys must therefore be defined in more. A refused file
        // comes back as a null pointer, which the refusal test relies on.
        put_units("/flow.kul", "weather_flow : .flow {\n profiles[]: .p\n}\n"
                               "weather_profile : .p {\n" +
                                   profile_keys + "}\n" + more);
        return load<weather_flow_u>("/flow.kul");
    }
    bool logged_containing(const std::string& text) const
    {
        // A substring is enough, so callers can name the telling part of a message without its
        // full wording.
        for (const auto& m : log_.messages)
            if (m.first.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Weather states tie their sky texture.
    resource_tie_installer_t ties_;
};

// The smallest slot that can run: 60 minutes long with one weather state. Cases that break
// something else link to .s1, so that the slot itself is no reason for a refusal.
constexpr const char* one_state = "weather_profile_state : .s1 {\n duration: 60\n states[]: .w1\n}\n"
                                  "weather_state : .w1 {\n}\n";

// The file's 0-255 colours are 0-1 in memory; an omitted colour is its
// default divided by 255, and the snow's colour is never rescaled.
TEST_F(weather_files, colours_are_read_on_the_unit_scale)
{
    // The values are picked for round results: 51 / 255 is 0.2 and 127.5 / 255 is 0.5. The fog,
    // the ambient light and the sun's body colour are left out on purpose, to show what happens to
    // defaults.
    put_units("/w.kul", "weather_state : .w {\n light_diffuse: (255, 51, 0)\n sun: .sun\n"
                        " precipitation[]: .snow\n}\n"
                        "sun_state : .sun {\n halo_color: (255, 255, 0, 127.5)\n}\n"
                        "snow : .snow {\n intensity: 0.25\n color: (200, 210, 220, 255)\n}\n");
    owner_ptr_t<weather_state_u> w = load<weather_state_u>("/w.kul");
    ASSERT_NE(w.get(), nullptr);
    EXPECT_EQ(w->light_diffuse, (vec3_t{1.0f, 0.2f, 0.0f}));
    // Omitted: white / 255, and the seven lights black.
    EXPECT_EQ(w->fog_color, (vec3_t{1.0f / 255, 1.0f / 255, 1.0f / 255}));
    EXPECT_EQ(w->light_ambient, (vec3_t{0, 0, 0}));
    ASSERT_NE(w->sun.get(), nullptr);
    // The default of 1 is divided as well, alpha included, so an omitted white ends up almost
    // black.
    EXPECT_EQ(w->sun->body_color, (vec4_t{1.0f / 255, 1.0f / 255, 1.0f / 255, 1.0f / 255}));
    EXPECT_EQ(w->sun->halo_color, (vec4_t{1.0f, 1.0f, 0.0f, 0.5f}));
    EXPECT_EQ(w->sun->overbright_color, (vec4_t{0, 0, 0, 0}));
    ASSERT_EQ(w->precipitation.count(), 1u);
    // The array holds the precipitation base type, and the colour belongs to the snow class, hence
    // the cast.
    const auto* snow = static_cast<const snow_u*>(w->precipitation.at(0));
    EXPECT_EQ(snow->kind, uint32_t(precipitation_snow));
    EXPECT_EQ(snow->color, (vec4_t{200, 210, 220, 255}));
    EXPECT_TRUE(log_.messages.empty());
}

// Saving writes the 0-255 scale and leaves memory exactly as it was; the
// saved file reads back to the same values.
TEST_F(weather_files, a_saved_state_writes_the_file_scale_and_keeps_memory)
{
    // 3, 10, 20 and 30 have no exact float quotient by 255, so scaling memory up for the file and
    // back down again could change the last bits.
    put_units("/w.kul", "weather_state : .w {\n light_diffuse: (255, 51, 3)\n fog_color: (10, 20, 30)\n"
                        " moon: .moon\n precipitation[]: .snow\n}\n"
                        "moon_state : .moon {\n shine_color: (255, 0, 0, 255)\n}\n"
                        "snow : .snow {\n color: (100, 100, 100, 255)\n}\n");
    owner_ptr_t<weather_state_u> w = load<weather_state_u>("/w.kul");
    ASSERT_NE(w.get(), nullptr);
    // Copies from before the save. The comparisons after it are exact, so a value that was scaled
    // and not fully restored would show.
    const vec3_t diffuse = w->light_diffuse;
    const vec3_t fog = w->fog_color;
    ASSERT_TRUE(save_unit_tree("/saved.kul", w.get()));
    EXPECT_EQ(w->light_diffuse, diffuse);
    EXPECT_EQ(w->fog_color, fog);
    EXPECT_EQ(w->moon->shine_color, (vec4_t{1, 0, 0, 1}));
    const std::string text = read_back("/saved.kul");
    // In memory this colour is (1, 0, 0, 1), so finding 255 in the text proves that the scaling
    // happened on the way out. The snow's 100 below must appear as it was read.
    EXPECT_NE(text.find("shine_color: (255, 0, 0, 255)"), std::string::npos) << text;
    EXPECT_NE(text.find("color: (100, 100, 100, 255)"), std::string::npos) << text;

    owner_ptr_t<weather_state_u> again = load<weather_state_u>("/saved.kul");
    ASSERT_NE(again.get(), nullptr);
    EXPECT_EQ(again->light_diffuse.x, 1.0f);
    // These values went through a multiplication, the text and a division, so they are compared
    // with float tolerance. The x component above is exact, since 255 / 255 is 1.
    EXPECT_FLOAT_EQ(again->light_diffuse.y, diffuse.y);
    EXPECT_FLOAT_EQ(again->fog_color.z, fog.z);
    EXPECT_EQ(static_cast<const snow_u*>(again->precipitation.at(0))->color, (vec4_t{100, 100, 100, 255}));
}

// 23:00 start, slots of 120 and 1200 minutes with 60-minute transitions.
TEST_F(weather_files, the_state_at_a_time_counts_from_the_start_across_midnight)
{
    // From 1380, slot a runs to 1500 and its transition to 1560, then b runs to 2760 and its
    // transition to 2820. That is 1440 minutes in all, exactly one day. A minute before the start
    // counts as the next day: 90 becomes 1530, which lies between 1500 and 1560 and so belongs to
    // b.
    owner_ptr_t<weather_flow_u> flow =
        flow_of(" start_time: 1380\n wstates[]: .a\n wstates[]: .b\n",
                "weather_profile_state : .a {\n duration: 120\n transition_time: 60\n states[]: .w\n}\n"
                "weather_profile_state : .b {\n duration: 1200\n transition_time: 60\n states[]: .w2\n}\n"
                "weather_state : .w {\n}\nweather_state : .w2 {\n}\n");
    ASSERT_NE(flow.get(), nullptr);
    const weather_profile_u* p = flow->profiles.at(0);
    const weather_profile_state_u* a = p->wstates.at(0);
    const weather_profile_state_u* b = p->wstates.at(1);
    const struct {
        uint32_t minute;
        const weather_profile_state_u* slot;
    } cases[] = {
        {30, a},    // 30 + 1440 = 1470 < 1380 + 120
        {90, b},    // inside the first transition: the slot it leads into
        {1380, a},
        {1499, a},  // 1499 < 1500
        {1500, b},  // the transition starts; it leads into b
        // 1379 + 1440 = 2819: past b's end (1560 + 1200 = 2760), in the
        // second transition, which leads back into a.
        {1379, a},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p->get_state_at_time(c.minute), c.slot) << c.minute;
}

// Dead profiles are skipped; names compare byte for byte (the directory
// keeps them in lower case).
TEST_F(weather_files, find_profile_skips_dead_profiles_and_is_case_sensitive)
{
    // wtest.p is a prefix of wtest.p2, and wtest is a prefix of all three names, so a lookup that
    // compared only the beginning would give a wrong index. Each profile has a slot of its own,
    // which keeps the flow loadable.
    put_units("/flow.kul",
              "weather_flow : .flow {\n profiles[]: wtest.p\n profiles[]: wtest.q\n profiles[]: wtest.p2\n}\n"
              "weather_profile : wtest.p {\n wstates[]: .s1\n}\nweather_profile : wtest.q {\n wstates[]: .s2\n}\n"
              "weather_profile : wtest.p2 {\n wstates[]: .s3\n}\n" +
                  std::string(one_state) +
                  "weather_profile_state : .s2 {\n duration: 1\n states[]: .w2\n}\nweather_state : .w2 {\n}\n"
                  "weather_profile_state : .s3 {\n duration: 1\n states[]: .w3\n}\nweather_state : .w3 {\n}\n");
    owner_ptr_t<weather_flow_u> flow = load<weather_flow_u>("/flow.kul");
    ASSERT_NE(flow.get(), nullptr);
    EXPECT_EQ(flow->find_profile("wtest.q"), 1);
    EXPECT_EQ(flow->find_profile("wtest.p2"), 2);
    EXPECT_EQ(flow->find_profile("wtest.Q"), -1);
    EXPECT_EQ(flow->find_profile("wtest"), -1);
    EXPECT_EQ(flow->find_profile(""), -1);
    // The profile is destroyed in place and keeps its position in the array, so the lookup has to
    // notice that it is dead rather than find it missing.
    flow->profiles.at(0)->destroy_attributes();
    EXPECT_EQ(flow->find_profile("wtest.p"), -1);
}

// Rain into snow appends a rain clone after the snow; rain into rain adds
// nothing; a kind listed twice by the other weather comes twice.
TEST_F(weather_files, merging_precipitation_adds_only_missing_kinds)
{
    put_units("/w.kul", "weather_state : .root {\n precipitation[]: .r0\n}\n"
                        "weather_state : .snowy {\n precipitation[]: .s\n}\n"
                        "weather_state : .rainy {\n precipitation[]: .r\n}\n"
                        "weather_state : .twice {\n precipitation[]: .r2\n precipitation[]: .r3\n}\n"
                        "rain : .r0 {\n}\nsnow : .s {\n intensity: 0.5\n}\nrain : .r {\n intensity: 0.6\n}\n"
                        "rain : .r2 {\n}\nrain : .r3 {\n}\n");
    // The file also holds rain and snow blocks at top level, but only the four weather states
    // enter the array. They keep the file's order, which the indexes below rely on.
    owner_array_t<weather_state_u> all;
    ASSERT_TRUE(load_filtered_unit_array<weather_state_u>("/w.kul", all));
    ASSERT_EQ(all.count(), 4u);
    weather_state_u* snowy = all.at(1);
    weather_state_u* rainy = all.at(2);
    weather_state_u* twice = all.at(3);
    snowy->merge_precipitation(*rainy);
    ASSERT_EQ(snowy->precipitation.count(), 2u);
    EXPECT_EQ(snowy->precipitation.at(0)->kind, uint32_t(precipitation_snow));
    EXPECT_EQ(snowy->precipitation.at(1)->kind, uint32_t(precipitation_rain));
    // The added rain is a separate object with the same intensity, so the two weathers do not
    // share one unit.
    EXPECT_NE(snowy->precipitation.at(1), rainy->precipitation.at(0));
    EXPECT_FLOAT_EQ(snowy->precipitation.at(1)->intensity, 0.6f);
    // rainy already has rain, so neither of the two rains from twice is added and the count stays
    // 1.
    rainy->merge_precipitation(*twice);
    EXPECT_EQ(rainy->precipitation.count(), 1u);
    weather_state_u* empty = all.at(0);
    // With nothing there beforehand, both rains are added. The second is not held back by the
    // first, so kinds are compared with what the weather had before the merge and not with what
    // the merge has just added.
    empty->precipitation.clear();
    empty->merge_precipitation(*twice);
    EXPECT_EQ(empty->precipitation.count(), 2u);
}

// A flow the runtime could not walk is refused at load, naming the profile.
TEST_F(weather_files, flows_that_cannot_run_are_refused)
{
    // Each row spoils one thing and names part of the message it must cause. The second slot has
    // neither duration nor transition time, so its total is 0. The fifth row gives a next profile
    // and a probability but no transition time. The last row writes the difficulty as raw bits
    // that form a NaN.
    const struct {
        const char* profile_keys;
        const char* more;
        const char* logged;
    } cases[] = {
        {"", "", "has no slots"},
        {" wstates[]: .z\n",
         "weather_profile_state : .z {\n states[]: .w1\n}\nweather_state : .w1 {\n}\n",
         "zero total length"},
        {" wstates[]: .e\n", "weather_profile_state : .e {\n duration: 30\n}\n", "without weather states"},
        {" wstates[]: .e\n", "weather_profile_state : .e {\n duration: 30\n states[]: null\n}\n",
         "empty weather state"},
        {" wstates[]: .s1\n nexts[]: .p\n transition_probabilities[]: 0.5\n", one_state,
         "fewer transition times"},
        {" wstates[]: .s1\n nexts[]: null\n transition_times[]: 5\n transition_probabilities[]: 0.5\n",
         one_state, "empty next profile"},
        {" wstates[]: .s1\n difficulty: &7fc00000\n", one_state, "no number"},
    };
    for (const auto& c : cases) {
        // Without this, a message from an earlier row could satisfy the checks of the current one.
        log_.messages.clear();
        EXPECT_EQ(flow_of(c.profile_keys, c.more).get(), nullptr) << c.logged;
        EXPECT_TRUE(logged_containing(c.logged)) << c.logged;
        // Two messages are expected per row: the specific reason, and the loader's own line naming
        // the file.
        EXPECT_TRUE(logged_containing("Failed to load unit tree from file (/flow.kul)")) << c.logged;
        // Units of the refused tree may still be waiting for deferred destruction, so it is run
        // before the next row loads the same names.
        run_deferred_unit_destruction();
    }
    log_.messages.clear();
    put_units("/empty.kul", "weather_flow : .flow {\n}\n");
    EXPECT_EQ(load<weather_flow_u>("/empty.kul").get(), nullptr);
    EXPECT_TRUE(logged_containing("has no profiles"));

    // An unknown link and a broken count are the reader's refusals.
    EXPECT_EQ(flow_of(" wstates[]: .s1\n nexts[]: .nowhere\n transition_times[]: 1\n"
                      " transition_probabilities[]: 1\n",
                      one_state)
                  .get(),
              nullptr);
    // The count in brackets announces three slots, but one is given.
    EXPECT_EQ(flow_of(" wstates[3]: .s1\n", one_state).get(), nullptr);
}

// The global settings: "nil" reads as all bits set and the path is fixed.
TEST_F(weather_files, the_global_settings_read_nil_and_their_sounds)
{
    // The file is put at the class's own fixed path, and the same constant is used to load it.
    put_units(weather_def_u::path, "weather_def : .def {\n skybox_spr_default: 600\n"
                                   " thunder_sounds[]: \"/sound/thunder1.ogg\"\n"
                                   " thunder_sounds[]: \"/sound/thunder2.ogg\"\n lightning_duration: 0.2\n"
                                   " light_fade_duration: 30\n profile_change_interval: nil\n}\n");
    owner_ptr_t<weather_def_u> def = load<weather_def_u>(weather_def_u::path);
    ASSERT_NE(def.get(), nullptr);
    EXPECT_EQ(def->skybox_spr_default, 600.0f);
    ASSERT_EQ(def->thunder_sounds.count(), 2u);
    EXPECT_STREQ(def->thunder_sounds[1].c_str(), "/sound/thunder2.ogg");
    EXPECT_FLOAT_EQ(def->lightning_duration, 0.2f);
    EXPECT_EQ(def->light_fade_duration, 30u);
    // All bits set in an unsigned 32-bit value is UINT32_MAX.
    EXPECT_EQ(def->profile_change_interval, UINT32_MAX);
}

// Another class that took a weather class's name.
class squatter_u : public unit_t {
    ZL_UNIT_CLASS(squatter_u, unit_t)
};

}  // namespace

// The class is registered under this name, the one rain_u also uses, so whichever of the two comes
// first keeps it.
ZL_UNIT_ATTRIBUTES(squatter_u, "rain")

namespace {

// The group registers every class, and fails as a whole when one class
// cannot be registered, the others registered all the same.
TEST(weather_types, register_as_one_group)
{
    // The first round registers into a fresh system and takes everything out again. The second
    // starts from another system, so nothing from the first can affect it.
    ASSERT_TRUE(acquire_default_unit_system());
    const unit_bank_t& bank = get_default_unit_system()->bank();
    // rain is absent from the list on purpose: it is the name that gets taken in the second round
    // and is checked separately.
    const char* const names[] = {"timer",         "celestial_body",        "sun_state",       "moon_state",
                                 "precipitation", "snow",                  "weather_transition",
                                 "weather_state", "weather_profile_state", "weather_profile", "weather_flow",
                                 "weather_def",   "location_params",       "weather"};
    EXPECT_TRUE(register_weather_unit_types(1));
    EXPECT_EQ(bank.find("rain"), &rain_u::descriptor);
    EXPECT_TRUE(register_weather_unit_types(2));
    release_default_unit_system();

    ASSERT_TRUE(acquire_default_unit_system());
    const unit_bank_t& fresh = get_default_unit_system()->bank();
    // Registered before the group, so that the group meets a name already in use.
    ASSERT_TRUE(register_unit_type(get_default_unit_system()->bank(), &squatter_u::descriptor));
    {
        // The recorder lives just for this call, which is expected to fail, and is gone before the
        // bank is checked.
        test::recording_handler_t log;
        EXPECT_FALSE(register_weather_unit_types(1));
    }
    for (const char* name : names)
        EXPECT_NE(fresh.find(name), nullptr) << name;
    // The failed registration must not have replaced the class that held the name first.
    EXPECT_EQ(fresh.find("rain"), &squatter_u::descriptor);
    // The group reported failure but its other classes are in the bank, so they are still taken
    // out before the system is released. The result is not checked here.
    register_weather_unit_types(2);
    release_default_unit_system();
}

}  // namespace
}  // namespace zarel
