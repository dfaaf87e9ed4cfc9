#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/model_desc.h"
#include "model/model_geom.h"
#include "model/model_object.h"
#include "support/model_scene.h"
#include "zlcore/units/unit_reader.h"

namespace zarel {
namespace {


std::string material_name(const resource_tie_t<material_u>& material)
{
    return material ? material->get_item()->name().c_str() : "-";
}

class model_templates : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scene_.make_fixtures()); }

    model_desc_u* looks() { return load_model_desc("/model/test/looks.zmd"); }

    test::model_scene_t scene_;
};

// Every creation form makes a unit of its class with the look, the variant,
// the look's materials and pieces that point into the geometry's bytes; the
// unit holds one data lock on each file until it goes.
TEST_F(model_templates, creation_forms_make_set_up_units)
{
    model_desc_u* desc = looks();
    ASSERT_NE(desc, nullptr);
    const model_packet_map_t packets;
    const struct {
        const char* what;
        std::function<model_template_u*()> make;
        const unit_descriptor_t* cls;
    } forms[] = {
        {"template by index", [&] { return desc->create_template(1, 1, false); }, &model_template_u::descriptor},
        {"template by name", [&] { return desc->create_template("night", "bare", false); },
         &model_template_u::descriptor},
        {"instance by index", [&] { return desc->create_inst(1, 1, false); }, &model_inst_u::descriptor},
        {"instance by token", [&] { return desc->create_inst(test::model_token("night"), test::model_token("bare"), true); },
         &model_inst_u::descriptor},
        {"object by name", [&] { return desc->create_object("night", "bare", packets, false); },
         &model_object_u::descriptor},
        {"object by index", [&] { return desc->create_object(1, 1, packets, true); }, &model_object_u::descriptor},
    };
    for (const auto& form : forms) {
        model_template_u* model = form.make();
        ASSERT_NE(model, nullptr) << form.what;
        EXPECT_EQ(model->get_descriptor(), form.cls) << form.what;
        EXPECT_EQ(test::model_token_text(model->look), "night") << form.what;
        EXPECT_EQ(test::model_token_text(model->variant), "bare") << form.what;
        ASSERT_EQ(model->materials.count(), 2u) << form.what;
        EXPECT_EQ(material_name(model->materials[0]), "/model/test/body_night.mat") << form.what;
        EXPECT_EQ(material_name(model->materials[1]), "/material/test/glass_night.mat") << form.what;
        model_geom_u* geom = model->get_geom();
        ASSERT_NE(geom, nullptr);
        ASSERT_EQ(model->piece_count, 2u);
        EXPECT_EQ(model->part_count, 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(model->piece_positions[i], geom->get_piece_positions(i)) << form.what;
            EXPECT_EQ(model->piece_indices[i], geom->get_piece_indices(i)) << form.what;
            EXPECT_EQ(model->piece_tangents[i], geom->get_piece_tangents(i)) << form.what;
            EXPECT_EQ(model->piece_second_colors[i], geom->get_piece_second_colors(i)) << form.what;
            EXPECT_EQ(model->piece_vertex_counts[i], 4u);
            EXPECT_EQ(model->piece_index_counts[i], 6u);
        }
        EXPECT_EQ(material_name(model->get_piece_material(1)), "/material/test/glass_night.mat");
        EXPECT_EQ(desc->get_item()->fix_count, 1) << form.what;
        EXPECT_EQ(geom->get_item()->fix_count, 1) << form.what;
        destroy_unit(model);
        EXPECT_EQ(desc->get_item()->fix_count, 0) << form.what;
        EXPECT_EQ(geom->get_item()->fix_count, 0) << form.what;
    }

    // The bare form: rigid, the pieces set up, no look or variant applied.
    model_template_u* bare = desc->create_template();
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->rigid);
    EXPECT_EQ(bare->piece_count, 2u);
    EXPECT_EQ(bare->materials.count(), 0u);
    EXPECT_EQ(bare->look.value, 0u);
    destroy_unit(bare);

    // A name form that resolves nothing makes nothing and keeps no lock.
    EXPECT_EQ(desc->create_inst("dusk", "full", false), nullptr);
    EXPECT_EQ(desc->get_item()->fix_count, 0);
}

// Another look's material of a piece, without touching the template.
TEST_F(model_templates, load_piece_material_reads_another_look)
{
    model_template_u* model = looks()->create_template(0, 0, false);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(material_name(model->load_piece_material(1, 0)), "/model/test/body_night.mat");
    EXPECT_EQ(material_name(model->load_piece_material(0, 1)), "/material/test/glass.mat");
    EXPECT_FALSE(model->load_piece_material(2, 0));
    EXPECT_EQ(material_name(model->materials[0]), "/model/test/body.mat");
    EXPECT_EQ(test::model_token_text(model->look), "day");
    destroy_unit(model);
}

// Unit files name the descriptor and the look and variant by name; unknown
// names (the empty look too) fall back to 0 after the descriptor's message,
// and a geometry named in the file replaces the descriptor's.
TEST_F(model_templates, unit_files_fall_back_to_look_and_variant_zero)
{
    scene_.folder.put("def/t.kul", "KulNunit {\nmodel_template : .t {\n model_desc: \"/model/test/looks.zmd\"\n"
                                   " variant: half\n}\n}\n");
    scene_.folder.put("def/g.kul", "KulNunit {\nmodel_inst : .g {\n model_desc: \"/model/test/looks.zmd\"\n"
                                   " model_geom: \"/model/test/looks.zmg\"\n look: night\n variant: bare\n}\n}\n");
    scene_.folder.put("def/none.kul", "KulNunit {\nmodel_template : .n {\n look: day\n}\n}\n");
    test::recording_handler_t log;
    owner_ptr_t<model_template_u> loaded(load_unit_tree<model_template_u>("/def/t.kul"));
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_TRUE(log.has("[model] Unknown look name '' on model '/model/test/looks.zmd'", LOG_ERROR));
    EXPECT_TRUE(log.has("[model] Unknown variant name 'half' on model '/model/test/looks.zmd'", LOG_ERROR));
    EXPECT_EQ(test::model_token_text(loaded->look), "day");
    EXPECT_EQ(test::model_token_text(loaded->variant), "full");
    EXPECT_EQ(material_name(loaded->materials[0]), "/model/test/body.mat");
    ASSERT_NE(loaded->get_geom(), nullptr);
    EXPECT_EQ(loaded->piece_count, 2u);

    owner_ptr_t<model_inst_u> named(load_unit_tree<model_inst_u>("/def/g.kul"));
    ASSERT_NE(named.get(), nullptr);
    EXPECT_EQ(test::model_token_text(named->look), "night");
    EXPECT_TRUE(named->is_part_visible(0));
    EXPECT_FALSE(named->is_part_visible(1));

    // Without a descriptor the hook fails and the read leaves nothing.
    EXPECT_EQ(load_unit_tree<model_template_u>("/def/none.kul").get(), nullptr);
}

// A clone has its own setup: its own locks, the source's look and variant.
TEST_F(model_templates, clones_set_themselves_up)
{
    model_desc_u* desc = looks();
    model_template_u* model = desc->create_template(1, 0, false);
    ASSERT_NE(model, nullptr);
    auto* copy = static_cast<model_template_u*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(desc->get_item()->fix_count, 2);
    EXPECT_EQ(test::model_token_text(copy->look), "night");
    EXPECT_EQ(test::model_token_text(copy->variant), "full");
    EXPECT_EQ(material_name(copy->materials[1]), "/material/test/glass_night.mat");
    EXPECT_EQ(copy->piece_positions[1], model->piece_positions[1]);
    destroy_unit(copy);
    destroy_unit(model);
    EXPECT_EQ(desc->get_item()->fix_count, 0);
}

TEST(model_hookup_map, insert_keeps_the_first_value)
{
    hookup_map_t map;
    int first = 1, second = 2;
    EXPECT_TRUE(map.insert(&model_template_u::descriptor, &first));
    EXPECT_FALSE(map.insert(&model_template_u::descriptor, &second));
    EXPECT_TRUE(map.insert(nullptr, &second));
    EXPECT_EQ(map.count(), 2u);
    EXPECT_EQ(*map.value(&model_template_u::descriptor), &first);
    EXPECT_TRUE(map.set(&model_template_u::descriptor, &second));
    EXPECT_EQ(*map.value(&model_template_u::descriptor), &second);
}

class model_templates_death : public model_templates {};

// With no materials a look fills nothing, and any piece's material is out
// of bounds. (The descriptor's creation forms refuse such a pair: the
// geometry's pieces name materials it lacks; set up by hand it reaches the
// template.)
TEST_F(model_templates_death, a_piece_material_past_the_look_ends_the_program)
{
    model_desc_source_t desc;
    desc.looks = {"default"};
    desc.variants = {"default"};
    desc.parts = {{}};
    desc.material_paths = {{}};
    model_geom_source_t geom;
    geom.parts = {{"body", 0, 1, 0, 0}};
    geom.pieces = {test::quad_piece(0)};
    ASSERT_TRUE(scene_.put_model("bare", desc, geom));
    model_desc_u* descriptor = load_model_desc("/model/bare.zmd");
    ASSERT_NE(descriptor, nullptr);
    EXPECT_FALSE(descriptor->ensure_geometry());
    model_geom_u* geometry = load_model_geom("/model/bare.zmg");
    ASSERT_NE(geometry, nullptr);
    auto* model = static_cast<model_template_u*>(unit_system_t::create_unit(scene_.units(),
                                                                            &model_template_u::descriptor));
    model->set_model(descriptor, geometry, true);
    model->set_look(0, "/model");
    EXPECT_EQ(model->materials.count(), 0u);
    EXPECT_DEATH(model->get_piece_material(0), "Index outside array boundaries.");
    EXPECT_DEATH(model->get_piece_material(1), "Index outside array boundaries.");
    destroy_unit(model);
}

// Used as a hookup in code, a template or an instance ends the program.
TEST_F(model_templates_death, templates_and_instances_are_no_hookups)
{
    model_desc_u* desc = looks();
    model_template_u* models[] = {desc->create_template(0, 0, false), desc->create_inst(0, 0, false)};
    hookup_map_t map;
    test::recording_draw_context_t context;
    for (model_template_u* model : models) {
        ASSERT_NE(model, nullptr);
        const char* message = "This object can not be really used as a hookup.";
        EXPECT_DEATH(model->setup_hookup(model, placement_t{}, map), message);
        EXPECT_DEATH(model->update_hookup(map), message);
        EXPECT_DEATH(model->handler(), message);
        EXPECT_DEATH(model->draw(context), message);
        EXPECT_DEATH(model->get_placement_node(), message);
        destroy_unit(model);
    }
}

}  // namespace
}  // namespace zarel
