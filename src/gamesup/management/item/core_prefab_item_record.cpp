// The prefab's map record: the form of map version 607 and later is written;
// the older forms are read too (definitions by their index in the resource
// server's lists before 600, the terrain profile in the node's flags before
// 602, no vegetation assignments before 604, one vegetation set a node before
// 607).
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"

namespace zarel {

namespace {

constexpr const char* terrain_profile_prefix = "terrain";
// A node index with this bit names no node.
constexpr uint32_t no_node_bit = 0x80000000;

template <typename T>
uint64_t token_of(const link_ptr_t<T>& link, const char* prefix, const char* kind)
{
    return definition_record_token(link.get(), prefix, kind, "prefab").value;
}

// One record being read: the fields go on after a failed read (the record
// then answers false), a refused link ends it.
class prefab_record_reader_t {
public:
    prefab_record_reader_t(file_t* file, map_read_context_t& context) : file_(file), context_(context) {}

    void u16(uint16_t& value) { ok_ = file_read_u16(file_, value) && ok_; }
    void u32(uint32_t& value) { ok_ = context_.read_u32(file_, value) && ok_; }
    void f32(float& value) { ok_ = file_read_f32(file_, value) && ok_; }
    void u64(uint64_t& value) { ok_ = file_read_u64(file_, value) && ok_; }

    template <typename T>
    void token(link_ptr_t<T>& link, const char* prefix, const char* kind)
    {
        uint64_t stored = 0;
        if (!file_read_u64(file_, stored)) {
            ok_ = false;
            return;
        }
        set(link, find_definition_by_token<T>(token_t{stored}, prefix, kind, "prefab"));
    }

    // An old map's s16 index into the server's list, -1 none.
    template <typename T>
    void indexed(link_ptr_t<T>& link, const owner_array_t<T>* list, const char* kind)
    {
        uint16_t stored = 0;
        if (!file_read_u16(file_, stored)) {
            ok_ = false;
            return;
        }
        set(link, int16_t(stored) == -1 ? nullptr : at(list, uint32_t(int16_t(stored)), kind));
    }

    // Outside its list (or with no list loaded) an empty link and a line.
    template <typename T>
    static T* at(const owner_array_t<T>* list, uint32_t index, const char* kind)
    {
        if (!list) {
            log_error("The %s definition %u of the map is not defined (no definitions are loaded); it is left out.",
                      kind, index);
            return nullptr;
        }
        return core_resource_server_u::definition_at(*list, index, kind);
    }

    template <typename T>
    void set(link_ptr_t<T>& link, T* found)
    {
        if (!found || !found->is_live())
            link.reset();
        else if (!context_.link(link, found))
            refused_ = true;
    }

    void node(link_ptr_t<node_item_u>& link)
    {
        uint32_t index = 0;
        if (!context_.read_u32(file_, index)) {
            ok_ = false;
            return;
        }
        link.reset();
        if (index & no_node_bit)
            return;
        node_item_u* found = nullptr;
        if (!context_.node_from_record(index, found) || !context_.link(link, found))
            refused_ = true;
    }

    bool ok() const { return ok_; }
    bool refused() const { return refused_; }

private:
    file_t* file_;
    map_read_context_t& context_;
    bool ok_ = true;
    bool refused_ = false;
};

}  // namespace

bool core_prefab_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_prefab);
    ok = save_header(file) && ok;
    ok = file_write_u64(file, token_of(model, prefab_model_prefix, "prefab")) && ok;
    ok = file_write_u64(file, look.value) && ok;
    const uint32_t n = get_node_count() < node_slot_count ? get_node_count() : node_slot_count;
    ok = file_write_u32(file, n) && ok;
    for (uint32_t i = 0; i < n; ++i)
        ok = file_write_u32(file, context.node_index(nodes[i].get())) && ok;
    ok = file_write_u16(file, traffic_light_types) && ok;
    ok = file_write_u16(file, origin) && ok;
    ok = file_write_u16(file, uint16_t(rotation_1)) && ok;
    ok = file_write_u16(file, uint16_t(rotation_3)) && ok;
    ok = file_write_u16(file, uint16_t(rotation_2)) && ok;
    for (uint32_t i = 0; i < n; ++i) {
        ok = file_write_u32(file, terrain_flags[i]) && ok;
        ok = file_write_u16(file, uint16_t(terrain_material[i])) && ok;
        ok = file_write_f32(file, profile_coefficient[i]) && ok;
        ok = file_write_u64(file, token_of(vegetation_a[i], vegetation_scheme_prefix, "vegetation")) && ok;
        ok = file_write_u64(file, token_of(vegetation_b[i], vegetation_scheme_prefix, "vegetation")) && ok;
        ok = file_write_u64(file, token_of(terrain_profile[i], terrain_profile_prefix, "terrain profile")) && ok;
    }
    ok = file_write_u32(file, uint32_t(vegetation.size())) && ok;
    for (const vegetation_assignment_t& slot : vegetation) {
        ok = file_write_u64(file, slot.name.value) && ok;
        ok = file_write_u64(file, token_of(slot.first, vegetation_scheme_prefix, "vegetation")) && ok;
        ok = file_write_u64(file, token_of(slot.second, vegetation_scheme_prefix, "vegetation")) && ok;
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < signs.count(); ++i)
        count += signs.at(i) ? 1 : 0;
    ok = file_write_u32(file, count) && ok;
    for (uint32_t i = 0; i < signs.count(); ++i)
        if (const sign_item_u* sign = signs.at(i))
            ok = sign->save(file) && ok;
    return ok;
}

// The counts of vegetation assignments and signs come from the file: each
// record read takes its bytes, and the first that cannot be read ends the
// prefab's, so the work stays within the file's size.
bool core_prefab_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    prefab_record_reader_t reader(file, context);
    core_ctrl_u& owner = context.controller();
    const core_resource_server_u* server = owner.resource_server.get();
    const uint32_t version = context.version();
    if (version < token_record_version) {
        uint32_t index = 0;
        reader.u32(index);
        reader.set(model, prefab_record_reader_t::at(server ? &server->prefab_models : nullptr, index, "prefab"));
        uint32_t look_index = 0;
        reader.u32(look_index);
        model_desc_u* desc = model ? model->model_desc.get() : nullptr;
        const uint32_t looks = desc ? desc->get_look_count() : 0;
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
    if (!context.read_u32(file, n))
        return false;
    if (n > node_slot_count) {
        log_error("[prefab] A prefab record names %u nodes; a prefab has at most %u.", n, node_slot_count);
        return false;
    }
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
        if (version < token_record_version)
            reader.indexed(vegetation_a[i], server ? &server->vegetation_sets : nullptr, "vegetation");
        else
            reader.token(vegetation_a[i], vegetation_scheme_prefix, "vegetation");
        if (version >= second_vegetation_version)
            reader.token(vegetation_b[i], vegetation_scheme_prefix, "vegetation");
        if (version >= profile_token_version)
            reader.token(terrain_profile[i], terrain_profile_prefix, "terrain profile");
        else
            reader.set(terrain_profile[i],
                       prefab_record_reader_t::at(server ? &server->terrain_profiles : nullptr,
                                                  (terrain_flags[i] >> 8) & 0xFF, "terrain profile"));
    }
    if (reader.refused())
        return false;
    ok = reader.ok() && ok;

    vegetation.clear();
    if (version >= assignment_version) {
        uint32_t count = 0;
        if (!context.read_u32(file, count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            vegetation_assignment_t slot;
            prefab_record_reader_t slot_reader(file, context);
            slot_reader.u64(slot.name.value);
            slot_reader.token(slot.first, vegetation_scheme_prefix, "vegetation");
            if (version >= second_vegetation_version)
                slot_reader.token(slot.second, vegetation_scheme_prefix, "vegetation");
            if (!slot_reader.ok() || slot_reader.refused())
                return false;
            vegetation.push_back(std::move(slot));
        }
    }

    signs.clear();
    uint32_t count = 0;
    if (!context.read_u32(file, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        owner_ptr_ret_t<sign_item_u> sign = owner.create_sign_item();
        if (!sign.get() || !sign.get()->load(file, context))
            return false;
        const uint32_t at = signs.count();
        if (!signs.set_count(at + 1))
            return false;
        signs[at].adopt(sign);
    }
    return ok;
}

}  // namespace zarel
