// The prefab's map record: the form of map version 607 and later is written;
// the older forms are read too (definitions by their index in the resource
// server's lists before 600, the terrain profile in the node's flags before
// 602, no vegetation assignments before 604, one vegetation set a node before
// 607).
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/owned_records.h"
#include "gamesup/management/item/record_reader.h"
#include "gamesup/management/map_record_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"

namespace zarel {

namespace {

// Save and load both pass this prefix for the terrain profiles, so the two sides stay in step as
// long as neither spells it out on its own.
constexpr const char* terrain_profile_prefix = "terrain";

template <typename T>
uint64_t token_of(const link_ptr_t<T>& link, const char* prefix, const char* kind)
{
    return definition_record_token(link.get(), prefix, kind, "prefab").value;
}

}  // namespace

// The order of the writes is the format: load reads the same fields in the same order. In each
// step the write stands before "&& ok", so it runs even after an earlier one failed; the first
// failure only turns the answer to false.
bool core_prefab_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_prefab);
    ok = save_header(file) && ok;
    ok = file_write_u64(file, token_of(model, prefab_model_prefix, "prefab")) && ok;
    ok = file_write_u64(file, look.value) && ok;
    // The descriptor may have more nodes than the item has slots, so the count is cut to four: a
    // six-node descriptor writes 4. The same n governs the node indices and the terrain blocks
    // below, and load refuses a larger number.
    const uint32_t n = get_node_count() < node_slot_count ? get_node_count() : node_slot_count;
    ok = file_write_u32(file, n) && ok;
    for (uint32_t i = 0; i < n; ++i)
        ok = file_write_u32(file, context.node_index(nodes[i].get())) && ok;
    ok = file_write_u16(file, traffic_light_types) && ok;
    ok = file_write_u16(file, origin) && ok;
    // The record holds the rotations in the order 1, 3, 2. Load unpacks them in that order, so
    // sorting these lines would swap two axes in existing maps.
    ok = file_write_u16(file, uint16_t(rotation_1)) && ok;
    ok = file_write_u16(file, uint16_t(rotation_3)) && ok;
    ok = file_write_u16(file, uint16_t(rotation_2)) && ok;
    // One block a node: 4 bytes of flags, 2 of material, 4 of coefficient and three 8-byte tokens,
    // 34 in all, which is node_record_size. A change here has to change that constant and load
    // with it.
    for (uint32_t i = 0; i < n; ++i) {
        ok = file_write_u32(file, terrain_flags[i]) && ok;
        ok = file_write_u16(file, uint16_t(terrain_material[i])) && ok;
        ok = file_write_f32(file, profile_coefficient[i]) && ok;
        ok = file_write_u64(file, token_of(vegetation_a[i], vegetation_scheme_prefix, "vegetation")) && ok;
        ok = file_write_u64(file, token_of(vegetation_b[i], vegetation_scheme_prefix, "vegetation")) && ok;
        ok = file_write_u64(file, token_of(terrain_profile[i], terrain_profile_prefix, "terrain profile")) && ok;
    }
    // The count goes first because load has no other way to tell where the assignments end and the
    // signs begin.
    ok = file_write_u32(file, uint32_t(vegetation.size())) && ok;
    for (const vegetation_assignment_t& slot : vegetation) {
        ok = file_write_u64(file, slot.name.value) && ok;
        ok = file_write_u64(file, token_of(slot.first, vegetation_scheme_prefix, "vegetation")) && ok;
        ok = file_write_u64(file, token_of(slot.second, vegetation_scheme_prefix, "vegetation")) && ok;
    }
    ok = save_owned_records(file, signs) && ok;
    return ok;
}

// The counts of vegetation assignments and signs come from the file: each
// record read takes its bytes, and the first that cannot be read ends the
// prefab's, so the work stays within the file's size.
bool core_prefab_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    // This reader gathers the outcome of the fixed part of the record, which is tested once, after
    // the node blocks, instead of after each field.
    item_record_reader_t reader(file, context, "prefab");
    core_ctrl_u& owner = context.controller();
    const core_resource_server_u* server = owner.resource_server.get();
    const uint32_t version = context.version();
    if (version < token_record_version) {
        uint32_t index = 0;
        reader.u32(index);
        reader.set(model, item_record_reader_t::at(server ? &server->prefab_models : nullptr, index, "prefab"));
        uint32_t look_index = 0;
        reader.u32(look_index);
        // The look index means something only within the model read just before, so the model has
        // to be set first. Without a model or its description the look count is 0.
        model_desc_u* desc = model ? model->model_desc.get() : nullptr;
        const uint32_t looks = desc ? desc->get_look_count() : 0;
        // With three looks, index 2 passes and index 3 is logged and becomes 0. With no looks at
        // all any index lands here, and the look ends up as the empty token.
        if (look_index >= looks) {
            log_error("Wrong prefab look index!");
            look_index = 0;
        }
        look = looks ? desc->get_look_name(look_index) : token_t{};
    } else {
        reader.token(model, prefab_model_prefix, "prefab");
        reader.u64(look.value);
    }
    uint32_t n = 0;
    // Read past the reader and checked at once, because n steers the loops below and must not be
    // used after a failed read.
    if (!context.read_u32(file, n))
        return false;
    if (n > node_slot_count) {
        log_error("[prefab] A prefab record names %u nodes; a prefab has at most %u.", n, node_slot_count);
        return false;
    }
    // Slots from n on are emptied, so an item that held nodes before the load keeps none that the
    // record does not name.
    for (uint32_t i = 0; i < node_slot_count; ++i) {
        if (i < n)
            reader.node(nodes[i]);
        else
            nodes[i].reset();
    }
    reader.u16(traffic_light_types);
    reader.u16(origin);
    uint16_t rotations[3] = {0, 0, 0};
    for (uint16_t& rotation : rotations)
        reader.u16(rotation);
    rotation_1 = int16_t(rotations[0]);
    rotation_3 = int16_t(rotations[1]);
    rotation_2 = int16_t(rotations[2]);
    for (uint32_t i = 0; i < n; ++i) {
        reader.u32(terrain_flags[i]);
        uint16_t material = 0;
        reader.u16(material);
        terrain_material[i] = int16_t(material);
        reader.f32(profile_coefficient[i]);
        // The three definitions of a node changed form at different versions, hence one test for
        // each. A record before 607 has no second set, and vegetation_b then keeps the value it
        // had.
        if (version < token_record_version)
            reader.by_index(vegetation_a[i], server ? &server->vegetation_sets : nullptr, "vegetation");
        else
            reader.token(vegetation_a[i], vegetation_scheme_prefix, "vegetation");
        if (version >= second_vegetation_version)
            reader.token(vegetation_b[i], vegetation_scheme_prefix, "vegetation");
        // Older records keep the profile's list index in bits 8 to 15 of the node's flags: flags
        // 0x0305 give profile 3, while the low byte 5 is the quad count. The flags must therefore
        // be read before this step.
        if (version >= profile_token_version)
            reader.token(terrain_profile[i], terrain_profile_prefix, "terrain profile");
        else
            reader.set(terrain_profile[i],
                       item_record_reader_t::at(server ? &server->terrain_profiles : nullptr,
                                                  (terrain_flags[i] >> 8) & 0xFF, "terrain profile"));
    }
    // A refusal ends the load here, before the assignments are touched. Other failures are merely
    // carried in ok, and reading goes on to the signs.
    if (reader.refused())
        return false;
    ok = reader.ok() && ok;

    // Cleared for the old versions too, which have no assignments to put in its place.
    vegetation.clear();
    if (version >= assignment_version) {
        uint32_t count = 0;
        if (!context.read_u32(file, count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            vegetation_assignment_t slot;
            // A fresh reader for each slot, so that the test below speaks for this slot alone and
            // not for a failure left over from the node blocks.
            item_record_reader_t slot_reader(file, context, "prefab");
            slot_reader.u64(slot.name.value);
            slot_reader.token(slot.first, vegetation_scheme_prefix, "vegetation");
            if (version >= second_vegetation_version)
                slot_reader.token(slot.second, vegetation_scheme_prefix, "vegetation");
            if (!slot_reader.ok() || slot_reader.refused())
                return false;
            vegetation.push_back(std::move(slot));
        }
    }

    // The map's controller makes the signs, so they are of the kind that belongs to this map.
    if (!load_owned_records(file, context, signs, [&owner] { return owner.create_sign_item(); }))
        return false;
    return ok;
}

}  // namespace zarel
