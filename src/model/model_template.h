// A model template: a descriptor, its geometry, a look (the material set) and
// a variant, with per-piece pointers into the geometry's bytes. It is the
// first concrete model class; instances add drawing and animation, objects
// their placement and hookups. A template cannot be used as a hookup.
//
// While a template is set up it holds one data lock on its descriptor and one
// on its geometry, so the bytes its pointers reach stay where they are.
#pragma once

#include <cstdint>

#include "model/model_desc.h"
#include "model/model_geom.h"
#include "model/model_hookup.h"
#include "render/material.h"
#include "zlcore/math/sphere.h"
#include "zlcore/units/resource_tie.h"

namespace zarel {

class c_item_t;

class model_template_u : public model_hookup_u {
    ZL_UNIT_CLASS_CUSTOM(model_template_u, model_hookup_u)

    // Teardown: the per-piece arrays, the materials and the data locks.
    void destroy_attributes() override;
    // The attributes, then the clone's own setup (complete_clone).
    unit_base_t* clone() const override;
    // The geometry (the descriptor's when none is named), the pieces, and
    // the named look and variant, each falling back to 0 when unknown.
    bool on_loaded() override;

    // A template is no hookup: each of these ends the program.
    void setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map) override;
    void update_hookup(const hookup_map_t& map) override;
    void handler() override;
    void draw(r_draw_context_t& context) override;
    placement_node_t* get_placement_node() override;

    virtual void set_model(model_desc_u* desc, model_geom_u* geom, bool rigid_flag);
    virtual void set_look(uint32_t look_index, const char* directory);
    virtual void set_variant(uint32_t variant_index);

    // The piece's material under the current look (a new tie; may be empty
    // when it failed to load); an index past the pieces or the materials is
    // a broken contract.
    resource_tie_t<material_u> get_piece_material(uint32_t piece) const;
    // The material the piece would have under another look; the template is
    // left as it is. Empty when it cannot be had.
    resource_tie_t<material_u> load_piece_material(uint32_t look_index, uint32_t piece) const;
    // The whole model's sphere moved by the placement node into the world.
    sphere_t get_world_bounding_sphere();

    model_desc_u* get_desc() const { return model_desc.get(); }
    model_geom_u* get_geom() const { return model_geom.get(); }
    // The descriptor's file name, for messages.
    const char* desc_name() const;

    // Takes over the data locks the descriptor's ensure_geometry took for
    // the creating caller: the template gives them back at its teardown.
    void adopt_data_locks();

    resource_tie_t<model_desc_u> model_desc;
    resource_tie_t<model_geom_u> model_geom;
    token_t look;
    token_t variant;
    bool rigid = false;

    // One per material of the current look, in material-index order.
    array_dyn_t<resource_tie_t<material_u>> materials;
    // Per piece; pointers into the geometry's bytes (positions, normals and
    // tangents into a skinned instance's own copies). Tangents and second
    // colours stay null when the model has none.
    array_dyn_t<const float*> piece_positions;
    array_dyn_t<const float*> piece_normals;
    array_dyn_t<const float*> piece_tangents;
    array_dyn_t<const float*> piece_texcoords;
    array_dyn_t<const uint32_t*> piece_colors;
    array_dyn_t<const uint32_t*> piece_second_colors;
    array_dyn_t<const uint16_t*> piece_indices;
    array_dyn_t<uint32_t> piece_vertex_counts;
    array_dyn_t<uint32_t> piece_index_counts;
    uint32_t piece_count = 0;
    uint32_t part_count = 0;

protected:
    // The clone's setup once its attributes are copied from the source;
    // each class adds its own step after its parent's.
    virtual void complete_clone(const model_template_u& source);
    // Ties the descriptor and the geometry and points the per-piece arrays
    // into the geometry.
    void setup_pieces(model_desc_u* desc, model_geom_u* geom);
    // The named look and variant (0 when unknown) applied: steps shared by
    // the post-load hook and the clone.
    void apply_named_look_and_variant();
    // Locks the descriptor's and the geometry's data once each, for the
    // template's life.
    bool lock_data();
    void release_data_locks();
    // Whether the template holds its data locks: it is set up.
    bool holds_data() const { return locked_geom_ != nullptr; }

private:
    c_item_t* locked_desc_ = nullptr;
    c_item_t* locked_geom_ = nullptr;
};

}  // namespace zarel
