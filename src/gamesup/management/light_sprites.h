// Light sprites: small glowing models (lamps, traffic lights, vehicle lights,
// the sun and moon) that the flares and the sky queue while a view is drawn
// and that are drawn together, one batch of vertices per material and packet
// array, when the view asks for them. A sprite fades out between 300 and
// 400 m and, when it has a direction, as it turns away from the camera.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/hookup/hookup_controller.h"
#include "render/parameter_packet.h"
#include "render/pnct_vertex.h"
#include "render/render_proto.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/placement.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class c_item_t;
class model_template_u;
class r_draw_context_t;

// The kinds (light_sprite_kind_t) are the flares' vocabulary and live with
// the hookups' view of the controller.

// The alpha byte of a sprite of kind 0 to 2 seen from the camera; 0 when
// nothing is to be queued (beyond 400 m, turned away, faded out).
uint8_t light_sprite_alpha(uint32_t kind, const vec3_t& camera, const placement_t& placement);

struct light_sprite_batch_t {
    light_sprite_batch_t(c_item_t* material, const packet_array_t* packets);
    ~light_sprite_batch_t();
    light_sprite_batch_t(const light_sprite_batch_t&) = delete;
    light_sprite_batch_t& operator=(const light_sprite_batch_t&) = delete;

    c_item_t* material;
    smart_proto_t proto;
    // The prototype draws the first vertex_count and index_count of them:
    // what the last drawing wrote, kept until the next one, since the view
    // draws its list after it was handed the batch.
    std::vector<pnct_vertex_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t vertex_count = 0;
    uint32_t index_count = 0;
    // What the sprites queued since the last drawing will take.
    uint32_t queued_vertices = 0;
    uint32_t queued_indices = 0;
};

struct light_sprite_t {
    link_ptr_t<model_template_u> model;
    light_sprite_batch_t* batch = nullptr;
    vec3_t position{};  // view space
    uint8_t alpha = 0;
    float intensity = 0.0f;
    uint32_t colour = 0;
};

class light_sprite_queue_t {
public:
    // Queues the sprite when it is seen; packets go to a new batch's
    // prototype. The placement is measured from the view's origin, as the
    // models the lamps hang on are placed (the view's camera_position stays
    // in map coordinates). A model without a piece queues nothing, nor does a sprite
    // that would take its batch past 65,536 vertices (16-bit indices): it
    // is left out of this drawing.
    void add(const r_draw_context_t& view, model_template_u* model, const placement_t& placement, uint32_t kind,
             float intensity, uint32_t colour, const packet_array_t* packets);
    // Fills the batches, hands those that hold sprites to the view and
    // empties the queue. Mirroring negates x and turns every triangle round.
    void draw(r_draw_context_t& view, bool mirror, float scale);
    void clear();
    // The queued sprites taken out, the queue left empty, and put back in
    // front of what is queued then: a pass drawn in between (the main view's
    // sky after its map) queues and draws only its own.
    std::vector<light_sprite_t> set_aside();
    void put_back(std::vector<light_sprite_t> sprites);

    const std::vector<light_sprite_t>& queued() const { return sprites_; }
    const std::vector<std::unique_ptr<light_sprite_batch_t>>& batches() const { return batches_; }

private:
    // The packets the batches draw with: a copy of the world packets the
    // sprite was queued with, whose camera and model packet leave the
    // view-space vertices where they stand, so that only the projection
    // moves them. Drawn with the world's own camera they would be placed by
    // the view twice, and without a model packet the effects' transform is
    // none.
    struct view_packet_set_t {
        const packet_array_t* world = nullptr;
        std::unique_ptr<array_dyn_t<link_ptr_t<parameter_packet_u>>> view;
    };

    light_sprite_batch_t* batch_for(c_item_t* material, const packet_array_t* world);
    const packet_array_t* view_packets_for(const packet_array_t* world);
    void fill(const light_sprite_t& sprite, bool mirror, float scale);

    std::vector<light_sprite_t> sprites_;
    owner_ptr_t<pp_camera_u> view_camera_;
    owner_ptr_t<pp_model_identity_u> view_model_;
    // Before the batches, whose prototypes point into them, so that they go
    // after the batches.
    std::vector<view_packet_set_t> view_packet_sets_;
    std::vector<std::unique_ptr<light_sprite_batch_t>> batches_;
};

}  // namespace zarel
