// The blend materials between surfaces and the water mirror materials, over
// materials made in code whose effects come from a folder of the test's:
// the effect pairs, the terrain transition cache, the water caches and their
// clearing with the map.
#include "gamesup/segment/surface_transition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../management/map_test_support.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/terrain_cells.h"
#include "gamesup/world/road_defs.h"
#include "render/effect.h"
#include "render/effect_manager.h"
#include "render/render_context.h"
#include "support/null_render_context.h"
#include "support/resource_services.h"
#include "support/temp_folder.h"
#include "render/render_proto.h"
#include "render/resource_unit_tie.h"
#include "system/cvar.h"
#include "system/resource_item.h"

namespace zarel::test {
namespace {

std::string rfx(const std::string& name)
{
    return "effect \"" + name + "\" { render { class : \"dry\" technique_count : 1 technique { predicate { \"any\" } } } }";
}

// The effect folders: the five surfaces where their materials name them,
// and every generated blend but one overlay form and the water mirror.
class surface_transitions : public map_fixture {
protected:
    void SetUp() override
    {
        services_.start(1u << 20);
        services_.mount(folder_.path());
        set_current_render_context(&context_);
        const char* surfaces[][2] = {{"dif_spec", "ryn.dif_spec"},
                                     {"dif_spec_weight", "ryn.dif_spec.weight"},
                                     {"dif_spec_weight", "ryn.dif_spec.weight.tg0"},
                                     {"dif_spec_over", "ryn.dif_spec_over"},
                                     {"dif_spec_over", "ryn.dif_spec_over.tg0"},
                                     {"other", "ryn.other"}};
        for (const auto& s : surfaces)
            folder_.put(std::string("effect/ryn/") + s[0] + "/" + s[1] + ".rfx", rfx(s[1]));
        folder_.put("effect/ryn/water/ryn.water.rfx", rfx("ryn.water"));
        for (const char* blend :
             {"ryn.dif_spec.mask.dif_spec", "ryn.dif_spec.weight.mask.dif_spec.weight",
              "ryn.dif_spec_over.weight.dif_spec.weight", "ryn.dif_spec_over.weight.dif_spec.weight.tg0",
              "ryn.dif_spec_over.weight.dif_spec.weight.tg2", "ryn.dif_spec.weight.weight.dif_spec.weight.tg0.tg1",
              "ryn.dif_spec.weight.weight.dif_spec.weight.tg1"})
            folder_.put(std::string("effect/ryn/blend/") + blend + ".rfx", rfx(blend));
        for (const char* directory : {"/effect/ryn/dif_spec", "/effect/ryn/dif_spec_weight", "/effect/ryn/dif_spec_over",
                                      "/effect/ryn/other", "/effect/ryn/blend", "/effect/ryn/water"})
            effect_manager_add_directory(directory);
        map_fixture::SetUp();
    }
    void TearDown() override
    {
        clear_surface_material_caches();
        materials_.clear();
        textures_.clear();
        map_fixture::TearDown();
        set_current_render_context(nullptr);
        services_.stop_processes();
        services_.finish();
    }

    // A surface whose effect is the named one, with two textures of its own
    // (any items serve), a substance, a diffuse colour and slot 0's
    // parameters.
    material_u* surface(const char* effect, float value)
    {
        resource_tie_t<material_u> made = create_material();
        EXPECT_TRUE(made);
        material_t& record = *made->material();
        record.effect.assign(effect_manager_get(effect));
        for (uint32_t slot = 0; slot < 2; ++slot) {
            textures_.push_back(create_material());
            record.textures[slot].assign(textures_.back()->get_item());
        }
        record.substance = uint32_t(value);
        record.diffuse = {value, value, value, 1.0f};
        record.colours[material_colour_aux0] = {value, 0, 0, 0};
        materials_.push_back(made);
        return made.get();
    }
    c_item_t* mask()
    {
        textures_.push_back(create_material());
        return textures_.back()->get_item();
    }
    static const material_t& data(const resource_tie_t<material_u>& m) { return *m->material(); }
    static c_item_t* texture(material_u* m, uint32_t slot) { return m->material()->textures[slot].get(); }
    static std::string slot_name(const resource_tie_t<material_u>& m, uint32_t slot)
    {
        return data(m).texture_names[slot].c_str();
    }
    static resource_tie_t<material_u> tie(material_u* m) { return resource_tie_t<material_u>(m); }

    temp_folder_t folder_;
    resource_services_t services_;
    null_render_context_t context_;
    std::vector<resource_tie_t<material_u>> materials_;
    std::vector<resource_tie_t<material_u>> textures_;
};

TEST_F(surface_transitions, surfaces_are_known_by_their_effect_files)
{
    EXPECT_EQ(surface_effect_of(surface("ryn.dif_spec.weight.tg0", 1)), SURFACE_weighted_tg0);
    EXPECT_STREQ(material_effect_file(surface("ryn.dif_spec_over", 1)), "/effect/ryn/dif_spec_over/ryn.dif_spec_over.rfx");
    EXPECT_EQ(surface_effect_of(surface("ryn.other", 1)), SURFACE_other);
    EXPECT_EQ(surface_effect_of(nullptr), SURFACE_other);
}

// Every pair: the blend's effect, which surface is the base, the swapped
// flag; unsupported pairs fall back to the plain mask blend with a line.
TEST_F(surface_transitions, road_transitions_follow_the_pair_of_effects)
{
    const struct {
        const char* a;
        const char* b;
        const char* blend;
        bool swapped;
        bool overlay;
    } cases[] = {
        {"ryn.dif_spec", "ryn.dif_spec", "ryn.dif_spec.mask.dif_spec", false, false},
        {"ryn.dif_spec.weight", "ryn.dif_spec.weight", "ryn.dif_spec.weight.mask.dif_spec.weight", false, false},
        {"ryn.dif_spec_over", "ryn.dif_spec.weight", "ryn.dif_spec_over.weight.dif_spec.weight", true, true},
        {"ryn.dif_spec_over", "ryn.dif_spec.weight.tg0", "ryn.dif_spec_over.weight.dif_spec.weight.tg0", true, true},
        {"ryn.dif_spec_over.tg0", "ryn.dif_spec.weight", "ryn.dif_spec_over.weight.dif_spec.weight.tg2", true, true},
        {"ryn.dif_spec.weight", "ryn.dif_spec_over", "ryn.dif_spec_over.weight.dif_spec.weight", false, true},
        {"ryn.dif_spec.weight", "ryn.dif_spec_over.tg0", "ryn.dif_spec_over.weight.dif_spec.weight.tg2", false, true},
        {"ryn.dif_spec.weight.tg0", "ryn.dif_spec_over", "ryn.dif_spec_over.weight.dif_spec.weight.tg0", false, true},
        {"ryn.dif_spec", "ryn.dif_spec.weight", "ryn.dif_spec.mask.dif_spec", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        material_u* a = surface(c.a, 2);
        material_u* b = surface(c.b, 4);
        c_item_t* map = mask();
        bool swapped = !c.swapped;
        const resource_tie_t<material_u> made = create_surface_transition(tie(a), tie(b), map, swapped);
        ASSERT_TRUE(made);
        EXPECT_EQ(swapped, c.swapped);
        EXPECT_EQ(std::string(material_effect_file(made.get())), std::string("/effect/ryn/blend/") + c.blend + ".rfx");
        material_u* base = c.swapped ? b : a;
        material_u* over = c.swapped ? a : b;
        EXPECT_EQ(data(made).diffuse.x, 3.0f);
        EXPECT_EQ(data(made).textures[1].get(), map);
        if (c.overlay) {
            EXPECT_EQ(data(made).textures[0].get(), texture(base, 0));
            EXPECT_EQ(data(made).textures[2].get(), texture(over, 0));
            EXPECT_EQ(data(made).textures[3].get(), texture(over, 1));
            EXPECT_EQ(slot_name(made, 1), "transition_map");
            EXPECT_EQ(slot_name(made, 3), "specular_map");
            EXPECT_EQ(data(made).substance, base->material()->substance);
            EXPECT_EQ(data(made).colours[material_colour_aux0 + 2].x, over->material()->colours[material_colour_aux0].x);
        } else {
            EXPECT_EQ(data(made).textures[0].get(), texture(b, 0));
            EXPECT_EQ(data(made).textures[2].get(), texture(a, 0));
            EXPECT_EQ(slot_name(made, 1), "texture_mask");
            EXPECT_EQ(data(made).substance, 2u);
            EXPECT_EQ(data(made).colours[material_colour_aux0].x, 0.0f);
        }
        EXPECT_EQ(slot_name(made, 0), "texture_base");
        EXPECT_EQ(slot_name(made, 2), "texture_over");
    }
    EXPECT_TRUE(log.has("Attempt to create transition between unsupported effects: "
                        "/effect/ryn/dif_spec/ryn.dif_spec.rfx (anonymous) and "
                        "/effect/ryn/dif_spec_weight/ryn.dif_spec.weight.rfx (anonymous).",
                        LOG_ERROR));

    // A blend effect that is not there: logged, the material has none.
    bool swapped = false;
    const resource_tie_t<material_u> made =
        create_surface_transition(tie(surface("ryn.dif_spec_over.tg0", 1)), tie(surface("ryn.dif_spec.weight.tg0", 1)),
                                  mask(), swapped);
    ASSERT_TRUE(made);
    EXPECT_EQ(data(made).effect.get(), nullptr);
    EXPECT_TRUE(log.has("Can not create the effect 'ryn.dif_spec_over.weight.dif_spec.weight.tg0.tg2.fx'", LOG_ERROR));
}

// (A, B, f) twice is one material; (B, A, f) and (A, B, not f) are others;
// an unsupported pair is logged and built; the caches go with the map.
TEST_F(surface_transitions, terrain_transitions_are_shared_by_pair_and_flag)
{
    material_u* a = surface("ryn.dif_spec.weight", 2);
    material_u* b = surface("ryn.dif_spec.weight.tg0", 6);
    const resource_tie_t<material_u> first = get_terrain_transition(tie(a), tie(b), false);
    ASSERT_TRUE(first);
    EXPECT_EQ(get_terrain_transition(tie(a), tie(b), false).get(), first.get());
    const resource_tie_t<material_u> swapped = get_terrain_transition(tie(b), tie(a), false);
    const resource_tie_t<material_u> texgen = get_terrain_transition(tie(a), tie(b), true);
    EXPECT_NE(swapped.get(), first.get());
    EXPECT_NE(texgen.get(), first.get());
    EXPECT_STREQ(material_effect_file(first.get()),
                 "/effect/ryn/blend/ryn.dif_spec.weight.weight.dif_spec.weight.tg1.rfx");
    EXPECT_STREQ(material_effect_file(texgen.get()),
                 "/effect/ryn/blend/ryn.dif_spec.weight.weight.dif_spec.weight.tg0.tg1.rfx");
    EXPECT_EQ(data(first).textures[0].get(), texture(a, 0));
    EXPECT_EQ(data(first).textures[1].get(), texture(b, 0));
    EXPECT_EQ(slot_name(first, 1), "texture_over");
    EXPECT_EQ(data(first).colours[material_colour_aux0 + 1].x, 6.0f);
    EXPECT_EQ(data(first).substance, 6u);
    EXPECT_EQ(data(first).diffuse.x, 4.0f);

    // Without a texture of its own the second takes the first's.
    b->material()->textures[0].assign(nullptr);
    const resource_tie_t<material_u> bare = get_terrain_transition(tie(a), tie(b), true);
    EXPECT_EQ(bare.get(), texgen.get());
    const resource_tie_t<material_u> fresh = get_terrain_transition(tie(b), tie(a), true);
    EXPECT_EQ(data(fresh).textures[1].get(), texture(a, 0));

    EXPECT_TRUE(get_terrain_transition(tie(surface("ryn.dif_spec", 1)), tie(a), false));
    EXPECT_TRUE(log.has("Attempt to create terrain transition between unsupported effects: "
                        "/effect/ryn/dif_spec/ryn.dif_spec.rfx (anonymous) and "
                        "/effect/ryn/dif_spec_weight/ryn.dif_spec.weight.rfx (anonymous).",
                        LOG_ERROR));
    uint32_t terrain = 0, water = 0, reverse = 0;
    surface_material_cache_counts(terrain, water, reverse);
    EXPECT_EQ(terrain, 5u);
    controller->clear_map();
    surface_material_cache_counts(terrain, water, reverse);
    EXPECT_EQ(terrain, 0u);
}

// The server's lists name their materials without loading them: a blend
// asked for before anything drew those materials reads them in first,
// rather than leaving the piece (the road's side strips) without a
// material, which draws nothing and lets the sky show through.
TEST_F(surface_transitions, blends_read_in_materials_not_yet_loaded)
{
    folder_.put("material/verge/asphalt.mat", "material : \"ryn.dif_spec.weight.fx\" {\n"
                                              "\tdiffuse : { 0.4, 0.4, 0.4, 1.0 }\n}\n");
    folder_.put("material/verge/grass.mat", "material : \"ryn.dif_spec.weight.fx\" {\n"
                                            "\tdiffuse : { 0.2, 0.6, 0.2, 1.0 }\n}\n");
    const auto named = [](const char* name) {
        resource_request_t request;
        request.mode = 5;  // named, not loaded, one reference for the caller
        request.name = name;
        request.expected_class = &material_u::descriptor;
        c_item_t* item = current_memory_manager()->get_resource(request);
        resource_tie_t<material_u> made;
        if (item && item->get_unit())
            made.assign(static_cast<material_u*>(item->get_unit()));
        if (item)
            item->release_reference();
        return made;
    };
    const struct {
        const char* name;
        bool terrain;
    } cases[] = {{"terrain", true}, {"road joint", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_surface_material_caches();
        const resource_tie_t<material_u> asphalt = named("/material/verge/asphalt.mat");
        const resource_tie_t<material_u> grass = named("/material/verge/grass.mat");
        ASSERT_TRUE(asphalt && grass);
        // Let go by the pool, as an unused material may be.
        for (material_u* m : {asphalt.get(), grass.get()})
            if (m->material())
                m->unload();
        ASSERT_EQ(asphalt->material(), nullptr);
        ASSERT_EQ(grass->material(), nullptr);
        bool swapped = true;
        const resource_tie_t<material_u> made = c.terrain ? get_terrain_transition(asphalt, grass, false)
                                                          : create_surface_transition(asphalt, grass, mask(), swapped);
        ASSERT_TRUE(made);
        EXPECT_STREQ(material_effect_file(made.get()),
                     c.terrain ? "/effect/ryn/blend/ryn.dif_spec.weight.weight.dif_spec.weight.tg1.rfx"
                               : "/effect/ryn/blend/ryn.dif_spec.weight.mask.dif_spec.weight.rfx");
        EXPECT_FLOAT_EQ(data(made).diffuse.y, 0.5f);
        EXPECT_FLOAT_EQ(data(made).diffuse.x, 0.3f);
    }
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, LOG_ERROR) << message.first;

    // A side with no material makes no blend, without a word; a named
    // material whose record cannot be had is said.
    EXPECT_FALSE(get_terrain_transition(named("/material/verge/asphalt.mat"), resource_tie_t<material_u>(), true));
    EXPECT_TRUE(log.messages.empty());
    const resource_tie_t<material_u> missing = named("/material/verge/missing.mat");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(get_terrain_transition(named("/material/verge/asphalt.mat"), missing, true));
    EXPECT_TRUE(log.has("Can not create terrain transition between '/material/verge/asphalt.mat' and "
                        "'/material/verge/missing.mat': a material can not be loaded.",
                        LOG_ERROR));
}

TEST(water_texture_numbers, are_c_integers_after_the_prefix)
{
    const struct {
        const char* name;
        int32_t number;
    } cases[] = {{"/procedural/precise_water12.tobj", 12},
                 {"/procedural/precise_water0x1f.tobj", 31},
                 {"/procedural/precise_water017.tobj", 15},
                 {"/procedural/other3.tobj", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(water_texture_number(c.name), c.number) << c.name;
}

// One mirror material a surface and level, a full copy of the surface with
// the mirror effect (missing here, without a line) and the level's texture
// in slot 2; the reverse cache knows its source. A removed level forgets
// only the first material that mirrors it.
TEST_F(surface_transitions, water_materials_mirror_their_level)
{
    const int32_t level = controller->acquire_water_level(10.0f);
    ASSERT_EQ(level, 0);
    material_u* sea = surface("ryn.dif_spec", 3);
    material_u* lake = surface("ryn.dif_spec.weight", 5);
    const resource_tie_t<material_u> mirror = get_water_material(tie(sea), *controller, 0);
    ASSERT_TRUE(mirror);
    EXPECT_FALSE(log.has("Can not create the effect 'ryn.water.mirror.fx'", LOG_ERROR));
    EXPECT_EQ(get_water_material(tie(sea), *controller, 0).get(), mirror.get());
    EXPECT_EQ(data(mirror).effect.get(), nullptr);
    EXPECT_EQ(data(mirror).substance, 3u);
    EXPECT_EQ(data(mirror).textures[0].get(), texture(sea, 0));
    EXPECT_EQ(slot_name(mirror, 2), "texture_mirror");
    EXPECT_EQ(get_water_source_material(mirror.get()), sea);
    EXPECT_EQ(get_water_source_item(mirror->get_item()), sea->get_item());
    EXPECT_EQ(get_water_source_material(sea), nullptr);

    const resource_tie_t<material_u> second = get_water_material(tie(lake), *controller, 0);
    uint32_t terrain = 0, water = 0, reverse = 0;
    surface_material_cache_counts(terrain, water, reverse);
    EXPECT_EQ(water, 2u);
    controller->release_water_level(10.0f);
    surface_material_cache_counts(terrain, water, reverse);
    EXPECT_EQ(water, 1u);
    EXPECT_EQ(reverse, 1u);
    EXPECT_EQ(get_water_source_material(mirror.get()), nullptr);
    EXPECT_EQ(get_water_source_material(second.get()), lake);
}

// The cube view draws plain water: a water piece is keyed and drawn with its
// mirror material's source there, and keeps the mirror material itself.
TEST_F(surface_transitions, the_cube_cache_draws_water_with_its_source_material)
{
    ASSERT_EQ(controller->acquire_water_level(10.0f), 0);
    material_u* sea = surface("ryn.dif_spec", 3);
    const resource_tie_t<material_u> mirror = get_water_material(tie(sea), *controller, 0);
    ASSERT_TRUE(mirror);
    segment_t segment;
    test_item_u* item = add_item({0, 0, 0}, {1, 1, 1});
    item->segment = &segment;
    segment.owner.assign(item);
    segment.flags = SEGF_ready | SEGF_shown;
    segment_data_t& piece = *segment_append_piece(segment);
    piece.vertices.set_count(3);
    piece.indices.set_count(3);
    piece.flags = SEGP_water;
    segment_setup_piece_render(segment, 0, mirror->get_item(), 0);

    segment_cache_cube_u& cube = *controller->segment_cache_cube.get();
    cube.cache_segment(&segment);
    ASSERT_NE(piece.cache_entries[1], nullptr);
    EXPECT_EQ(piece.cache_entries[1]->key.material, sea->get_item());
    EXPECT_EQ(piece.cache_entries[1]->proto->material, sea->get_item());
    EXPECT_EQ(piece.proto->material, mirror->get_item());
    cube.uncache_item(item, false);
    cube.refill_buffers();
    EXPECT_EQ(cube.entry_count(), 0u);
    item->segment = nullptr;
    controller->release_water_level(10.0f);
}

// The right terrain of a road on a water surface (the water effect, a
// positive water parameter) holds a use of the water level at the
// segment's height and draws the level's mirror when reflections are on;
// with "g_reflection" 0, a water parameter of 0, or a third level (logged),
// it stays an ordinary piece. The left side is never water.
TEST_F(surface_transitions, terrain_on_water_takes_a_water_level)
{
    cvar_t reflection;
    std::strcpy(reflection.name, "g_reflection");
    std::strcpy(reflection.default_text, "1");
    cvar_register(&reflection, false);
    // The server's definition lists hold material ties.
    const resource_tie_installer_t ties;
    controller->resource_server.move_assign(create_default_unit<core_resource_server_u>());
    owner_ptr_ret_t<terrain_materials_u> list = create_default_unit<terrain_materials_u>();
    controller->resource_server->terrain_materials.adopt(list);
    resource_tie_array_t<material_u>& materials = controller->resource_server->terrain_materials->material;
    ASSERT_TRUE(materials.set_count(3));
    materials[0].assign(surface("ryn.dif_spec", 1));
    materials[1].assign(surface("ryn.water", 1));
    materials[2].assign(surface("ryn.water", 0));
    const struct {
        const char* what;
        const char* reflection;
        int16_t material;
        uint32_t levels_before;
        bool water;
    } cases[] = {
        {"water", "1", 0, 0, true},
        {"reflections off", "0", 0, 0, false},
        {"no water parameter", "1", 1, 0, false},
        {"a third level", "1", 0, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.messages.clear();
        ASSERT_TRUE(cvar_set_value(&reflection, c.reflection));
        for (uint32_t i = 0; i < c.levels_before; ++i)
            ASSERT_GE(controller->acquire_water_level(100.0f * float(i + 1)), 0);
        owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
        core_road_item_u* road = controller->append_item(made);
        ASSERT_NE(road, nullptr);
        road->right.terrain_shader = uint16_t(c.material);
        road->left.terrain_shader = uint16_t(c.material);
        {
            segment_t segment;
            segment.owner.assign(road);
            segment.origin_metres = {0, 7.0f, 0};
            segment.first_terrain_piece = 0;
            ASSERT_NE(segment_append_piece(segment), nullptr);
            road_build_data_t data;
            data.right_terrain_quads = data.left_terrain_quads = 1;
            data.slot_count = 1;
            segment_setup_terrain_pieces(segment, data, *road);
            const segment_data_t& piece = segment.pieces[0];
            EXPECT_EQ((piece.flags & SEGP_water) != 0, c.water);
            EXPECT_EQ(controller->water_levels.size(), c.levels_before + (c.water ? 1u : 0u));
            EXPECT_EQ(log.has("Maximal water level count exceeded!", LOG_ERROR), c.levels_before == 2);
            if (c.water) {
                EXPECT_FLOAT_EQ(piece.water_level, 7.0f);
                ASSERT_NE(piece.proto.get(), nullptr);
                const resource_tie_t<material_u> mirror =
                    get_water_material(tie(materials.at(1)), *controller, uint32_t(c.levels_before));
                EXPECT_EQ(piece.proto->material, mirror->get_item());
            }
        }
        // The piece gave its use back with the segment.
        for (uint32_t i = 0; i < c.levels_before; ++i)
            controller->release_water_level(100.0f * float(i + 1));
        EXPECT_TRUE(controller->water_levels.empty());
    }
    cvar_unregister(&reflection);
    controller->resource_server.reset();
}

}  // namespace
}  // namespace zarel::test
