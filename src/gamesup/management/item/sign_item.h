// A sign: a road sign or roadside model that belongs to a road or prefab
// item, which creates it (through its controller's factory), places it, saves
// it inside its own record and draws it. It is no map item of its own and
// has no name.
//
// Built from a sign definition, a sign is a model object with its hookups
// (lamp and blink flares, board overlays, a billboard), a physics actor with
// the definition's collision shapes, and up to two ground decals projected
// onto its owner's segment: a light pool and a sun shadow.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/model_hookup.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/token.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class core_ctrl_u;
class file_t;
class ground_decal_t;
class map_read_context_t;
class model_object_u;
class node_item_u;
class physics_actor_t;
class physics_shape_t;
class r_draw_context_t;
class sign_model_u;
struct segment_t;

// One board of a sign: the labels its overlays show, each the name of a look
// of the overlay model (empty: no label).
struct sign_board_t {
    token_t road_name;
    token_t first_text;
    token_t second_text;
};

// What an owner hands a sign to stand by: the cubic Bezier curve of the road
// (its end points, and handles whose inner control points are start +
// start handle and end - end handle), the owner's tunnel type (the extra
// world packet its models take, 0 none), the traffic's side and the look of
// the sign's model (empty: the definition's).
struct sign_curve_t {
    int32_t start[3] = {0, 0, 0};  // 1/256 m
    vec3_t start_handle{0.0f, 0.0f, 0.0f};
    int32_t end[3] = {0, 0, 0};    // 1/256 m
    vec3_t end_handle{0.0f, 0.0f, 0.0f};
    uint32_t tunnel_type = 0;
    bool left_hand_traffic = false;
    token_t look;

    // A road's curve between its nodes: each handle is its node's
    // direction times a third of the road's length.
    static sign_curve_t between_nodes(const node_item_u& start, const node_item_u& end, float length);
    // The point and the unit tangent at t, in metres.
    void point_and_tangent(float t, vec3_t& point, vec3_t& tangent) const;
};

class sign_item_u : public unit_base_t {
    ZL_UNIT_CLASS_CUSTOM(sign_item_u, unit_base_t)

    static constexpr uint32_t board_count = 3;
    // The sign leans with the road's slope.
    static constexpr uint32_t flag_follow_road = 0x01000000;
    // Maps from this version on name the definition by its token; older ones
    // by its index in the resource server's sign list.
    static constexpr uint32_t token_record_version = 600;

    ~sign_item_u() override;
    // Lets go of what the sign built, then its attributes.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The record inside the owner's: always the token form. False when a
    // value could not be written.
    bool save(file_t* file) const;
    // Either form, by the file's version; every field is read whatever
    // failed before. False when a read failed or the definition's link was
    // refused.
    bool load(file_t* file, map_read_context_t& context);
    // The definition (when live), the placement values, the flags, the
    // rotation and the boards of another sign.
    void assign(const sign_item_u& other);

    // Places the sign beside its owner's curve and builds it there.
    void place(const sign_curve_t& curve);
    // The model object with its hookups, the physics actor and shapes, at
    // the placement (metres). The packet index is 0 or the tunnel type.
    // Whatever was built before goes first.
    void build(const placement_t& placement, token_t look, uint32_t packet_index);
    // The owner's three segment steps: make the decal objects the
    // definition asks for; project them onto the segment's triangles (may
    // run in the segment's build job); attach those that made triangles with
    // their materials and drop the others.
    void create_decals();
    void build_decals(const segment_t& segment);
    void attach_decals();
    // Releases shapes, actor, decals and model: the sign can be built again.
    // Knocked over stays knocked over.
    void reset();
    // The model object's hookups, once a frame.
    void update();
    void draw(r_draw_context_t& view);

    // The editor's operations. Snapping sets the position coefficient and
    // the side offset from a point clicked near the curve; the owner places
    // the sign again. Rotating adds the deltas (pitch, heading, roll in
    // degrees) to the rotation and moves the built sign at once.
    void snap_to_curve(const sign_curve_t& curve, const vec3_t& point);
    void rotate(const vec3_t& deltas);

    // The controller whose factory made the sign; null for one made
    // elsewhere, which cannot be built.
    core_ctrl_u* controller() const { return controller_; }
    // The sign's own rotation, pitch about x, heading about y, roll about z.
    quat_t own_rotation() const;

    // Persistent, in the record.
    link_ptr_t<sign_model_u> definition;
    uint32_t flags = 0;
    // Metres to the right of the curve's direction (t x up).
    float side_offset = 0.0f;
    // 0 at the curve's start, 1 at its end.
    float position_coefficient = 0.0f;
    float height = 0.0f;
    // Degrees: pitch, heading, roll.
    vec3_t rotation{0.0f, 0.0f, 0.0f};
    sign_board_t boards[board_count];

    // Built.
    owner_ptr_t<model_object_u> model;
    std::unique_ptr<physics_actor_t> actor;
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    std::unique_ptr<ground_decal_t> light_pool;
    std::unique_ptr<ground_decal_t> shadow;
    bool short_distance = false;
    // Set the first time the actor was found moving; its lamps stay dark.
    bool knocked_over = false;

private:
    friend class core_ctrl_u;

    // What the hookups read; knocked over, the lamps get no night flag and
    // the blink lamps a null value.
    hookup_map_t hookup_values(bool lit);

    core_ctrl_u* controller_ = nullptr;
    // The rotation the own rotation turns from: the built rotation without
    // the own one, so that the editor's rotating keeps the facing.
    quat_t base_rotation_;
};

}  // namespace zarel
