// The road's map record: the form of map version 603 and later is written;
// the older forms are read too (definitions by their index in the resource
// server's lists before 600, two vegetation sets a side before 603).
#include <cmath>
#include <type_traits>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/owned_records.h"
#include "gamesup/management/item/record_reader.h"
#include "gamesup/management/map_record_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

constexpr const char* look_prefix = "road";
constexpr const char* railing_prefix = "railing";
constexpr const char* road_terrain_profile_prefix = "terrain";

template <typename T>
uint64_t link_token(const link_ptr_t<T>& link, const char* prefix, const char* kind)
{
    return definition_record_token(link.get(), prefix, kind, "road").value;
}

bool save_side(file_t* file, const road_side_t& side)
{
    bool ok = file_write_u64(file, link_token(side.railing, railing_prefix, "railing"));
    ok = file_write_u16(file, uint16_t(side.railing_offset)) && ok;
    ok = file_write_u64(file, link_token(side.model, sign_model_prefix, "sign")) && ok;
    ok = file_write_u16(file, uint16_t(side.model_offset)) && ok;
    ok = file_write_u16(file, uint16_t(side.model_distance)) && ok;
    ok = file_write_u16(file, side.terrain_shader) && ok;
    ok = file_write_u16(file, side.quad_count) && ok;
    ok = file_write_u64(file, link_token(side.terrain_profile, road_terrain_profile_prefix, "terrain profile")) && ok;
    ok = file_write_f32(file, side.profile_coefficient) && ok;
    for (const link_ptr_t<vegetation_data_u>& set : side.vegetation)
        ok = file_write_u64(file, link_token(set, vegetation_scheme_prefix, "vegetation")) && ok;
    ok = file_write_u16(file, side.sidewalk) && ok;
    ok = file_write_u32(file, uint32_t(side.road_height_offset)) && ok;
    return ok;
}

// One road record being read: the fields of the shared reader, read by
// their width, and definitions by index or token by the file's version.
class road_record_reader_t : public item_record_reader_t {
public:
    road_record_reader_t(file_t* file, map_read_context_t& context)
        : item_record_reader_t(file, context, "road"),
          indexed_(context.version() < core_road_item_u::token_record_version)
    {
    }

    bool indexed() const { return indexed_; }

    template <typename T>
    void read(T& value)
    {
        if constexpr (sizeof(T) == 2) {
            uint16_t stored = 0;
            if (file_read_u16(file_, stored))
                value = T(stored);
            else
                fail();
        } else if constexpr (std::is_same_v<T, float>) {
            f32(value);
        } else {
            uint32_t stored = 0;
            if (context_.read_u32(file_, stored))
                value = T(stored);
            else
                fail();
        }
    }

    // A definition by its token (from 600 on) or by its s16 index in the
    // server's list, -1 none.
    template <typename T>
    void definition(link_ptr_t<T>& link, const owner_array_t<T>* list, const char* prefix, const char* kind)
    {
        if (indexed_)
            by_index(link, list, kind);
        else
            token(link, prefix, kind);
    }

    void side(road_side_t& side, const core_resource_server_u* server)
    {
        const uint32_t sets = context_.version() < core_road_item_u::three_vegetation_version ? 2 : 3;
        definition(side.railing, server ? &server->railings : nullptr, railing_prefix, "railing");
        read(side.railing_offset);
        definition(side.model, server ? &server->sign_models : nullptr, sign_model_prefix, "sign");
        read(side.model_offset);
        read(side.model_distance);
        read(side.terrain_shader);
        read(side.quad_count);
        definition(side.terrain_profile, server ? &server->terrain_profiles : nullptr, road_terrain_profile_prefix,
                   "terrain profile");
        read(side.profile_coefficient);
        for (uint32_t i = 0; i < sets; ++i)
            definition(side.vegetation[i], server ? &server->vegetation_sets : nullptr, vegetation_scheme_prefix,
                       "vegetation");
        read(side.sidewalk);
        read(side.road_height_offset);
    }

private:
    bool indexed_;
};

}  // namespace

bool core_road_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_road);
    ok = save_header(file) && ok;
    ok = file_write_u64(file, link_token(look, look_prefix, "road look")) && ok;
    ok = file_write_u16(file, uint16_t(road_material)) && ok;
    for (const link_ptr_t<node_item_u>& node : nodes)
        ok = file_write_u32(file, context.node_index(node.get())) && ok;
    ok = save_side(file, right) && ok;
    ok = save_side(file, left) && ok;
    ok = file_write_u16(file, center_material) && ok;
    ok = file_write_f32(file, length) && ok;
    ok = file_write_u32(file, chain_id) && ok;
    ok = file_write_u64(file, link_token(center_vegetation, vegetation_scheme_prefix, "vegetation")) && ok;
    ok = save_owned_records(file, signs) && ok;
    ok = save_owned_records(file, stamps) && ok;
    return ok;
}

// The counts of signs and stamps come from the file: each record read takes
// its bytes, and the first that cannot be read ends the road's, so the work
// stays within the file's size.
bool core_road_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    road_record_reader_t reader(file, context);
    core_ctrl_u& owner = context.controller();
    const core_resource_server_u* server = owner.resource_server.get();
    if (reader.indexed()) {
        uint32_t index = 0;
        if (context.read_u32(file, index)) {
            const road_def_u* definition = server ? server->road.get() : nullptr;
            reader.set(look, item_record_reader_t::at(definition ? &definition->road_look : nullptr, index,
                                                      "road look"));
        } else {
            ok = false;
        }
        uint32_t material = 0;
        reader.read(material);
        road_material = int16_t(material & 0xFFFF);
    } else {
        reader.token(look, look_prefix, "road look");
        reader.read(road_material);
    }
    for (link_ptr_t<node_item_u>& node : nodes)
        reader.node(node);
    reader.side(right, server);
    reader.side(left, server);
    reader.read(center_material);
    reader.read(length);
    reader.read(chain_id);
    reader.definition(center_vegetation, server ? &server->vegetation_sets : nullptr, vegetation_scheme_prefix,
                      "vegetation");
    if (reader.refused())
        return false;
    ok = reader.ok() && ok;
    // The length prices the road in route searches and places its roadside
    // models: one that is not a length at all refuses the map rather than
    // send every route through the road for nothing or for NaN.
    if (!(length >= 0.0f) || !std::isfinite(length)) {
        log_error("[map] The road %u has the length %g m, which no road has: the map is refused.", item_index(),
                  double(length));
        return false;
    }

    if (!load_owned_records(file, context, signs, [&owner] { return owner.create_sign_item(); }))
        return false;
    if (!load_owned_records(file, context, stamps, [] { return create_default_unit<stamp_item_u>(); }))
        return false;
    return ok;
}

}  // namespace zarel
