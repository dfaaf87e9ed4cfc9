// What the road tests share: the roadside fixture's map (models, physics,
// a resource server, a decal builder) whose controller makes roads, with
// the server holding a road definition of two looks ("two_lanes", offset 1,
// and the one-way "one_way", two lanes each) and two materials, two terrain
// profiles, a guard railing and a tunnel railing (tunnel type 2), a post
// sign and a lamp sign, three vegetation sets and a stamp; and a road
// between two new nodes.
#pragma once

#include <initializer_list>
#include <string>

#include "gamesup/management/item/core_road_item.h"
#include "roadside_fixture.h"

namespace zarel::test {

class road_fixture : public roadside_fixture {
protected:
    void SetUp() override;

    // A node appended at a position in metres.
    node_item_u* add_node(const vec3_t& metres) const;
    // A road appended to the controller between new nodes at the two
    // points, its look the named one (none for an empty name); its bounds
    // are the box around both points widened by 20 m.
    core_road_item_u* add_road(const vec3_t& from, const vec3_t& to, const std::string& look_name = "two_lanes") const;
    // Prepares each item a call at a time until its segment is ready (or
    // the calls run out), running every job it waits for on this thread.
    static void prepare_until_ready(std::initializer_list<kdop_segment_item_u*> items);
    core_resource_server_u& server() const { return *controller->resource_server.get(); }
    road_look_u* road_look(const std::string& name) const;
};

}  // namespace zarel::test
