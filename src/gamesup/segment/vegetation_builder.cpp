// The vegetation beside roads, on their medians and on prefabs (their node
// strips and "veg_" parts, vegetation_prefab.cpp): the schemes an item names
// are planted on the ground every time its segment is built, from the fixed
// pattern and a generator seeded from the item's index, so a rebuilt segment
// grows the same plants.
//
// prepare (main thread) registers every model of every live scheme, the job
// places, counts and writes the plants, finish (main thread) gives the new
// pieces their materials.
#include <algorithm>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/vegetation_build.h"
#include "gamesup/segment/vegetation_planting.h"
#include "gamesup/segment/vegetation_prefab.h"
#include "model/model_geom.h"
#include "system/log.h"

namespace zarel {

namespace {

// The road's item flag that keeps its trees' shadows off.
constexpr uint32_t road_no_shadows = 0x40000000;

// The scheme of the link when it is live.
vegetation_data_u* live(const link_ptr_t<vegetation_data_u>& link) { return link.get(); }

// The shadow rectangle of the model's "shadow" part, cached on the model.
void cache_shadow(vegetation_model_u& plant, model_template_u* model)
{
    // A maximum u above 0 marks a rectangle already worked out, and the vertex walk is skipped. A
    // failed attempt leaves -1 there and is tried again at the next call.
    if (plant.shadow_rect[2] > 0.0f)
        return;
    const float none[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    std::copy(none, none + 4, plant.shadow_rect);
    plant.shadow_material.reset();
    const vec3_t size = plant.shadow_size;
    // The squared length is tested: a shadow size shorter than about 0.03 m counts as no shadow,
    // and the -1 rectangle stands.
    if (size.x * size.x + size.y * size.y + size.z * size.z < 0.001f)
        return;
    const std::vector<vegetation_mesh_t> shadow = vegetation_part_meshes(model, "shadow");
    if (shadow.empty() || !shadow[0].texcoords || shadow[0].vertex_count == 0)
        return;
    float rect[4] = {3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (uint32_t v = 0; v < shadow[0].vertex_count; ++v) {
        const float u = shadow[0].texcoords[2 * v], t = shadow[0].texcoords[2 * v + 1];
        rect[0] = std::fmin(rect[0], u);
        rect[1] = std::fmin(rect[1], t);
        rect[2] = std::fmax(rect[2], u);
        rect[3] = std::fmax(rect[3], t);
    }
    std::copy(rect, rect + 4, plant.shadow_rect);
    plant.shadow_material = shadow[0].material;
}

model_template_u* make_template(model_desc_u* desc)
{
    return desc ? desc->create_template(0, 0, false) : nullptr;
}

// Fills the far half of a model's record. The record owns the template because far_piece holds
// bare pointers into its geometry, which the job reads later.
void build_far_model_info(model_info_t& info, vegetation_model_u& plant)
{
    info.far_model.assign(make_template(plant.model.get()));
    model_template_u* model = static_cast<model_template_u*>(info.far_model.get());
    info.use_collision = plant.use_collision;
    info.colbox_size = plant.colbox_size;
    // A far model without "vis" is a data error: it draws nothing.
    std::vector<vegetation_mesh_t> visible = vegetation_part_meshes(model, "vis");
    if (!visible.empty())
        info.far_piece = visible[0];
    cache_shadow(plant, model);
    // A negative maximum u is how cache_shadow says there is no shadow; the record then keeps its
    // own -1 rectangle and no shadow material.
    if (plant.shadow_rect[2] < 0.0f)
        return;
    info.shadow_material = plant.shadow_material;
    info.shadow_size = plant.shadow_size;
    std::copy(plant.shadow_rect, plant.shadow_rect + 4, info.shadow_rect);
}

// Called only with the detail on, so any level but 1 takes the part "high". Without a near model,
// or when no template comes of it, near_drawn stays false and both groups stay empty.
void build_poly_model_info(model_info_t& info, vegetation_model_u& plant, int32_t detail)
{
    if (!plant.poly_model)
        return;
    info.near_model.assign(make_template(plant.poly_model.get()));
    model_template_u* model = static_cast<model_template_u*>(info.near_model.get());
    if (!model)
        return;
    info.near_drawn = true;
    info.near[0] = vegetation_part_meshes(model, detail == 1 ? "medium" : "high");
    info.near[1] = vegetation_part_meshes(model, "low");
}

}  // namespace

// Appends the scheme's models together with their count: schemes of 3 and 2 models give slices 3
// and 2, and the second scheme starts at model 3. The far set's slot 0 must exist already;
// vegetation_new_build adds it.
void add_vegetation_scheme(vegetation_build_t& build, vegetation_data_u& scheme)
{
    build.scheme_slices.push_back(scheme.models.count());
    for (uint32_t m = 0; m < scheme.models.count(); ++m) {
        model_info_t& info = build.models.emplace_back();
        // A dead model keeps its place in the scheme's slice and plants
        // nothing.
        vegetation_model_u* plant = scheme.models.at(m);
        if (!plant)
            continue;
        build_far_model_info(info, *plant);
        if (build.detail_level != 0)
            build_poly_model_info(info, *plant, build.detail_level);
        // Far plants share slot 0 (a mesh's slot is 0 unless set), so the first far material met
        // serves every model. The shadow material below is chosen the same way.
        vegetation_batch_set_t& far = build.sets[vegetation_build_t::far_set];
        if (!far.slots[0].material && info.far_piece.material)
            far.slots[0].material = info.far_piece.material;
        // Group 0 goes with near_set (1), group 1 with near_far_set (1 + 1 = 2). Each set numbers
        // its materials by itself, so one material can have different slots in the two.
        for (uint32_t group = 0; group < 2; ++group)
            for (vegetation_mesh_t& mesh : info.near[group])
                mesh.slot = build.sets[vegetation_build_t::near_set + group].slot_of(mesh.material.get());
        if (info.shadow_material && !far.shadow_material)
            far.shadow_material = info.shadow_material;
    }
}

// Puts a fresh record on the segment in place of any it had. Moving the pointer leaves the object
// where it is, so the reference stays good until a finish step resets build_data.
vegetation_build_t& vegetation_new_build(segment_t& segment, const kdop_item_u& item)
{
    auto made = std::make_unique<vegetation_build_t>();
    vegetation_build_t& build = *made;
    segment.build_data = std::move(made);
    build.sets[vegetation_build_t::far_set].add_slot(nullptr);
    build.item_index = vegetation_item_index(item);
    if (const core_ctrl_u* controller = item.controller()) {
        build.detail_level = controller->get_detail_vegetation();
        build.shadow_intensity = controller->get_shadow_intensity();
        build.light_direction = controller->get_light_direction();
    }
    return build;
}

// The record is made before the item is looked at, so a road without vegetation has one too, with
// no models; the job therefore tests the road again.
void vegetation_prepare(segment_t& segment, kdop_item_u& item)
{
    vegetation_build_t& build = vegetation_new_build(segment, item);
    if (auto* prefab = dynamic_cast<core_prefab_item_u*>(&item)) {
        if (vegetation_prepare_prefab(build, segment, *prefab))
            vegetation_register_prefab(build);
        return;
    }
    auto* road = dynamic_cast<core_road_item_u*>(&item);
    if (!road || !road_has_vegetation(*road))
        return;
    // The flag is tested before the choice, so a terrain-only road takes its right side alone and,
    // below, no median. Schemes go in as right, left, median, and a dead link leaves no slice; the
    // job has to follow the same order and skip the same links.
    const uint32_t sides = road->item_flags & ROAD_terrain_only ? 1 : 2;
    const road_side_t* side[2] = {&road->right, &road->left};
    for (uint32_t s = 0; s < sides; ++s)
        for (const auto& link : side[s]->vegetation)
            if (vegetation_data_u* scheme = live(link))
                add_vegetation_scheme(build, *scheme);
    if (!(road->item_flags & ROAD_terrain_only))
        if (vegetation_data_u* scheme = live(road->center_vegetation))
            add_vegetation_scheme(build, *scheme);
}

// Planting comes first, then the write, and only then are the plants moved to the record, since
// vegetation_write still takes the planting whole. No shadows are wanted at detail level 0 or when
// the item's flag forbids them.
void vegetation_build(segment_t& segment, kdop_item_u* item, segment_neighbourhood_t*)
{
    vegetation_build_t* build = vegetation_build_of(segment);
    if (auto* prefab = dynamic_cast<core_prefab_item_u*>(item); prefab && build) {
        vegetation_planting_t planting(segment, *build);
        planting.shadows_wanted = build->detail_level != 0 && !(prefab->item_flags & PREFAB_no_shadows);
        vegetation_plant_prefab(planting);
        vegetation_write(planting);
        build->instances = std::move(planting.placer.instances);
        return;
    }
    auto* road = dynamic_cast<core_road_item_u*>(item);
    if (!build || !road || !road_has_vegetation(*road))
        return;
    vegetation_planting_t planting(segment, *build);
    planting.shadows_wanted = build->detail_level != 0 && !(road->item_flags & road_no_shadows);
    vegetation_plant_road(planting, *road);
    vegetation_write(planting);
    build->instances = std::move(planting.placer.instances);
}

void vegetation_finish(segment_t& segment, kdop_item_u&)
{
    vegetation_build_t* build = vegetation_build_of(segment);
    if (!build)
        return;
    vegetation_batch_materials(segment, build->sets[vegetation_build_t::far_set]);
    vegetation_batch_materials(segment, build->sets[vegetation_build_t::near_set]);
    vegetation_batch_materials(segment, build->sets[vegetation_build_t::near_far_set]);
    // The shadow piece is not handled by the batch sets' calls above, so it gets its material
    // here. The -1 of a missing piece is ruled out before the cast to unsigned.
    if (build->shadow_piece >= 0 && uint32_t(build->shadow_piece) < segment.pieces.count()) {
        material_u* shadow = build->sets[vegetation_build_t::far_set].shadow_material.get();
        segment_setup_piece_render(segment, build->shadow_piece, shadow ? shadow->get_item() : nullptr,
                                   SEGMENT_PACKETS_default);
    }
    // The record goes with all it holds; build dangles from here on.
    segment.build_data.reset();
}

}  // namespace zarel
