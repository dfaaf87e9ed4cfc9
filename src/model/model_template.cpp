/*
 * Turns a model descriptor and its geometry into per-piece arrays and a list of materials, and
 * keeps the names of the look and variant in use. Loading and cloning both go through setup_pieces
 * and then apply_named_look_and_variant; they differ in that a load adopts data locks and a clone
 * takes its own. The piece arrays point into the geometry's data, so they depend on that data
 * staying in place. The hookup methods here end the program, and a class that is placed in the
 * world must override them.
 */
#include "model/model_template.h"

#include "model/model_desc.h"
#include "model/model_geom.h"
#include "render/material.h"
#include "system/log.h"
#include "system/resource_item.h"
#include "ufs/path.h"
#include "zlcore/math/placement_node.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(model_template_u, "model_template", ZL_ATTR(model_desc), ZL_ATTR(model_geom), ZL_ATTR(look),
                   ZL_ATTR(variant), ZL_ATTR(rigid))

namespace {

[[noreturn]] void not_a_hookup() { ZL_FATAL("This object can not be really used as a hookup."); }

template <typename... T>
void set_counts(uint32_t count, T&... arrays)
{
    (arrays.set_count(count), ...);
}

}  // namespace

void model_template_u::destroy_attributes()
{
    set_counts(0, piece_positions, piece_normals, piece_tangents, piece_texcoords, piece_colors, piece_second_colors,
               piece_indices, piece_vertex_counts, piece_index_counts);
    materials.clear();
    // The locked item pointers hold no reference of their own, so the locks must go while the ties
    // to the descriptor and geometry still stand, before the unit table is destroyed.
    release_data_locks();
    destroy_unit_table(&descriptor, this);
    model_hookup_u::destroy_attributes();
}

unit_base_t* model_template_u::clone() const
{
    unit_base_t* copy = clone_unit_of_class(get_descriptor(), this);
    // The call is virtual, so a derived class finishes its own copy, reading what it needs from
    // the source.
    if (copy)
        static_cast<model_template_u*>(copy)->complete_clone(*this);
    return copy;
}

void model_template_u::complete_clone(const model_template_u&)
{
    // Both ties are tested first because lock_data follows them unchecked. The lock comes before
    // setup_pieces, which takes pointers into the data. If it fails, clone still returns the copy,
    // but no pieces or materials are set up here.
    if (!model_desc || !model_geom || !lock_data())
        return;
    setup_pieces(model_desc.get(), model_geom.get());
    apply_named_look_and_variant();
}

bool model_template_u::on_loaded()
{
    model_desc_u* desc = model_desc.get();
    if (!desc) {
        string_local_t<256> name;
        get_name(name);
        log_error("[model] The model template '%s' names no model descriptor.", name.c_str());
        return false;
    }
    // A geometry named by the template is given to the descriptor before ensure_geometry runs; the
    // descriptor's geometry is then taken back as the template's own.
    if (model_geom)
        desc->set_geometry(model_geom.get());
    if (!desc->ensure_geometry())
        return false;
    model_geom.assign(desc->get_geometry());
    setup_pieces(desc, desc->get_geometry());
    // This has to follow setup_pieces, which assigns the ties whose items are recorded here.
    adopt_data_locks();
    apply_named_look_and_variant();
    return true;
}

// A descriptor without looks or variants has no index 0 to fall back to:
// the template then keeps no materials, or its variant name, as it is.
void model_template_u::apply_named_look_and_variant()
{
    model_desc_u* desc = model_desc.get();
    const int32_t look_index = desc->find_look(look);
    // A name that is not found gives a negative index and falls back to look 0. set_look then
    // writes the chosen look's name into look, so an unknown name does not survive.
    if (desc->get_look_count() > 0)
        set_look(look_index < 0 ? 0 : uint32_t(look_index), desc->get_directory().c_str());
    const int32_t variant_index = desc->find_variant(variant);
    if (desc->get_variant_count() > 0)
        variant = desc->get_variant_name(variant_index < 0 ? 0 : uint32_t(variant_index));
}

void model_template_u::setup_hookup(model_hookup_u*, const placement_t&, const hookup_map_t&) { not_a_hookup(); }
void model_template_u::update_hookup(const hookup_map_t&) { not_a_hookup(); }
void model_template_u::handler() { not_a_hookup(); }
void model_template_u::draw(r_draw_context_t&) { not_a_hookup(); }
placement_node_t* model_template_u::get_placement_node() { not_a_hookup(); }

// The materials are left as they were. set_look reads the descriptor assigned here, so it has to
// be called after this, not before.
void model_template_u::set_model(model_desc_u* desc, model_geom_u* geom, bool rigid_flag)
{
    setup_pieces(desc, geom);
    rigid = rigid_flag;
}

void model_template_u::setup_pieces(model_desc_u* desc, model_geom_u* geom)
{
    // Locks on other files than the new ones would outlive the ties that
    // keep those files' items alive.
    if (locked_desc_ && (!desc || !geom || desc->get_item() != locked_desc_ || geom->get_item() != locked_geom_))
        release_data_locks();
    model_desc.assign(desc);
    model_geom.assign(geom);
    // Without a geometry both counts are 0: the arrays are emptied, and the piece_count tests
    // below keep the null pointer from being followed.
    piece_count = geom ? geom->get_piece_count() : 0;
    part_count = geom ? geom->get_part_count() : 0;
    set_counts(piece_count, piece_positions, piece_normals, piece_tangents, piece_texcoords, piece_colors,
               piece_second_colors, piece_indices, piece_vertex_counts, piece_index_counts);
    // Piece 0 decides whether the model keeps tangents and second colours;
    // the geometry's check makes every piece agree with it.
    const bool tangents = piece_count && geom->get_piece_tangents(0);
    const bool second_colors = piece_count && geom->get_piece_second_colors(0);
    for (uint32_t i = 0; i < piece_count; ++i) {
        const zmg_piece_t* piece = geom->get_piece(i);
        // Only pointers are stored, not vertices, so a geometry whose data moves needs its pieces
        // set up again.
        piece_positions[i] = geom->get_piece_positions(i);
        piece_normals[i] = geom->get_piece_normals(i);
        piece_texcoords[i] = geom->get_piece_texcoords(i);
        piece_colors[i] = geom->get_piece_colors(i);
        piece_indices[i] = geom->get_piece_indices(i);
        piece_second_colors[i] = second_colors ? geom->get_piece_second_colors(i) : nullptr;
        piece_tangents[i] = tangents ? geom->get_piece_tangents(i) : nullptr;
        piece_vertex_counts[i] = piece->vertex_count;
        piece_index_counts[i] = piece->index_count;
    }
}

void model_template_u::set_look(uint32_t look_index, const char* directory)
{
    materials.clear();
    model_desc_u* desc = model_desc.get();
    if (!desc)
        return;
    const uint32_t count = desc->get_material_count();
    materials.reserve(count);
    for (uint32_t m = 0; m < count; ++m) {
        std::string stored, path;
        // A material without a path in this look still adds an empty tie, which keeps positions
        // equal to material indices: if material 1 of 3 has no path, material 2 is still found at
        // index 2.
        resource_tie_t<material_u> material;
        if (desc->get_material_path(stored, look_index, m)) {
            // A stored path with a leading slash is used as it stands; any other is taken relative
            // to the directory.
            if (stored.starts_with('/'))
                path = stored;
            else
                join_path(directory, stored.c_str(), path);
            material = load_material(path.c_str());
        }
        materials.append_move(materials.count() - 1, std::move(material));
    }
    look = desc->get_look_name(look_index);
}

void model_template_u::set_variant(uint32_t variant_index)
{
    if (model_desc_u* desc = model_desc.get())
        variant = desc->get_variant_name(variant_index);
}

// The piece leads to a material index and that to the list filled by set_look, so pieces with the
// same index share one material.
resource_tie_t<material_u> model_template_u::get_piece_material(uint32_t piece) const
{
    // The piece arrays answer the bad piece index; the materials a material
    // index past the look's.
    (void)piece_vertex_counts[piece];
    return materials[model_geom->get_piece_material_index(piece)];
}

// Loads the material a piece would have in any look without changing the current one. Indices out
// of range give an empty tie here.
resource_tie_t<material_u> model_template_u::load_piece_material(uint32_t look_index, uint32_t piece) const
{
    model_desc_u* desc = model_desc.get();
    if (!desc || !model_geom || look_index >= desc->get_look_count() || piece >= piece_count)
        return {};
    std::string path;
    if (!desc->get_resolved_material_path(path, look_index, model_geom->get_piece_material_index(piece)))
        return {};
    return load_material(path.c_str());
}

// The stored centre is turned by the node's orientation and then moved by its position, while the
// radius stays as it is. A centre of (1, 0, 0) with radius 2, on a node at (10, 0, 0) turned half
// round about z, gives (9, 0, 0) and radius 2. Without a geometry the result is a point at the
// node.
sphere_t model_template_u::get_world_bounding_sphere()
{
    float stored[4] = {0, 0, 0, 0};
    if (model_geom)
        model_geom->get_bounding_sphere(-1, stored);
    placement_node_t* node = get_placement_node();
    if (node->validity < 1)
        node->update_world();
    const placement_t& world = node->world_placement;
    return {world.position + quat_rotate_vector(world.orientation, vec3_t{stored[0], stored[1], stored[2]}),
            stored[3]};
}

const char* model_template_u::desc_name() const
{
    model_desc_u* desc = model_desc.get();
    return desc && desc->get_item() ? desc->get_item()->name().c_str() : "";
}

// Nothing is locked here: the items are only recorded, and release_data_locks will unlock each
// once. The caller must therefore already hold one data lock on each.
void model_template_u::adopt_data_locks()
{
    release_data_locks();
    locked_desc_ = model_desc ? model_desc->get_item() : nullptr;
    locked_geom_ = model_geom ? model_geom->get_item() : nullptr;
}

bool model_template_u::lock_data()
{
    release_data_locks();
    c_item_t* desc = model_desc->get_item();
    c_item_t* geom = model_geom->get_item();
    if (!desc->lock_data())
        return false;
    // Either both items end up locked or neither does, so the descriptor's lock is returned when
    // the geometry's fails.
    if (!geom->lock_data()) {
        desc->unlock_data();
        return false;
    }
    locked_desc_ = desc;
    locked_geom_ = geom;
    return true;
}

void model_template_u::release_data_locks()
{
    if (locked_geom_)
        locked_geom_->unlock_data();
    if (locked_desc_)
        locked_desc_->unlock_data();
    // Clearing the pointers makes a second call harmless, which destroy_attributes, lock_data and
    // adopt_data_locks rely on.
    locked_geom_ = locked_desc_ = nullptr;
}

}  // namespace zarel
