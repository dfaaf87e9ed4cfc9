/*
 * Turns a model template into something drawable: it sets up streams per piece, builds render
 * prototypes from them and gives those materials and parameter packets. Rigid instances of one
 * geometry share its vertex and index buffers under a user count, while skinned instances own
 * copies of positions, normals and tangents that the template's piece pointers are redirected to.
 * setup_draw and release_draw bracket that state, and a change of geometry must pass through both.
 * Prototypes come after the setup, since build_protos copies the streams it made.
 */
#include "model/model_inst.h"

#include "model/model_anim.h"
#include "model/model_desc.h"
#include "model/model_geom.h"
#include "model/model_streams.h"
#include "render/effect.h"
#include "render/material.h"
#include "render/render_context.h"
#include "system/log.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(model_inst_u, "model_inst")

namespace {

enum shared_buffer_t : uint32_t { shared_vertex = 0, shared_index = 1 };

void fill_shared_vertices(r_buffer_t* buffer)
{
    const auto* geom = static_cast<const model_geom_u*>(buffer->owner);
    // Without resident bytes the buffer is left unfilled. The owner pointer is the only way back
    // to the geometry from this callback.
    if (const zmg_header_t* header = geom->get_header())
        r_buffer_fill(buffer, reinterpret_cast<const uint8_t*>(header) + header->vertex_data);
}

void fill_shared_indices(r_buffer_t* buffer)
{
    const auto* geom = static_cast<const model_geom_u*>(buffer->owner);
    if (const zmg_header_t* header = geom->get_header())
        r_buffer_fill(buffer, reinterpret_cast<const uint8_t*>(header) + header->index_data);
}

// The geometry's shared buffer of that kind, made by its first user; every
// user holds one reference and one user count on it.
r_buffer_t* take_shared_buffer(model_geom_u& geom, shared_buffer_t which, uint32_t size)
{
    // A reference to the geometry's slot, so the buffer created below is stored there and found by
    // the next user.
    r_buffer_t*& buffer = geom.buffers[which];
    if (!buffer) {
        buffer = r_buffer_create(size, which == shared_vertex ? r_buffer_vertex : r_buffer_index);
        // Owner and fill function must be in place before the first fill, which reads the owner to
        // find its source bytes.
        buffer->owner = &geom;
        buffer->fill = which == shared_vertex ? fill_shared_vertices : fill_shared_indices;
        buffer->fill(buffer);
    }
    r_buffer_add_reference(buffer);
    ++geom.buffer_users[which];
    return buffer;
}

void drop_shared_buffer(model_geom_u& geom, shared_buffer_t which)
{
    r_buffer_t* buffer = geom.buffers[which];
    if (!buffer)
        return;
    // With two users the first drop takes the count from 2 to 1 and keeps the slot; the second
    // reaches 0 and empties it, so that a later user makes a new buffer instead of finding a
    // released one.
    if (--geom.buffer_users[which] == 0)
        geom.buffers[which] = nullptr;
    r_buffer_release_reference(buffer);
}

// The piece number itself travels in the pointer. It must be converted back and not dereferenced;
// piece 0 is a null pointer.
void* piece_detail(uint32_t piece) { return reinterpret_cast<void*>(uintptr_t(piece)); }

}  // namespace

void model_inst_u::destroy_attributes()
{
    // Goes first, while model_geom still ties the geometry whose shared buffers are handed back.
    release_draw();
    model_template_u::destroy_attributes();
}

bool model_inst_u::on_loaded()
{
    if (!model_template_u::on_loaded())
        return false;
    setup_draw(rigid);
    apply_variant_visibility();
    return true;
}

void model_inst_u::complete_clone(const model_template_u& source)
{
    model_template_u::complete_clone(source);
    // A source without data leaves the clone without a draw setup. Otherwise the clone builds its
    // own streams and skinned copies instead of sharing the source's.
    if (!holds_data())
        return;
    setup_draw(source.rigid);
    apply_variant_visibility();
}

// The draw setup goes before the template ties the new geometry: a rigid
// instance's buffer references belong to the geometry they came from.
void model_inst_u::set_model(model_desc_u* desc, model_geom_u* geom, bool rigid_flag)
{
    release_draw();
    model_template_u::set_model(desc, geom, rigid_flag);
    setup_draw(rigid_flag);
}

void model_inst_u::set_variant(uint32_t variant_index)
{
    model_template_u::set_variant(variant_index);
    apply_variant_visibility();
}

void model_inst_u::setup_draw(bool rigid_flag)
{
    // Setting up twice would otherwise take a second user count on the shared buffers. Without
    // geometry the instance simply stays released.
    release_draw();
    ++draw_setups_;
    model_geom_u* geom = model_geom.get();
    if (!geom)
        return;
    draw_set_up_ = true;
    part_flags.set_count(part_count);
    // Every part starts visible, which wipes earlier variant choices; apply_variant_visibility has
    // to run after this to hide parts again.
    for (uint32_t p = 0; p < part_count; ++p)
        part_flags[p] = model_part_visible;
    // A model without bones has nothing to skin, so it is drawn rigid even when the flag asks
    // otherwise.
    const bool rigid_draw = rigid_flag || geom->get_bone_count() == 0;
    inst_flags = rigid_draw ? model_inst_rigid : 0;

    r_buffer_t* vertex_buffer = nullptr;
    r_buffer_t* index_buffer = nullptr;
    if (rigid_draw) {
        const zmg_header_t* header = geom->get_header();
        // The buffer is larger than the vertex block by the extra bytes: a block of 1000 with an
        // extra of 200 makes a buffer of 1200.
        vertex_buffer = take_shared_buffer(*geom, shared_vertex, header->vertex_data_size + header->vertex_extra);
        index_buffer = take_shared_buffer(*geom, shared_index, header->index_data_size);
        vertex_base = reinterpret_cast<const uint8_t*>(header) + header->vertex_data;
        index_base = reinterpret_cast<const uint8_t*>(header) + header->index_data;
    }

    piece_streams.set_count(piece_count);
    for (uint32_t i = 0; i < piece_count; ++i) {
        std::vector<buffer_ref_t>& vertex = piece_streams[i].vertex;
        void* detail = piece_detail(i);
        // These five streams are added for each piece; the second colour and tangent streams
        // follow only where the geometry has the data. For skinned models the buffer passed along
        // is null.
        for (const stream_descriptor_t* kind : {&model_position_stream, &model_normal_stream, &model_color_stream,
                                                &model_texcoord0_stream, &model_texcoord1_stream})
            vertex.emplace_back(kind, vertex_buffer, this, detail, -1);
        if (geom->get_piece_second_colors(i))
            vertex.emplace_back(&model_second_color_stream, vertex_buffer, this, detail, -1);
        if (geom->get_piece_tangents(i))
            vertex.emplace_back(&model_tangent_stream, vertex_buffer, this, detail, -1);
        piece_streams[i].index.emplace_back(&model_index_stream, index_buffer, this, detail, -1);
    }

    if (rigid_draw)
        return;
    // The skinned copies start as the geometry's rest pose; the template's
    // pointers read them from now on.
    skin_.resize(piece_count);
    for (uint32_t i = 0; i < piece_count; ++i) {
        const size_t vertices = piece_vertex_counts[i];
        skin_piece_t& skin = skin_[i];
        // Positions and normals take three floats per vertex and tangents four, so a piece of 100
        // vertices copies 300, 300 and 400 floats.
        skin.positions.assign(geom->get_piece_positions(i), geom->get_piece_positions(i) + 3 * vertices);
        skin.normals.assign(geom->get_piece_normals(i), geom->get_piece_normals(i) + 3 * vertices);
        piece_positions[i] = skin.positions.data();
        piece_normals[i] = skin.normals.data();
        if (piece_tangents[i]) {
            skin.tangents.assign(piece_tangents[i], piece_tangents[i] + 4 * vertices);
            piece_tangents[i] = skin.tangents.data();
        }
    }
    bone_matrices.set_count(geom->get_bone_count());
    for (uint32_t b = 0; b < bone_matrices.count(); ++b)
        bone_matrices[b] = mat4_t{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // Needs part_flags at its final size, because it marks each part in that array.
    mark_pose_stale();
}

void model_inst_u::release_draw()
{
    // Makes repeated releases harmless: a second call must not lower the shared user counts again.
    if (!draw_set_up_)
        return;
    draw_set_up_ = false;
    piece_streams.clear();
    model_geom_u* geom = model_geom.get();
    if (is_rigid() && geom) {
        drop_shared_buffer(*geom, shared_vertex);
        drop_shared_buffer(*geom, shared_index);
    }
    vertex_base = index_base = nullptr;
    // The pointers must be restored before skin_ is cleared, since clearing frees the arrays they
    // point into.
    if (!skin_.empty()) {
        // The template's pointers go back to the geometry's bytes.
        for (uint32_t i = 0; i < piece_count && i < skin_.size() && geom; ++i) {
            piece_positions[i] = geom->get_piece_positions(i);
            piece_normals[i] = geom->get_piece_normals(i);
            if (piece_tangents[i])
                piece_tangents[i] = geom->get_piece_tangents(i);
        }
        skin_.clear();
    }
    bone_matrices.clear();
    // Ends only because stop_animation takes the slot out of active_slots; it must keep doing so.
    while (active_slots.count())
        stop_animation(active_slots[active_slots.count() - 1]);
    part_flags.clear();
    inst_flags = 0;
}

// Appends one prototype per piece, in piece order. assign_proto_materials matches prototype i with
// piece i, so the array should be empty on entry if it is used afterwards.
void model_inst_u::build_protos(model_proto_array_t& protos)
{
    protos.reserve(protos.count() + piece_streams.count());
    for (uint32_t i = 0; i < piece_streams.count(); ++i) {
        r_proto_t* proto = proto_alloc();
        proto->vertex_refs = piece_streams[i].vertex;
        proto->index_refs = piece_streams[i].index;
        proto->element_count_override = int32_t(piece_index_counts[i]);
        proto->first_element = 0;
        protos.append_copy(protos.count() - 1, proto);
    }
}

void model_inst_u::release_protos(model_proto_array_t& protos)
{
    for (uint32_t i = 0; i < protos.count(); ++i)
        proto_release_reference(protos[i]);
    protos.clear();
}

// A piece whose material failed to load keeps a prototype without one: it
// gets no packets and is not submitted.
void model_inst_u::assign_proto_materials(model_proto_array_t& protos)
{
    for (uint32_t i = 0; i < protos.count() && i < piece_count; ++i) {
        const resource_tie_t<material_u> material = get_piece_material(i);
        protos[i]->set_material(material ? material->get_item() : nullptr);
    }
}

void model_inst_u::assign_proto_packets(model_proto_array_t& protos, const model_packet_map_t* packets)
{
    // Materials come first because the effect that selects the packets is reached through the
    // prototype's material.
    assign_proto_materials(protos);
    if (!packets)
        return;
    for (uint32_t i = 0; i < protos.count(); ++i) {
        r_proto_t* proto = protos[i];
        effect_u* effect = proto->material ? proto_effect(proto) : nullptr;
        if (!effect || !effect->is_live())
            continue;
        array_t<link_ptr_t<parameter_packet_u>>* const* found = nullptr;
        // Climbs from the effect's own class to its parents and stops at the nearest entry:
        // packets registered only for a parent class serve the derived effects too. The null key
        // is the client's fallback for classes without an entry.
        for (const unit_descriptor_t* d = effect->get_descriptor(); d && !found; d = d->parent)
            found = packets->value(d);
        if (!found)
            found = packets->value(nullptr);
        if (!found) {
            log_warning("[model] Client failed to provide the parameter packet array for use with effect class '%s'.",
                        effect->get_descriptor()->type_name());
            continue;
        }
        proto->packets = *found;
    }
}

void model_inst_u::apply_variant_visibility()
{
    model_desc_u* desc = model_desc.get();
    // A flag count that differs from the part count means the draw setup is not there yet, so
    // there is nothing to update.
    if (!desc || part_flags.count() != part_count)
        return;
    const int32_t v = desc->find_variant(variant);
    if (v < 0)
        return;
    for (uint32_t p = 0; p < part_count; ++p) {
        uint32_t value = 0;
        // A part without a "visible" value keeps its current flag; 0 hides it and any other value
        // shows it.
        if (!desc->get_part_value("visible", value, p, uint32_t(v)))
            continue;
        if (value)
            part_flags[p] |= model_part_visible;
        else
            part_flags[p] &= ~model_part_visible;
    }
}

void model_inst_u::mark_pose_stale()
{
    // Marks the instance and each of its parts, so staleness can be cleared part by part.
    inst_flags |= model_inst_pose_stale;
    for (uint32_t p = 0; p < part_flags.count(); ++p)
        part_flags[p] |= model_part_skin_stale;
}

int32_t model_inst_u::find_bone(token_t name) const { return model_geom ? model_geom->find_bone(name) : -1; }

}  // namespace zarel
