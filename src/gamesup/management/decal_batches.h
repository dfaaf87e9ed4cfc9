// The map controller's ground decals of a frame (the light pools and shadows
// of signs, the glows of traffic lights): every decal drawn for a view joins
// the batch of its material, so that all decals of one material cost one
// draw. A batch's arrays are written while the decals are added and drawn
// as they are when the view draws its list; the next drawing starts them
// again from nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/segment/decal_batch.h"
#include "gamesup/segment/segment_pp_model.h"
#include "render/parameter_packet.h"
#include "render/render_proto.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class c_item_t;
class r_draw_context_t;

class decal_batch_list_t {
public:
    // A batch's indices are 16-bit.
    static constexpr uint32_t max_batch_vertices = 0x10000;

    decal_batch_list_t() = default;
    ~decal_batch_list_t();
    decal_batch_list_t(const decal_batch_list_t&) = delete;
    decal_batch_list_t& operator=(const decal_batch_list_t&) = delete;

    // The decal's triangles join the batch of the material for the drawing
    // under way: positions moved from the decal's origin (1/256 m) to the
    // view's, every vertex of the colour (four bytes, red first), facing up.
    // Left out of this drawing: a decal that would take its batch past
    // 65,536 vertices, a decal of a batch whose prototype cannot be drawn
    // (its flag word set), triangles naming a vertex the decal lacks.
    void add(const r_draw_context_t& view, c_item_t* material, const decal_mesh_t& mesh,
             const int32_t origin[3], const uint8_t colour[4]);
    // Every batch holding triangles goes to the view's list, drawing with
    // the world packets (slot 1 the list's own model packet, at the view's
    // origin; without world packets that slot alone); the next add starts
    // a new drawing. World packets without a model slot are a broken
    // contract.
    void draw(r_draw_context_t& view, const packet_array_t* world_packets);
    // The batches go, their prototypes back to the pool.
    void clear();

    const std::vector<std::unique_ptr<decal_batch_t>>& batches() const { return batches_; }

private:
    decal_batch_t* batch_for(c_item_t* material);
    // Counts back to 0 when the last drawing is over.
    void begin_drawing();
    void set_packets(const packet_array_t* world_packets, const int32_t view_origin[3]);

    std::vector<std::unique_ptr<decal_batch_t>> batches_;
    array_dyn_t<link_ptr_t<parameter_packet_u>> packets_;
    owner_ptr_t<segment_pp_model_u> model_packet_;
    bool drawn_ = false;
};

}  // namespace zarel
