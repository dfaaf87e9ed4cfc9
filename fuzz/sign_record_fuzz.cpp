// Reads arbitrary bytes as the sign records a road or prefab record holds,
// one after another, through a read-only memory file: the first byte chooses
// the map version (odd: before 600, the definition as an index into the
// resource server's sign list; even: 609, the definition as a token). Each
// sign read is written again and the copy must read back at 609 and write
// the same bytes, since a record we write is one we read back; then the sign
// is placed on a curve and built, which reports what its definition lacks
// (the definitions here have no models). A record is 108 bytes at most, so
// the work is linear in the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "game/management/base_ctrl.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/world/sign_defs.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

constexpr size_t max_input = 1u << 16;

// A controller whose resource server lists two named sign definitions and a
// nameless one, the last a definition the token form cannot name. It lives
// as long as the process: no resource-tie handler is installed here, so the
// definitions' empty ties could not be destroyed at the exit.
core_ctrl_u& setup_once()
{
    static core_ctrl_u* controller = nullptr;
    if (controller)
        return *controller;
    static fuzz::quiet_handler_t quiet;
    static unit_bank_t* bank = new unit_bank_t;
    static unit_system_t* system = new unit_system_t(*bank);
    set_default_unit_system(system);
    register_gamesup_unit_types(1);
    static auto* owner = new owner_ptr_t<base_ctrl_u>(create_default_unit<base_ctrl_u>());
    controller = owner->get();
    controller->resource_server.move_assign(create_default_unit<core_resource_server_u>());
    owner_array_t<sign_model_u>& list = controller->resource_server->sign_models;
    for (const char* name : {"sign.stop", "sign.exit_12", static_cast<const char*>(nullptr)}) {
        owner_ptr_ret_t<sign_model_u> made = create_default_unit<sign_model_u>();
        if (!made.get() || (name && !register_unit_name(true, name, made.get()->name_node)))
            std::abort();
        const uint32_t n = list.count();
        if (!list.set_count(n + 1))
            std::abort();
        list[n].adopt(made);
    }
    return *controller;
}

std::vector<uint8_t> saved(const sign_item_u& sign)
{
    return fuzz::written_by([&](mem_file_t* out) { return sign.save(out); });
}

}  // namespace
}  // namespace zarel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    if (size == 0 || size > max_input)
        return 0;
    core_ctrl_u& controller = setup_once();
    const uint32_t version = data[0] & 1 ? 599 : core_ctrl_u::map_version;
    mem_file_t file(data + 1, uint32_t(size - 1));
    map_read_context_t context(controller, version, 0, 0, 0, 0, 0);
    map_read_context_t copy_context(controller, core_ctrl_u::map_version, 0, 0, 0, 0, 0);
    sign_curve_t curve;
    curve.end[0] = 100 * 256;
    curve.start_handle = curve.end_handle = {100.0f / 3.0f, 0.0f, 0.0f};
    while (file.get_position() < file.size()) {
        owner_ptr_t<sign_item_u> sign(controller.create_sign_item());
        if (!sign->load(&file, context))
            break;
        const std::vector<uint8_t> bytes = saved(*sign.get());
        mem_file_t copy_file(bytes.data(), uint32_t(bytes.size()));
        owner_ptr_t<sign_item_u> copy(controller.create_sign_item());
        if (!copy->load(&copy_file, copy_context) || saved(*copy.get()) != bytes)
            std::abort();
        sign->place(curve);
    }
    run_deferred_unit_destruction();
    return 0;
}
