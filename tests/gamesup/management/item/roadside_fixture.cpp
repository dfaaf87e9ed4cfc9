/*
 * Builds the scene the roadside tests run in and supplies the models, collisions and data files
 * they load. SetUp creates the controller with its physics and resources, loads the flares and
 * installs the fixture's decal builder globally; TearDown takes these down again. The put helpers
 * only write into the scene's folder, so a file has to be put there before the code that loads it
 * runs.
 */
#include "roadside_fixture.h"

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "model/model_file_writer.h"
#include "model/model_object.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

ZL_UNIT_ATTRIBUTES(roadside_ctrl_u, "roadside_ctrl")

void roadside_ctrl_u::give_world_packets(model_object_u& object, uint32_t packet_index)
{
    packet_indices.push_back(packet_index);
    test_ctrl_u::give_world_packets(object, packet_index);
}

bool quad_decal_builder_t::build(const decal_projection_t& projection, const segment_t&, decal_mesh_t& mesh)
{
    // Recorded before the check for empty, so a test can also count the boxes that gave no mesh.
    projections.push_back(projection);
    if (empty)
        return false;
    // The mesh may already hold vertices, so the indices start from its current size: a second
    // quad gets 4, 5, 6 and 5, 7, 6.
    const uint16_t base = uint16_t(mesh.vertices.size());
    // Corners run -x to +x, first at -z and then at +z, all at the centre's height; the two
    // triangles share the edge between vertices 1 and 2.
    for (float corner : {-1.0f, 1.0f})
        for (float side : {-1.0f, 1.0f}) {
            decal_vertex_t vertex{};
            vertex.position[0] = projection.centre.x + side * projection.half_size.x;
            vertex.position[1] = projection.centre.y;
            vertex.position[2] = projection.centre.z + corner * projection.half_size.z;
            mesh.vertices.push_back(vertex);
        }
    for (uint16_t index : {0, 1, 2, 1, 3, 2})
        mesh.indices.push_back(uint16_t(base + index));
    return true;
}

void roadside_fixture::SetUp()
{
    ASSERT_TRUE(scene_.make_fixtures());
    register_gamesup_unit_types(1);
    for (const unit_descriptor_t* d : {&test_ctrl_u::descriptor, &roadside_ctrl_u::descriptor})
        module_register_unit_types(registration_step_t{1}, d);
    owner_ptr_ret_t<roadside_ctrl_u> made = create_default_unit<roadside_ctrl_u>();
    // A plain pointer for the tests' use; controller_owner holds the unit, so the pointer is stale
    // once TearDown resets the owner.
    controller = made.get();
    controller_owner.adopt(made);
    ASSERT_NE(controller, nullptr);
    controller->physics_server = create_ode_physics_server();
    controller->physics_scene = controller->physics_server->create_scene(1.0f);
    controller->resource_server.move_assign(create_default_unit<core_resource_server_u>());
    // The sample flares: street lamp, beacon, and the red, amber and green
    // lamps of the traffic lights.
    put_base_files({"unit/hookup/flares.kul"});
    // The materials the sample models name, drawing nothing here.
    for (const char* name : {"material/hookup/flare.mat", "material/sign/post.mat", "material/tr_lights/housing.mat",
                             "material/railing/guard_rail.mat", "material/railing/tunnel_wall.mat",
                             "material/road/junction.mat"})
        scene_.folder.put(name, "material : \"dry.void.fx\" { }\n");
    ASSERT_TRUE(load_filtered_unit_array("/unit/hookup/flares.kul", flare_units));
    set_projected_decal_builder(&decals);
    // Cleared last, so that a test checking the log sees only messages from its own steps.
    log.messages.clear();
}

// A failed ASSERT leaves only this function: the remaining names are not copied, but the caller
// carries on.
void roadside_fixture::put_base_files(std::initializer_list<const char*> names) const
{
    for (const char* name : names) {
        const std::string text = read_text_file(std::string(MODEL_DESCRIPTIONS_DIR) + "/../base/" + name);
        ASSERT_FALSE(text.empty()) << name;
        scene_.folder.put(name, text);
    }
}

void roadside_fixture::TearDown()
{
    // The registered builder is a member of this fixture, so the global pointer must be dropped
    // before the fixture dies.
    set_projected_decal_builder(nullptr);
    flare_units.clear();
    controller_owner.reset();
    // Runs after the resets, so units whose destruction they deferred go now rather than during a
    // later test.
    run_deferred_unit_destruction();
}

void roadside_fixture::put_roadside_model(const std::string& name, const std::vector<std::string>& looks,
                                          const std::vector<std::string>& variants, uint32_t parts,
                                          const std::vector<std::pair<std::string, std::string>>& locators) const
{
    static const char* const materials[] = {"/model/test/cube.mat", "/model/test/body.mat"};
    model_desc_source_t desc;
    desc.material_count = 1;
    desc.looks = looks;
    desc.variants = variants;
    // Looks alternate between two materials, so neighbouring looks differ but the first and third
    // are the same.
    for (size_t look = 0; look < looks.size(); ++look)
        desc.material_paths.push_back({materials[look % 2]});
    desc.parts.resize(parts);
    for (auto& part : desc.parts)
        part.push_back({"visible", 0, std::vector<uint32_t>(variants.size(), 1), ""});
    model_geom_source_t geom;
    geom.radius = 3;
    for (uint32_t p = 0; p < parts; ++p) {
        // Each part has the one quad of its own number; the first part takes all the locators.
        geom.parts.push_back({"part" + std::to_string(p), p, 1, 0, p == 0 ? uint32_t(locators.size()) : 0});
        geom.pieces.push_back(quad_piece(0));
    }
    // The other parts have no locators, so their empty range starts at the end of the list: 3 when
    // there are three locators.
    for (uint32_t p = 1; p < parts; ++p)
        geom.parts[p].first_locator = uint32_t(locators.size());
    for (const auto& [locator, hookup] : locators) {
        model_geom_source_t::locator_t record;
        record.name = locator;
        record.position[1] = 2.0f;
        record.hookup = hookup;
        geom.locators.push_back(record);
    }
    ASSERT_TRUE(scene_.put_model(name, desc, geom));
}

void roadside_fixture::put_box_collision(const std::string& path, float height) const
{
    model_coll_source_t collision;
    collision.looks = {"default"};
    collision.variants = {"default"};
    collision.material_count = 1;
    collision.materials = {{2}};
    model_coll_source_t::item_t box;
    box.kind = 1;
    box.value = height;
    // Centred at half its height, the box stands on the ground: a height of 3 puts the centre at
    // 1.5 and the top at 3.
    box.position[1] = height / 2;
    box.extent[0] = box.extent[2] = 0.5f;
    box.extent[1] = height;
    collision.variant_items = {{box}};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(write_model_coll(collision, bytes, error)) << error;
    scene_.put(path, bytes);
}

}  // namespace zarel::test
