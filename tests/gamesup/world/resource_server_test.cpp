/*
 * Loads world definitions through core_resource_server_u from files the tests put into the
 * fixture's folder, then checks the lists, the log and the lookups that result. Each test gets a
 * new server; files have to be in place before load_all reads them, so the load tests write theirs
 * first. During load_all the server reports its progress to record_advance, which shares what it
 * sees with the tests through file-level variables. The last two tests load nothing and call the
 * class filter and the release of city references directly.
 */
#include "gamesup/management/core_resource_server.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "world_fixture.h"
#include "zlcore/units/unit_proxy.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// What the loading screen was told, and what the road resources looked
// like while the definitions loaded.
std::vector<std::pair<uint64_t, uint64_t>> advances;
// Borrowed from server_, which keeps the ownership. It is set only between SetUp and TearDown, so
// that the callback can look into a server that is still loading.
core_resource_server_u* loading_server = nullptr;
// -1 means that no advance found a road with lines. A check for more than 0 therefore fails both
// when nothing was sampled and when the lines were there but not pinned.
int pinned_while_loading = -1;

// Called from inside load_all. At advance 1 the road, first of the 15 kinds, is already there and
// 14 kinds are still to come, so a count above 0 shows that the pin outlasts the road's own step.
void record_advance(uint64_t current, uint64_t total)
{
    advances.emplace_back(current, total);
    // Some tests load without a road definition. The checks let those loads pass without a sample
    // instead of following a null pointer.
    if (current == 1 && loading_server && loading_server->road && loading_server->road->road_lines)
        pinned_while_loading = loading_server->road->road_lines->get_item()->fix_count;
}

// The server belongs to one test, but the callback and the variables it writes are shared by all
// tests of the program. SetUp and TearDown therefore have to reset both sides.
class resource_server : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        // Advances left by an earlier test would add to the next load: two loads of 15 would give
        // 30 entries, and the exact counts below would fail.
        advances.clear();
        pinned_while_loading = -1;
        set_map_loading_step(record_advance);
        server_.move_assign((create_default_unit<core_resource_server_u>()));
        loading_server = server_.get();
    }
    void TearDown() override
    {
        // The borrowed pointer and the callback are taken away before the server is destroyed, so
        // no later advance can reach a dead object.
        loading_server = nullptr;
        set_map_loading_step(nullptr);
        server_.reset();
    }
    // One file per kind, one or two units each.
    void put_world_set()
    {
        // The tree is used by the model, the prefab and both detail vegetation kinds, the bush by
        // dv_field alone. That overlap is what the checks on shared templates rely on.
        put_z_model("tree", {{"trunk", {0.0f, 1.0f, 2.0f}}});
        put_z_model("bush", {{"leaves", {0.0f, 1.0f, 2.0f}}});
        scene_.folder.put("road/lines.bin", "lines");
        scene_.folder.put("road/cracks.bin", "cracks");
        // Slots 0 to 2 give the paths that road_transition_texture_path builds, one for each of
        // the three transition textures expected after the load.
        for (int slot = 0; slot < 3; ++slot)
            put_texture_object("/material/road/trans" + std::to_string(slot) + ".tobj");
        put_units("/def/world/road.kul",
                  "road_def : road {\n road_lines: \"/road/lines.bin\"\n road_cracks: \"/road/cracks.bin\"\n"
                  " road_material[]: \"/model/test/cube.mat\"\n}\n");
        put_units("/def/world/terrain_material.kul",
                  "terrain_materials : terrain {\n material[]: \"/model/test/cube.mat\"\n"
                  " material[]: \"/model/test/body.mat\"\n}\n");
        // t_hill has one height and one step and is usable. t_bad has a height but no step, which
        // breaks the rule that both arrays are equally long.
        put_units("/def/world/terrain_profile.kul",
                  "terrain_profile : t_hill {\n height[]: 1\n step[]: 1\n}\n"
                  "terrain_profile : t_bad {\n height[]: 1\n}\n");
        put_units("/def/world/railing.kul", "railing_model : r_a {\n}\n");
        put_units("/def/world/building_model.kul", "building_model : b_a {\n}\n");
        // The scheme brings its own building model. b_x must not end up in building_models, which
        // holds b_a alone after the load.
        put_units("/def/world/building_scheme.kul", "building_scheme : bs_a {\n models[]: b_x\n}\n"
                                                    "building_model : b_x {\n}\n");
        put_units("/def/world/model.kul", "model_def : m_tree {\n model_desc: \"/model/tree.zmd\"\n}\n");
        put_units("/def/world/prefab.kul", "prefab_model : p_tree {\n model_desc: \"/model/tree.zmd\"\n}\n");
        put_units("/def/world/overlay.kul", "overlay_def : overlay {\n road_names[]: e55\n}\n");
        // Signs among other classes: only the signs enter the list.
        put_units("/def/world/sign.kul", "sign_model : s_a {\n}\nmover_model : s_mover {\n}\nsign_model : s_b {\n}\n");
        put_units("/def/world/tr_lights.kul", "tr_lights_model : tl_a {\n}\n");
        put_units("/def/world/vegetation_model.kul", "vegetation_model : vm_a {\n}\n");
        put_units("/def/world/vegetation.kul", "vegetation_data : v_a {\n wrap_size: 10\n}\n");
        put_units("/def/world/detail_vegetation.kul", "detail_vegetation_data : detail {\n}\n");
        // Two kinds that share the tree share its template.
        put_units("/def/world/detail_vegetation_def.kul",
                  "detail_vegetation_def : dv_grass {\n texture: \"abc\"\n model[]: \"/model/tree.zmd\"\n}\n"
                  "detail_vegetation_def : dv_field {\n texture: \"field\"\n model[]: \"/model/bush.zmd\"\n"
                  " model[]: \"/model/tree.zmd\"\n}\n");
        put_units("/def/world/stamp.kul", "stamp_data : st_a {\n}\n");
        put_units("/def/world/mover.kul", "mover_model : mv_a {\n}\n");
        put_units("/def/world/sound_item_data.kul", "sound_item_data : snd_a {\n}\n");
        put_units("/def/animated_model/mill.kul", "animated_model_data : mill {\n name: \"mill\"\n}\n");
        // A file of another class: nothing from it, and nothing said.
        put_units("/def/animated_model/other.kul", "mover_model : not_animated {\n}\n");
        put_units("/def/live_streams.kul", "live_stream_def : streams {\n stream_data[]: \"a|b|c\"\n}\n");
    }

    // Owns the server and all it loaded; raw pointers that the tests take from its lists are valid
    // only until TearDown resets it.
    owner_ptr_t<core_resource_server_u> server_;
};

TEST_F(resource_server, loads_every_kind_in_its_order)
{
    put_world_set();
    server_->load_all();

    // The first message announces the whole load and the other 15 name one kind each, which is why
    // 16 texts go with 15 advances.
    const char* steps[] = {"Loading resource server data ....", "Loading road data ....",
                           "Loading terrain data ....",         "Loading railing data ....",
                           "Loading building data ....",        "Loading model data ....",
                           "Loading prefab data ....",          "Loading sign data ....",
                           "Loading traffic lights data ....",  "Loading vegetation data ....",
                           "Loading hinges data ....",          "Loading stamp data ....",
                           "Loading movers data ....",          "Loading animated models ....",
                           "Loading sound item data ....",      "Loading live stream data ...."};
    // Looks for the steps as a subsequence of the log: next moves on only when the step now due
    // appears as an info message. Other messages may stand in between, but a step that is absent
    // or comes too early leaves next short of 16.
    size_t next = 0;
    for (const auto& message : log_.messages)
        if (next < std::size(steps) && message.first == steps[next] && message.second == LOG_INFO)
            ++next;
    EXPECT_EQ(next, std::size(steps));
    // Checked before the loop reads entries 0 to 14. Each advance has to be (1, 15), (2, 15) and
    // so on up to (15, 15).
    ASSERT_EQ(advances.size(), 15u);
    for (uint64_t i = 0; i < 15; ++i)
        EXPECT_EQ(advances[i], std::make_pair(i + 1, uint64_t(15)));
    // Together these two lines pin down the lifetime of the fix: held while the other kinds load,
    // and given back completely by the time load_all returns.
    EXPECT_GT(pinned_while_loading, 0);
    EXPECT_EQ(server_->road->road_lines->get_item()->fix_count, 0);

    // The file names one material; the second entry is the fallback that goes in front of it.
    EXPECT_EQ(server_->road->road_material.count(), 2u);
    // A refused profile keeps its slot as a null entry, so the profiles behind it keep their
    // indices. Code that walks the list has to expect nulls.
    EXPECT_EQ(server_->terrain_profiles.count(), 2u);
    EXPECT_NE(server_->terrain_profiles.at(0), nullptr);
    EXPECT_EQ(server_->terrain_profiles.at(1), nullptr);  // refused: no step
    EXPECT_EQ(server_->railings.count(), 1u);
    EXPECT_EQ(server_->building_models.count(), 1u);
    EXPECT_EQ(server_->building_schemes.count(), 1u);
    ASSERT_EQ(server_->model_defs.count(), 1u);
    // The list has a slot for each look of the model from the start, but the first is still null
    // after loading. Templates are fetched through get_model_def_template, not read from the list.
    EXPECT_EQ(server_->model_defs.at(0)->templates.count(), 2u);  // its two looks
    EXPECT_EQ(server_->model_defs.at(0)->templates.at(0), nullptr);
    EXPECT_EQ(server_->prefab_models.at(0)->templates.count(), 2u);
    ASSERT_NE(server_->overlay.get(), nullptr);
    ASSERT_EQ(server_->sign_models.count(), 2u);
    EXPECT_EQ(server_->tr_lights_models.count(), 1u);
    EXPECT_EQ(server_->vegetation_models.count(), 1u);
    EXPECT_EQ(server_->vegetation_sets.count(), 1u);
    EXPECT_EQ(server_->stamps.count(), 1u);
    EXPECT_EQ(server_->mover_models.count(), 1u);
    EXPECT_EQ(server_->sound_items.count(), 1u);
    ASSERT_EQ(server_->animated_models.count(), 1u);
    // The file with the mover_model in the animated model folder must be skipped quietly, so a
    // load error about it would count as a failure here.
    EXPECT_FALSE(log_.has_prefix("Unable to load unit defined in"));
    ASSERT_NE(server_->live_streams.get(), nullptr);
    EXPECT_EQ(server_->live_streams->stream_data.count(), 1u);

    detail_vegetation_data_u* detail = server_->detail_vegetation.get();
    ASSERT_NE(detail, nullptr);
    // Three model entries lead to two templates, numbered in order of first use: dv_grass brings
    // the tree as 0, dv_field adds the bush as 1 and then finds the tree again at 0. The kinds
    // store these indices instead of owning templates.
    ASSERT_EQ(detail->shared_templates.count(), 2u);
    detail_vegetation_def_u* grass = server_->detail_vegetation_defs.at(0);
    detail_vegetation_def_u* field = server_->detail_vegetation_defs.at(1);
    // This is the hash of "abc", worked out in the vegetation tests.
    EXPECT_EQ(grass->texture_hash, 96354u);
    ASSERT_EQ(grass->model_indices.count(), 1u);
    EXPECT_EQ(grass->model_indices[0], 0u);
    ASSERT_EQ(field->model_indices.count(), 2u);
    EXPECT_EQ(field->model_indices[0], 1u);
    EXPECT_EQ(field->model_indices[1], 0u);

    ASSERT_EQ(server_->road_transition_textures.count(), 3u);
    char path[64];
    road_transition_texture_path(2, path);
    EXPECT_STREQ(path, "/material/road/trans2.tobj");
    // Compares the loaded resource's name with the path built for slot 2, so the order of the list
    // is checked as well as its length.
    c_item_t* slot2 = server_->road_transition_textures[2].get();
    ASSERT_NE(slot2, nullptr);
    EXPECT_EQ(std::string(slot2->name().c_str()), path);
}

// Missing files leave their kinds empty with the reader's messages; the load
// goes on. Without a road definition nothing is pinned; kinds of detail
// vegetation without its settings stay unlinked.
TEST_F(resource_server, missing_files_leave_their_kinds_empty)
{
    // "abc" would hash to 96354. The hash stays 0 below because the linking step, which also fills
    // it, does not run without the detail vegetation settings.
    put_units("/def/world/detail_vegetation_def.kul", "detail_vegetation_def : dv_a {\n texture: \"abc\"\n}\n");
    put_units("/def/world/hinge.kul", "hinge_model : h_a {\n}\n");
    server_->load_all();
    EXPECT_EQ(server_->road.get(), nullptr);
    EXPECT_TRUE(log_.has("load_unit_tree() - Failed to open file (/def/world/road.kul)", LOG_ERROR));
    EXPECT_TRUE(log_.has_prefix("No road definition"));
    EXPECT_TRUE(log_.has("load_filtered_unit_array() - Failed to open file (/def/world/sign.kul)", LOG_ERROR));
    EXPECT_EQ(server_->animated_models.count(), 0u);
    EXPECT_TRUE(log_.has_prefix("Detail vegetation kinds without detail vegetation settings"));
    ASSERT_EQ(server_->detail_vegetation_defs.count(), 1u);
    EXPECT_EQ(server_->detail_vegetation_defs.at(0)->texture_hash, 0u);
    // Hinges come after the signs, whose file could not be opened, so the one hinge shows that the
    // load went on.
    EXPECT_EQ(server_->hinge_models.count(), 1u);
    // A kind whose file cannot be opened still counts as a step, so the progress reaches 15 of 15
    // whatever the folder holds.
    EXPECT_EQ(advances.size(), 15u);
}

TEST_F(resource_server, a_road_without_cracks_pins_only_its_lines)
{
    scene_.folder.put("road/lines.bin", "lines");
    put_units("/def/world/road.kul", "road_def : road {\n road_lines: \"/road/lines.bin\"\n}\n");
    server_->load_all();
    ASSERT_NE(server_->road.get(), nullptr);
    EXPECT_TRUE(log_.has("The road definition has no road_cracks: they are not kept loaded.", LOG_ERROR));
    // The lines are still pinned and released as usual; the absent cracks cost only an error
    // message.
    EXPECT_GT(pinned_while_loading, 0);
    EXPECT_EQ(server_->road->road_lines->get_item()->fix_count, 0);
}

// Look tokens and indices come from map records: what the lists lack falls
// back with a message instead of ending the program.
TEST_F(resource_server, lookups_from_map_records_fall_back)
{
    put_z_model("tree", {{"trunk", {0.0f, 1.0f, 2.0f}}});
    put_units("/def/world/model.kul", "model_def : m_tree {\n model_desc: \"/model/tree.zmd\"\n}\n");
    put_units("/def/world/prefab.kul", "prefab_model : p_tree {\n model_desc: \"/model/tree.zmd\"\n}\n");
    put_units("/def/world/terrain_material.kul",
              "terrain_materials : terrain {\n material[]: \"/model/test/cube.mat\"\n}\n");
    server_->load_all();

    prefab_model_u* prefab = server_->prefab_models.at(0);
    // The first request creates or finds the template for the look, and the second must return the
    // same object. Callers may therefore ask again for each map record without piling up
    // templates.
    model_template_u* night = server_->get_prefab_model_template(test::model_token("night"), prefab);
    ASSERT_NE(night, nullptr);
    EXPECT_EQ(test::model_token_text(night->look), "night");
    EXPECT_EQ(server_->get_prefab_model_template(test::model_token("night"), prefab), night);
    model_template_u* unknown = server_->get_prefab_model_template(test::model_token("winter"), prefab);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(test::model_token_text(unknown->look), "default");
    EXPECT_TRUE(log_.has_prefix("[model] Unknown look name 'winter'"));

    model_def_u* model = server_->model_defs.at(0);
    model_template_u* fallback = server_->get_model_def_template(test::model_token("summer"), model);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(test::model_token_text(fallback->look), "default");

    // Map indices are one lower than positions in the material list, where the fallback comes
    // first. With one material in the file, -1 gives the fallback on purpose and without a
    // message, and 0 gives cube.mat. 1 lies past the end and -2 before the start, so both give the
    // fallback and are logged.
    const struct {
        int32_t index;
        const char* material;
        bool logged;
    } materials[] = {{-1, notfound_material_path, false},
                     {0, "/model/test/cube.mat", false},
                     {1, notfound_material_path, true},
                     {-2, notfound_material_path, true}};
    for (const auto& c : materials) {
        // Without this, the message logged for index 1 would still be there for -2 and hide a
        // lookup that says nothing.
        log_.messages.clear();
        resource_tie_t<material_u> material = server_->get_terrain_material(c.index);
        ASSERT_TRUE(material) << c.index;
        EXPECT_EQ(std::string(material->get_item()->name().c_str()), c.material) << c.index;
        EXPECT_EQ(log_.has_prefix("Terrain material"), c.logged) << c.index;
    }

    EXPECT_EQ(core_resource_server_u::definition_at(server_->model_defs, 0, "model"), model);
    // Unlike materials and looks, a definition has no substitute: an index past the end gives
    // null, and the caller has to leave the record out.
    EXPECT_EQ(core_resource_server_u::definition_at(server_->model_defs, 4, "model"), nullptr);
    EXPECT_TRUE(log_.has("The model definition 4 of the map is not defined (1 are); it is left out.", LOG_ERROR));
}

// An unresolved forward reference passes the class filter like a unit of
// the class; units of other classes stay behind.
TEST_F(resource_server, the_filter_passes_forward_references)
{
    owner_array_t<unit_base_t> units;
    units.set_count(3);
    units[0].move_assign((create_default_unit<sign_model_u>()));
    units[1].move_assign((create_default_unit<unit_proxy_u>()));
    units[2].move_assign((create_default_unit<mover_model_u>()));
    owner_array_t<sign_model_u> signs;
    // Accepted units are moved, not copied: their slots in the source become null, while the mover
    // stays where it was. The accepted ones keep their order, so the proxy lands at index 1, and a
    // typed list can hold units that are still proxies.
    ASSERT_TRUE(append_filtered_units(units, &sign_model_u::descriptor, signs));
    ASSERT_EQ(signs.count(), 2u);
    EXPECT_TRUE(signs[1]->is_proxy());
    EXPECT_EQ(units[0].get(), nullptr);
    EXPECT_NE(units[2].get(), nullptr);
}

TEST_F(resource_server, cities_let_go_of_their_references)
{
    server_->cities.set_count(1);
    server_->cities[0].move_assign((create_default_unit<city_data_u>()));
    // Keeps the mover alive on its own, so that its count can still be read once the city has let
    // go.
    owner_ptr_t<mover_model_u> held(create_default_unit<mover_model_u>());
    city_data_u* city = server_->cities.at(0);
    city->references.set_count(2);
    city->references[0].assign(held.get());
    city->references[1].assign(held.get());
    // Taken after both assignments and so includes them. The city refers to the same unit twice
    // and each entry counts, hence the drop by 2.
    const uint32_t before = held->reference_count();
    server_->release_city_references();
    EXPECT_EQ(city->references.count(), 0u);
    EXPECT_EQ(held->reference_count(), before - 2);
}

}  // namespace
}  // namespace zarel
