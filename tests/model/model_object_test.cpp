#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "model/model_desc.h"
#include "model/model_duplicate.h"
#include "model/model_geom.h"
#include "model/model_object.h"
#include "render/game_effect_packets.h"
#include "support/model_scene.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {
namespace {

constexpr float object_eps = 1e-4f;


// A rack: part "body" (piece 0, locators 0 to 4) and part "lid" (piece 1,
// locator 5); variant "closed" hides the lid. The locators name the units of
// hookups.kul: two lamps, a template, an instance, a duplicate, no unit,
// and a lamp on the lid.
void put_rack(const test::model_scene_t& scene)
{
    model_desc_source_t desc;
    desc.material_count = 1;
    desc.looks = {"default"};
    desc.variants = {"open", "closed"};
    desc.parts = {{}, {{"visible", 0, {1, 0}, ""}}};
    desc.material_paths = {{"/model/test/cube.mat"}};
    model_geom_source_t geom;
    geom.radius = 2;
    geom.centre[1] = 1;
    geom.parts = {{"body", 0, 1, 0, 5}, {"lid", 1, 1, 5, 1}};
    const char* hookups[] = {"lamp", "lamp", "tmpl", "inst", "dup", "nobody"};
    for (const char* name : hookups) {
        model_geom_source_t::locator_t locator;
        locator.name = std::string("l") + std::to_string(geom.locators.size());
        locator.hookup = name;
        geom.locators.push_back(locator);
    }
    geom.locators[1].position[0] = 1;
    geom.locators[5].hookup = "lamp";
    geom.locators.back().position[2] = 2;
    geom.pieces = {test::quad_piece(0), test::quad_piece(0, 1)};
    ASSERT_TRUE(scene.put_model("rack", desc, geom));
    scene.folder.put("def/hookups.kul", "KulNunit {\n"
                                        "model_object : lamp { model_desc: \"/model/test/cube.zmd\" }\n"
                                        "model_template : tmpl { model_desc: \"/model/test/cube.zmd\" }\n"
                                        "model_inst : inst { model_desc: \"/model/test/cube.zmd\" }\n"
                                        "model_duplicate : dup { }\n"
                                        "}\n");
}

class model_objects : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene_.make_fixtures());
        put_rack(scene_);
        ASSERT_TRUE(load_filtered_unit_array<model_hookup_u>("/def/hookups.kul", hookup_units_));
        ASSERT_EQ(hookup_units_.count(), 4u);
        rack_ = load_model_desc("/model/rack.zmd");
        ASSERT_NE(rack_, nullptr);
    }
    void TearDown() override
    {
        for (model_object_u* object : made_)
            destroy_unit(object);
        hookup_units_.clear();
    }

    model_object_u* object(const char* variant = "open")
    {
        model_object_u* made = rack_->create_object("default", variant, packets_, false);
        EXPECT_NE(made, nullptr);
        made_.push_back(made);
        return made;
    }
    static uint32_t count_of(const std::vector<r_proto_t*>& added, const r_proto_t* proto)
    {
        return uint32_t(std::count(added.begin(), added.end(), proto));
    }

    test::model_scene_t scene_;
    owner_array_t<model_hookup_u> hookup_units_;
    model_desc_u* rack_ = nullptr;
    model_packet_map_t packets_;
    std::vector<model_object_u*> made_;
};

// Each locator that names a unit gets its own clone of it, placed and
// attached; locator data that would end the program is left out with a
// message, and a name that names nobody is passed over silently.
TEST_F(model_objects, hookups_from_locators)
{
    model_object_u* rack = object();
    test::recording_handler_t log;
    hookup_map_t map;
    rack->create_hookups(map);
    ASSERT_EQ(rack->hookups.count(), 3u);
    EXPECT_EQ(rack->hookup_parts[0], 0u);
    EXPECT_EQ(rack->hookup_parts[1], 0u);
    EXPECT_EQ(rack->hookup_parts[2], 1u);
    EXPECT_NE(rack->hookups[0].get(), rack->hookups[1].get());
    for (uint32_t i = 0; i < 3; ++i) {
        auto* lamp = static_cast<model_object_u*>(rack->hookups[i].get());
        EXPECT_EQ(lamp->get_descriptor(), &model_object_u::descriptor);
        EXPECT_NE(lamp, hookup_units_.at(0));
        EXPECT_EQ(lamp->node.parent, &rack->node) << i;
        EXPECT_EQ(lamp->protos.count(), 1u);
    }
    EXPECT_EQ(static_cast<model_object_u*>(rack->hookups[1].get())->node.local_placement.position.x, 1.0f);
    for (const char* name : {"tmpl", "inst", "dup"}) {
        const std::string locator = std::string("l") + (name[0] == 't' ? "2" : name[0] == 'i' ? "3" : "4");
        EXPECT_TRUE(log.has("[model] Locator '" + locator + "' of model '/model/rack.zmd' names '" + name +
                                "', which cannot hang on a model.",
                            LOG_ERROR))
            << name;
    }
    EXPECT_EQ(log.messages.size(), 3u);

    EXPECT_EQ(find_model_locator(rack, "l5"), 5);
    EXPECT_EQ(find_model_locator(rack, "l9"), -1);
    EXPECT_EQ(find_model_locator(rack, "not a name"), -1);

    // An attached object is driven with its owner: updating it does nothing.
    rack->update_hookups(map);
    rack->handler();
}

// The visible parts' pieces are submitted, then the hookups of visible
// parts: a hidden part's hookup stays, undrawn, until the part is shown.
// A locator that no part's range holds has no part to be shown with: its
// hookup is left out with a message, and the others are made.
TEST_F(model_objects, a_locator_in_no_part_gets_no_hookup)
{
    model_desc_source_t desc;
    desc.material_count = 1;
    desc.looks = {"default"};
    desc.variants = {"default"};
    desc.parts = {{}};
    desc.material_paths = {{"/model/test/cube.mat"}};
    model_geom_source_t geom;
    geom.parts = {{"body", 0, 1, 0, 1}};
    geom.locators.resize(2);
    geom.locators[0].name = "inside";
    geom.locators[0].hookup = "lamp";
    geom.locators[1].name = "outside";
    geom.locators[1].hookup = "lamp";
    geom.pieces = {test::quad_piece(0)};
    ASSERT_TRUE(scene_.put_model("stray", desc, geom));
    model_object_u* stray = load_model_desc("/model/stray.zmd")->create_object("default", "default", packets_, false);
    ASSERT_NE(stray, nullptr);
    made_.push_back(stray);
    test::recording_handler_t log;
    stray->create_hookups(hookup_map_t{});
    ASSERT_EQ(stray->hookups.count(), 1u);
    EXPECT_EQ(stray->hookup_parts[0], 0u);
    EXPECT_TRUE(log.has("[model] Locator 'outside' of model '/model/stray.zmd' lies in no part: its hookup 'lamp' is "
                        "left out.",
                        LOG_ERROR));
    test::recording_draw_context_t context;
    stray->draw(context);
    EXPECT_EQ(context.added().size(), 2u);
}

TEST_F(model_objects, drawing_visible_parts_and_their_hookups)
{
    model_object_u* rack = object("closed");
    hookup_map_t map;
    rack->create_hookups(map);
    auto lamp_proto = [&](uint32_t i) { return static_cast<model_object_u*>(rack->hookups[i].get())->protos[0]; };

    test::recording_draw_context_t closed;
    rack->draw(closed);
    EXPECT_EQ(closed.added().size(), 3u);
    EXPECT_EQ(count_of(closed.added(), rack->protos[0]), 1u);
    EXPECT_EQ(count_of(closed.added(), rack->protos[1]), 0u);
    EXPECT_EQ(count_of(closed.added(), lamp_proto(2)), 0u);
    EXPECT_EQ(rack->hookups.count(), 3u);

    rack->set_part_visible(test::model_token("lid"), true);
    test::recording_draw_context_t open;
    rack->draw(open);
    EXPECT_EQ(open.added().size(), 5u);
    EXPECT_EQ(count_of(open.added(), lamp_proto(2)), 1u);

    test::recording_draw_context_t filtered;
    rack->draw_hookups(filtered, &model_duplicate_u::descriptor);
    EXPECT_TRUE(filtered.added().empty());
    rack->draw_hookups(filtered, &model_template_u::descriptor);
    EXPECT_EQ(filtered.added().size(), 3u);

    test::recording_handler_t log;
    rack->set_part_visible(test::model_token("roof"), false);
    EXPECT_TRUE(log.has("[model] Unknown part name: roof in model /model/rack.zmd.", LOG_ERROR));
}

// An attached object moves with its owner: its world placement is the
// owner's combined with the locator's.
TEST_F(model_objects, attached_objects_follow_their_owner)
{
    model_object_u* rack = object();
    hookup_map_t map;
    rack->create_hookups(map);
    placement_t owner;
    owner.position = {10, 0, 0};
    owner.orientation = quat_from_axis_angle({0, 1, 0}, float(M_PI / 2));
    model_hookup_u::set_placement(rack, owner);
    auto* lamp = static_cast<model_object_u*>(rack->hookups[1].get());
    lamp->node.update_world();
    const vec3_t at = lamp->node.world_placement.position;
    EXPECT_NEAR(at.x, 10, object_eps);
    EXPECT_NEAR(at.z, -1, object_eps);
    const sphere_t sphere = rack->get_world_bounding_sphere();
    EXPECT_NEAR(sphere.centre.x, 10, object_eps);
    EXPECT_NEAR(sphere.centre.y, 1, object_eps);
    EXPECT_EQ(sphere.radius, 2.0f);

    // Moving the owner again takes the lamp along.
    owner.position = {0, 3, 0};
    model_hookup_u::set_placement(rack, owner);
    lamp->node.update_world();
    EXPECT_NEAR(lamp->node.world_placement.position.y, 3, object_eps);
}

// The part lists are applied after the variant, then emptied; saving
// writes them again from the flags.
TEST_F(model_objects, part_lists_load_and_save)
{
    scene_.folder.put("def/rack.kul", "KulNunit {\nmodel_object : .r {\n model_desc: \"/model/rack.zmd\"\n"
                                      " variant: closed\n visible_parts[]: lid\n invisible_parts[]: body\n"
                                      " invisible_parts[]: roof\n}\n}\n");
    test::recording_handler_t log;
    owner_ptr_t<model_object_u> loaded(load_unit_tree<model_object_u>("/def/rack.kul"));
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_TRUE(log.has("[model] Unknown part name: roof in model /model/rack.zmd.", LOG_ERROR));
    EXPECT_FALSE(loaded->is_part_visible(0));
    EXPECT_TRUE(loaded->is_part_visible(1));
    EXPECT_EQ(loaded->visible_parts.count(), 0u);
    EXPECT_EQ(loaded->invisible_parts.count(), 0u);
    EXPECT_EQ(loaded->protos.count(), 2u);
    EXPECT_NE(loaded->protos[1]->material, nullptr);

    loaded->set_part_visible(test::model_token("body"), true);
    ASSERT_TRUE(loaded->prepare_save());
    ASSERT_EQ(loaded->visible_parts.count(), 2u);
    EXPECT_EQ(test::model_token_text(loaded->visible_parts[0]), "body");
    EXPECT_EQ(test::model_token_text(loaded->visible_parts[1]), "lid");
    EXPECT_EQ(loaded->invisible_parts.count(), 0u);
    ASSERT_TRUE(save_unit_tree("/def/saved.kul", loaded.get()));
    const std::string text = test::read_text_file(scene_.folder / "def/saved.kul");
    EXPECT_NE(text.find("lid"), std::string::npos) << text;
}

// The client's array reaches every prototype; the extra packet sits at
// index 1 and follows the object's world placement when it is drawn.
TEST_F(model_objects, parameter_packets_and_the_extra_packet)
{
    model_object_u* rack = object();
    shared_packet_array_t array = make_packet_array(3);
    auto* extra = static_cast<rynpp_model_u*>(unit_system_t::create_unit(scene_.units(), &rynpp_model_u::descriptor));
    rack->set_parameter_packets(array, extra);
    EXPECT_EQ((*array)[1].get(), extra);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(rack->protos[i]->packets, array.get());
    placement_t at;
    at.position = {1, 2, 3};
    model_hookup_u::set_placement(rack, at);
    test::recording_draw_context_t context;
    rack->draw(context);
    EXPECT_EQ(extra->get_matrix().at(1, 3), 2.0f);

    // The array already held, with a new extra packet: the array stays.
    const packet_array_t* held = array.get();
    array.reset();
    auto* second = static_cast<rynpp_model_u*>(unit_system_t::create_unit(scene_.units(), &rynpp_model_u::descriptor));
    rack->set_parameter_packets(rack->packets.array, second);
    ASSERT_EQ(rack->packets.array.get(), held);
    EXPECT_EQ(held->count(), 3u);
    EXPECT_EQ((*held)[1].get(), second);
    EXPECT_EQ(rack->protos[0]->packets, held);

    // A new array replaces the old one, which goes with its last holder.
    shared_packet_array_t plain = make_packet_array();
    std::weak_ptr<packet_array_t> old = rack->packets.array;
    rack->set_parameter_packets(plain, nullptr);
    EXPECT_EQ(rack->protos[0]->packets, plain.get());
    EXPECT_EQ(rack->packets.extra.get(), nullptr);
    EXPECT_TRUE(old.expired());
}

// A clone of an object with both packets gets its own array and extra
// packet; one with neither shares its source's arrays. Part flags follow.
TEST_F(model_objects, clones_copy_packets_and_parts)
{
    model_object_u* both = object();
    shared_packet_array_t array = make_packet_array(2);
    both->set_parameter_packets(
        array, static_cast<pp_model_u*>(unit_system_t::create_unit(scene_.units(), &rynpp_model_u::descriptor)));
    array_dyn_t<link_ptr_t<parameter_packet_u>> other;
    both->protos[1]->packets = &other;
    both->set_part_visible(test::model_token("lid"), false);
    auto* copy = static_cast<model_object_u*>(both->clone());
    ASSERT_NE(copy, nullptr);
    made_.push_back(copy);
    ASSERT_NE(copy->packets.array, nullptr);
    EXPECT_NE(copy->packets.array, array);
    EXPECT_NE(copy->packets.extra.get(), both->packets.extra.get());
    EXPECT_EQ((*copy->packets.array)[1].get(), copy->packets.extra.get());
    EXPECT_EQ(copy->protos[0]->packets, copy->packets.array.get());
    EXPECT_EQ(copy->protos[1]->packets, &other);
    EXPECT_FALSE(copy->is_part_visible(1));
    EXPECT_NE(copy->protos[0], both->protos[0]);

    model_object_u* neither = object();
    neither->protos[0]->packets = &other;
    auto* plain_copy = static_cast<model_object_u*>(neither->clone());
    ASSERT_NE(plain_copy, nullptr);
    made_.push_back(plain_copy);
    EXPECT_EQ(plain_copy->packets.array, nullptr);
    EXPECT_EQ(plain_copy->protos[0]->packets, &other);
    EXPECT_EQ(plain_copy->protos[1]->packets, nullptr);
}

// A duplicate draws its own prototypes for the source's visible parts, at
// its own placement.
TEST_F(model_objects, duplicates_draw_from_their_source)
{
    model_object_u* rack = object("closed");
    owner_ptr_t<model_duplicate_u> dup(
        static_cast<model_duplicate_u*>(unit_system_t::create_unit(scene_.units(), &model_duplicate_u::descriptor)));
    test::recording_draw_context_t nothing;
    dup->draw(nothing);
    EXPECT_TRUE(nothing.added().empty());

    dup->set_source(rack);
    ASSERT_EQ(dup->protos.count(), 2u);
    shared_packet_array_t array = make_packet_array(2);
    auto* extra = static_cast<rynpp_model_u*>(unit_system_t::create_unit(scene_.units(), &rynpp_model_u::descriptor));
    dup->set_parameter_packets(array, extra);
    placement_t at;
    at.position = {-4, 0, 0};
    model_hookup_u::set_placement(dup.get(), at);
    test::recording_draw_context_t context;
    dup->draw(context);
    ASSERT_EQ(context.added().size(), 1u);
    EXPECT_EQ(context.added()[0], dup->protos[0]);
    EXPECT_EQ(dup->protos[0]->packets, array.get());
    EXPECT_EQ(dup->protos[0]->material, rack->protos[0]->material);
    EXPECT_EQ(extra->get_matrix().at(0, 3), -4.0f);

    // Without packets of its own a duplicate draws with the source's, which
    // the source may replace; a new draw setup of the source (here one piece
    // instead of two) gives every duplicate new prototypes.
    owner_ptr_t<model_duplicate_u> follower(
        static_cast<model_duplicate_u*>(unit_system_t::create_unit(scene_.units(), &model_duplicate_u::descriptor)));
    follower->set_source(rack);
    shared_packet_array_t first = make_packet_array(4);
    rack->set_parameter_packets(first, nullptr);
    test::recording_draw_context_t queued;
    follower->draw(queued);
    ASSERT_EQ(follower->protos[0]->packets, first.get());
    // Replaced after the follower's drawing was queued: the array that
    // drawing reads stays whole until the follower draws again.
    std::weak_ptr<packet_array_t> was = first;
    first.reset();
    shared_packet_array_t replaced = make_packet_array();
    rack->set_parameter_packets(replaced, nullptr);
    ASSERT_FALSE(was.expired());
    EXPECT_EQ(follower->protos[0]->packets->count(), 4u);
    test::recording_draw_context_t later;
    follower->draw(later);
    EXPECT_EQ(follower->protos[0]->packets, replaced.get());
    EXPECT_TRUE(was.expired());
    model_desc_u* cube = load_model_desc("/model/test/cube.zmd");
    ASSERT_TRUE(cube && cube->ensure_geometry());
    rack->set_model(cube, cube->get_geometry(), false);
    test::recording_draw_context_t one_piece;
    follower->draw(one_piece);
    dup->draw(one_piece);
    ASSERT_EQ(follower->protos.count(), 1u);
    ASSERT_EQ(dup->protos.count(), 1u);
    EXPECT_EQ(one_piece.added().size(), 2u);
    EXPECT_EQ(follower->protos[0]->packets, rack->protos[0]->packets);
    EXPECT_EQ(dup->protos[0]->packets, array.get());
}

class model_objects_death : public model_objects {};

TEST_F(model_objects_death, partial_packets_cannot_be_cloned)
{
    const char* message = "Do not know how to clone partially set up model_object_u.";
    model_object_u* array_only = object();
    array_only->set_parameter_packets(make_packet_array(), nullptr);
    EXPECT_DEATH(array_only->clone(), message);
    model_object_u* extra_only = object();
    extra_only->packets.extra.assign(
        static_cast<pp_model_u*>(unit_system_t::create_unit(scene_.units(), &rynpp_model_u::descriptor)));
    EXPECT_DEATH(extra_only->clone(), message);
}

TEST_F(model_objects_death, misuse_in_code_ends_the_program)
{
    model_object_u* rack = object();
    hookup_map_t map;
    EXPECT_DEATH(rack->update_hookup(map), "FIXME: model_object_u as hookup is not supported yet.");
    shared_packet_array_t short_array = make_packet_array(1);
    auto* extra = static_cast<pp_model_u*>(unit_system_t::create_unit(scene_.units(), &rynpp_model_u::descriptor));
    EXPECT_DEATH(rack->set_parameter_packets(short_array, extra), "Index outside array boundaries.");
    destroy_unit(extra);

    auto* dup = static_cast<model_duplicate_u*>(hookup_units_.at(3));
    const char* hookup = "FIXME: model_duplicate_u support for hookups is not done yet.";
    EXPECT_DEATH(dup->setup_hookup(rack, placement_t{}, map), hookup);
    EXPECT_DEATH(dup->update_hookup(map), hookup);
    EXPECT_DEATH(dup->handler(), hookup);
    EXPECT_DEATH(dup->clone(), "FIXME: The cloning on model_duplicate_u is not done yet.");
}

}  // namespace
}  // namespace zarel
