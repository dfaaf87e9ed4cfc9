// Reads arbitrary bytes as a map file into a fresh game controller, through a
// read-only memory file; odd-sized inputs are read as an import moved by an
// offset. A map that loads is written again and the copy must load into
// another fresh controller, since a file we write is one we read back. The
// work one input may cause is bounded by its size: the reader refuses counts
// its bytes cannot hold. Item kinds join the seeds as their classes arrive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "game/management/base_ctrl.h"
#include "gamesup/gamesup_unit_types.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

constexpr size_t max_input = 1u << 20;

void setup_once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static fuzz::quiet_handler_t quiet;
    static unit_bank_t bank;
    static unit_system_t system(bank);
    set_default_unit_system(&system);
    register_gamesup_unit_types(1);
}

bool load_into_fresh_controller(file_t* file, const int32_t* offset, mem_file_t* copy)
{
    owner_ptr_t<base_ctrl_u> controller(create_default_unit<base_ctrl_u>());
    bool loaded = controller->load_map(file, offset);
    if (loaded && copy)
        loaded = controller->save_map(copy);
    controller.reset();
    run_deferred_unit_destruction();
    return loaded;
}

}  // namespace
}  // namespace zarel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    if (size > max_input)
        return 0;
    setup_once();
    mem_file_t file(data, uint32_t(size));
    const int32_t offset[3] = {-256 * 1000, 77, 0x7FFFFF00};
    mem_file_t copy;
    if (load_into_fresh_controller(&file, size % 2 ? offset : nullptr, &copy)) {
        copy.set_position(0);
        if (!load_into_fresh_controller(&copy, nullptr, nullptr))
            std::abort();
    }
    return 0;
}
