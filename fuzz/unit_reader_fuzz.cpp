// Reads arbitrary bytes as a unit text file opened on the root device, so
// that "@include" lines reach a small folder of files made at start-up
// (mounted at "/fuzz": entries, blocks, a file that includes itself, one in
// a subfolder, and the layouts that once cost without bound: includes one
// after the other, a ring, a chain deeper than the reader follows, files
// that include the next one twice at every level). The classes cover every
// attribute shape the reader handles; the game's career classes (locations,
// depots, cargo with its items, offers, progress) are registered too, so
// their post-load checks run on what the reader accepts, and their resource
// ties go through the render's tie handler (nothing answers a resource
// name: no memory manager runs). The profile list's and a profile's game
// state's classes are registered too: after a read that succeeds, a list is
// taken as the game takes it (an id 0 or a repeated id dropped) and a state
// is checked as the drive load checks it (its clock brought into the day,
// every missing placement given), and both must hold. The console's history
// storage is registered, so the history file is read as the console reads
// it. Work per input is capped by its size (the reader's reservations are
// bounded by the text) and by a lowered include budget, and after every
// input the deferred queue runs and no unit may be left alive.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/management/drive_career.h"
#include "game/management/game_state.h"
#include "game/profile_manager.h"
#include "game/world/career_types.h"
#include "gamesup/vehicle/cargo_item.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "render/resource_unit_tie.h"
#include "system/message_handler.h"
#include "ui/history_line.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ufs/uberfs_device.h"
#include "zlcore/units/unit_class.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_resource_data.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

int alive = 0;

enum class kind_t : int32_t { a = 0, b = 1, c = 7 };
const unit_enum_entry_t kinds[] = {{0, "a"}, {1, "b"}, {7, "c"}};
const unit_enum_domain_t kind_domain = {1, 3, kinds, kinds};

class fuzz_blob_u : public unit_resource_data_u {
    ZL_UNIT_CLASS(fuzz_blob_u, unit_resource_data_u)
    fuzz_blob_u() { ++alive; }
    ~fuzz_blob_u() override { --alive; }
    bool set_file(const char* file_name) override { return file_.assign_cstr(file_name); }
};

class fuzz_node_u : public unit_t {
    ZL_UNIT_CLASS(fuzz_node_u, unit_t)
    fuzz_node_u() { ++alive; }
    ~fuzz_node_u() override { --alive; }
    bool on_loaded() override { return n != 13; }

    string_dyn_t s;
    array_dyn_t<string_dyn_t> s_a;
    token_t tok;
    array_dyn_t<token_t> tok_a;
    float f = 0.0f;
    array_dyn_t<float> f_a;
    vec2_t v2{};
    vec3_t v3{};
    array_dyn_t<vec4_t> v4_a;
    mat4_t m{};
    array_dyn_t<mat4_t> m_a;
    quat_t q;
    placement_t p;
    placement_scale_t ps;
    array_dyn_t<placement_nonuniform_t> pn_a;
    plane_t pl{};
    sphere_t sp{};
    aabox_t box;
    int32_t n = 0;
    array_dyn_t<int32_t> n_a;
    uint32_t u = 0;
    uint32_t plain = 0;
    int64_t i64 = 0;
    array_dyn_t<uint64_t> u64_a;
    bool b = false;
    kind_t kind = kind_t::a;
    enum_array_t<kind_t> kind_a;
    owner_ptr_t<fuzz_node_u> own;
    owner_array_t<fuzz_node_u> own_a;
    link_ptr_t<fuzz_node_u> link;
    link_array_t<unit_t> link_a;
    owner_ptr_t<fuzz_blob_u> blob;
};

class fuzz_leaf_u : public fuzz_node_u {
    ZL_UNIT_CLASS(fuzz_leaf_u, fuzz_node_u)
    float extra = 0.0f;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(fuzz_blob_u, "blob")

ZL_UNIT_ATTRIBUTES(fuzz_node_u, "node",
    ZL_ATTR(s), ZL_ATTR(s_a), ZL_ATTR(tok), ZL_ATTR(tok_a), ZL_ATTR(f), ZL_ATTR(f_a),
    ZL_ATTR(v2), ZL_ATTR(v3), ZL_ATTR(v4_a), ZL_ATTR(m), ZL_ATTR(m_a), ZL_ATTR(q),
    ZL_ATTR(p), ZL_ATTR(ps), ZL_ATTR(pn_a), ZL_ATTR(pl), ZL_ATTR(sp), ZL_ATTR(box),
    ZL_ATTR(n), ZL_ATTR(n_a), ZL_ATTR(u), ZL_ATTR_AS(plain, uat_uint32_plain), ZL_ATTR(i64), ZL_ATTR(u64_a),
    ZL_ATTR(b), ZL_ATTR_ENUM(kind, kind_domain), ZL_ATTR_ENUM(kind_a, kind_domain),
    ZL_ATTR(own), ZL_ATTR(own_a), ZL_ATTR(link), ZL_ATTR(link_a), ZL_ATTR(blob))

ZL_UNIT_ATTRIBUTES(fuzz_leaf_u, "ns::leaf",
    ZL_ATTR(extra))

namespace {

struct quiet_handler_t : message_handler_t {
    void receive(const std::string&, int) override {}
};

void put(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Everything the reads need, made once for the whole run.
struct fuzz_world_t {
    unit_bank_t bank;
    unit_system_t* system = nullptr;
    std::string folder;
    std::unique_ptr<native_device_t> device;
    owner_array_t<unit_t> vehicles;

    fuzz_world_t()
    {
        system = new unit_system_t(bank);
        set_default_unit_system(system);
        register_unit_type(bank, &fuzz_node_u::descriptor);
        register_unit_type(bank, &fuzz_leaf_u::descriptor);
        register_unit_type(bank, &fuzz_blob_u::descriptor);
        for (const unit_descriptor_t* descriptor : career_unit_types())
            register_unit_type(bank, descriptor);
        register_unit_type(bank, &cargo_item_u::descriptor);
        register_unit_type(bank, &cargo_trailer_item_u::descriptor);
        register_unit_type(bank, &driveable_vehicle_data_u::descriptor);
        register_unit_type(bank, &trailer_vehicle_data_u::descriptor);
        register_unit_type(bank, &profile_u::descriptor);
        register_unit_type(bank, &game_state_u::descriptor);
        register_unit_type(bank, &vehicle_u::descriptor);
        register_unit_type(bank, &ui::history_storage_u::descriptor);
        install_render_resource_ties();
        // The vehicles the sample cargo names, held for the whole run as the
        // controller holds its storages, so that cargo links resolve.
        const std::string names = "KulNunit {\ndriveable_vehicle_data : truck.sample {\n}\n"
                                  "trailer_vehicle_data : trailer.box {\n}\n"
                                  "trailer_vehicle_data : trailer.flatbed {\n}\n}\n";
        mem_file_t file(names.data(), uint32_t(names.size()));
        unit_load_context_t context(&file, system, "/fuzz/vehicles.kul");
        if (!read_unit_file(context) || !append_filtered_units(context.roots, &unit_t::descriptor, vehicles))
            std::abort();
        char pattern[] = "/tmp/unit_reader_fuzz.XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder = pattern;
        put(folder + "/entries.kul", "n: 1 f_a[]: 2.5 own_a[]: .kid\n");
        put(folder + "/blocks.kul", "node : .kid { s: \"included\" }\nns::leaf : leaf1 { extra: 1 }\n");
        put(folder + "/self.kul", "@include \"self.kul\"\n");
        put(folder + "/sub/deep.kul", "@include \"../entries.kul\"\n@include \"/fuzz/blocks.kul\"\n");
        put(folder + "/two.kul", "@include \"entries.kul\"\n@include \"entries.kul\"\n");
        put(folder + "/ring_a.kul", "n: 2\n@include \"ring_b.kul\"\n");
        put(folder + "/ring_b.kul", "@include \"ring_a.kul\"\n");
        for (int i = 0; i < 40; ++i)
            put(folder + "/chain/c" + std::to_string(i) + ".kul",
                "@include \"c" + std::to_string(i + 1) + ".kul\"\n");
        put(folder + "/chain/c40.kul", "f: 1\n");
        for (int i = 0; i < 17; ++i) {
            const std::string next = "@include \"fan" + std::to_string(i + 1) + ".kul\"\n";
            put(folder + "/fan/fan" + std::to_string(i) + ".kul", next + next);
        }
        put(folder + "/fan/fan17.kul", "# leaf\n");
        fs_startup();
        device = std::make_unique<native_device_t>(fs_io_system(), folder);
        fs_uberfs_device()->mount(device.get(), "/fuzz", 100);
    }
    ~fuzz_world_t()
    {
        fs_uberfs_device()->unmount(device.get());
        device.reset();
        fs_shutdown();
        vehicles.clear();
        run_deferred_unit_destruction();
        uninstall_render_resource_ties();
        delete system;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// The checks the game runs on a loaded list and state; a check that does
// not hold afterwards is a fault.
void check_profiles_and_states(unit_load_context_t& context)
{
    owner_array_t<profile_u> listed;
    append_filtered_units(context.roots, &profile_u::descriptor, listed);
    profile_manager_t manager;
    manager.adopt_listed(listed);
    for (uint32_t i = 0; i < manager.profiles.count(); ++i)
        if (manager.profiles.at(i)->id == 0 || manager.find_index(manager.profiles.at(i)->id) != int32_t(i))
            std::abort();
    manager.profiles.clear();
    for (uint32_t i = 0; i < context.roots.count(); ++i) {
        auto* state = dynamic_cast<game_state_u*>(context.roots[i].get());
        if (!state || !state->is_live())
            continue;
        state->check_loaded_time();
        complete_saved_placements(*state, placement_t{});
        if (!(state->game_time >= 0.0f && state->game_time < 1440.0f))
            std::abort();
        if (state->vehicle_positions.count() < 1 + state->trailers.count())
            std::abort();
    }
}

}  // namespace
}  // namespace zarel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    static quiet_handler_t quiet;
    static fuzz_world_t world;
    // Work grows with the text: keep inputs small enough to stay fast.
    if (size > (1u << 20))
        return 0;
    {
        mem_file_t file(data, uint32_t(size));
        file.set_device_type(FS_DEVICE_ROOT);
        unit_load_context_t context(&file, world.system, "/fuzz/input.kul");
        // Each open reaches the disk: a few dozen are enough to meet the limit.
        context.include_file_limit = 64;
        context.include_byte_limit = 1u << 20;
        if (read_unit_file(context))
            check_profiles_and_states(context);
    }
    run_deferred_unit_destruction();
    if (alive != 0) {
        std::fprintf(stderr, "%d units outlived their read\n", alive);
        std::abort();
    }
    return 0;
}
