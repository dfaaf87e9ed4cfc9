/*
 * Builds the small world the road tests run in and the roads they place there. Set-up writes unit
 * definitions as text, loads them into the controller's resource server and empties the log; tests
 * then add roads whose looks are found by unit name. A road starts without a segment, and the
 * prepare loop drives its build on the calling thread.
 */
#include "road_fixture.h"

#include "gamesup/segment/segment.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

void road_fixture::SetUp()
{
    roadside_fixture::SetUp();
    controller->makes_roads = true;
    put_roadside_model("post", {"default"}, {"default"}, 1, {});
    put_box_collision("/model/post.zmc", 2.0f);
    put_roadside_model("rail", {"default"}, {"default"}, 1, {});
    core_resource_server_u& definitions = server();
    // The look order matters: a new road takes the first look, and old records name looks by
    // index, so two_lanes is 0 and one_way is 1.
    scene_.folder.put("def/world/road.kul", "KulNunit {\n"
                                            "road_def : .road {\n"
                                            " road_material[]: \"/model/test/cube.mat\"\n"
                                            " road_material[]: \"/model/test/body.mat\"\n"
                                            " road_look[]: road.two_lanes\n"
                                            " road_look[]: road.one_way\n"
                                            "}\n"
                                            "road_look : road.two_lanes {\n road_offset: 1\n road_size_left: 6\n"
                                            " road_size_right: 6\n ai_lane_count: 2\n}\n"
                                            "road_look : road.one_way {\n one_way: true\n road_size_left: 4.5\n"
                                            " road_size_right: 4.5\n ai_lane_count: 2\n}\n"
                                            "}\n");
    owner_ptr_ret_t<road_def_u> road = load_unit_tree<road_def_u>("/def/world/road.kul");
    definitions.road.adopt(road);
    // A fatal failure here leaves set-up at once, and the test body does not run.
    ASSERT_NE(definitions.road.get(), nullptr);
    load_units("/def/world/terrain_profile.kul",
               "terrain_profile : terrain.hill {\n height[]: 1\n step[]: 5\n}\n"
               "terrain_profile : terrain.flat {\n height[]: 0\n step[]: 1\n}\n",
               definitions.terrain_profiles);
    // Tests reach these by position: guard is 0 and tunnel is 1.
    load_units("/def/world/railing.kul",
               "railing_model : railing.guard {\n model_desc: \"/model/rail.zmd\"\n}\n"
               "railing_model : railing.tunnel {\n model_desc: \"/model/rail.zmd\"\n tunnel_type: 2\n}\n",
               definitions.railings);
    load_units("/def/world/sign.kul",
               "sign_model : sign.post {\n model_desc: \"/model/post.zmd\"\n model_coll: \"/model/post.zmc\"\n"
               " decal_mat: \"/model/test/cube.mat\"\n shadow_mat: \"/model/test/body.mat\"\n}\n"
               "sign_model : sign.lamp {\n model_desc: \"/model/post.zmd\"\n}\n",
               definitions.sign_models);
    load_units("/def/world/vegetation.kul",
               "vegetation_data : veg.bushes {\n}\nvegetation_data : veg.trees {\n}\nvegetation_data : veg.grass {\n}\n",
               definitions.vegetation_sets);
    load_units("/def/world/stamp.kul", "stamp_data : stamp.ruts {\n}\n", definitions.stamps);
    // Tests search the log for their own lines, so whatever loading wrote is dropped.
    log.messages.clear();
}

node_item_u* road_fixture::add_node(const vec3_t& metres) const
{
    const int32_t fixed[3] = {metres_to_fixed(metres.x), metres_to_fixed(metres.y), metres_to_fixed(metres.z)};
    return controller->append_node(fixed);
}

// The length is not set here; a test that depends on it sets it itself.
core_road_item_u* road_fixture::add_road(const vec3_t& from, const vec3_t& to, const std::string& look_name) const
{
    owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
    core_road_item_u* road = controller->append_item(made);
    if (!road)
        return nullptr;
    if (!look_name.empty())
        road->look.assign(road_look(look_name));
    // Made in its own statement because the evaluation order of call arguments is unspecified: the
    // start node must be appended before the end node.
    node_item_u* start = add_node(from);
    road->attach_nodes(start, add_node(to));
    kdop_bounds_t::add_point(road->bounds, from);
    kdop_bounds_t::add_point(road->bounds, to);
    kdop_bounds_t::widen(road->bounds, 20.0f);
    return road;
}

void road_fixture::prepare_until_ready(std::initializer_list<kdop_segment_item_u*> items)
{
    // There is no early exit: each item gets 32 calls, ready or not, so callers check
    // segment_ready() themselves.
    for (int call = 0; call < 32; ++call)
        for (kdop_segment_item_u* item : items) {
            // The first call may find no segment yet; later the pending job must finish before
            // prepare can take the build further.
            if (item->segment)
                item->segment->wait_for_job();
            item->prepare(false);
        }
}

road_look_u* road_fixture::road_look(const std::string& name) const
{
    // "one_way" looks up "road.one_way"; a unit of another type gives null.
    return dynamic_cast<road_look_u*>(find_unit_by_name(("road." + name).c_str()));
}

}  // namespace zarel::test
