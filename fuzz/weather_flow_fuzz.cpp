// Reads arbitrary bytes as a weather flow file (first byte even) or as a
// saved "weather.kul" (odd), with the weather classes registered; a read that
// succeeds sets the time (a flow) and runs the weather through one game day
// with a seeded generator: 1440 frames of one game minute. Sky textures are
// ties that never resolve, so no resource loading is involved. After every
// input the deferred queue runs.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "game/weather.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_resource_tie.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// Every tie stays empty: there is nothing to destroy, clone or name.
struct empty_ties_t final : unit_resource_tie_t {
    bool get_resource_name(mstring_t&, const unit_base_t*) override { return false; }
    bool is_resource_unit(const unit_base_t* unit) override { return unit == nullptr; }
    void destroy_scalar(unit_base_t*, const unit_attribute_t*) override {}
    void destroy_array(unit_base_t*, const unit_attribute_t*) override {}
    bool clone_scalar(const unit_base_t*, const unit_attribute_t*, unit_base_t*) override { return true; }
    bool clone_array(const unit_base_t*, const unit_attribute_t*, unit_base_t*) override { return true; }
    unit_base_t* obtain_resource(const char*, unit_base_t*, const unit_attribute_t*) override { return nullptr; }
    void reclaim_resource(unit_base_t*, unit_base_t*, const unit_attribute_t*) override {}
    bool get_value_scalar(const unit_base_t*, const unit_attribute_t*, unit_base_t*& out) override
    {
        out = nullptr;
        return true;
    }
    bool set_value_scalar(unit_base_t*, const unit_attribute_t*, unit_base_t* value) override
    {
        return value == nullptr;
    }
};

struct fuzz_world_t {
    unit_bank_t bank;
    unit_system_t* system = nullptr;

    fuzz_world_t()
    {
        install_resource_tie_handler(new empty_ties_t);
        system = new unit_system_t(bank);
        set_default_unit_system(system);
        for (const unit_descriptor_t* descriptor : weather_unit_types())
            register_unit_type(bank, descriptor);
    }
};

}  // namespace
}  // namespace zarel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    static fuzz::quiet_handler_t quiet;
    static fuzz_world_t world;
    if (size < 1 || size > (256u << 10))
        return 0;
    const bool saved = data[0] & 1;
    {
        mem_file_t file(data + 1, uint32_t(size - 1));
        unit_load_context_t context(&file, world.system, "/fuzz/weather.kul");
        context.include_file_limit = 0;
        owner_ptr_t<unit_base_t> root;
        owner_ptr_ret_t<unit_base_t> read =
            read_root_unit(context, saved ? &weather_u::descriptor : &weather_flow_u::descriptor);
        root.adopt(read);
        if (root) {
            owner_ptr_t<weather_u> weather;
            if (saved) {
                weather.assign(static_cast<weather_u*>(root.release()));
                weather->initialising = false;
            } else {
                owner_ptr_ret_t<weather_u> made = create_default_unit<weather_u>();
                weather.adopt(made);
                weather->flow.assign(static_cast<weather_flow_u*>(root.release()));
                weather->day_start = 360;
                weather->day_end = 1200;
                weather->settings.light_fade_duration = 30;
                weather->settings.thunder_count = 2;
            }
            weather->seed(1);
            if (!saved)
                weather_set_time(*weather.get(), "", 660, 1, 1);
            for (int frame = 0; frame < 1440; ++frame)
                weather_update(*weather.get(), 1.0f, 60.0f);
        }
    }
    run_deferred_unit_destruction();
    return 0;
}
