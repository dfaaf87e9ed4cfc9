#include "editor_bench_world.h"

#include <memory>

#include "gamesup/gamesup_unit_types.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(bench_road_item_u, "bench_road_item")

namespace bench {

void use_editor_bench_world()
{
    struct world_t {
        unit_bank_t bank;
        std::unique_ptr<unit_system_t> system;
        world_t() : system(std::make_unique<unit_system_t>(bank))
        {
            set_default_unit_system(system.get());
            register_gamesup_unit_types(1);
            register_unit_type(bank, &bench_ctrl_u::descriptor);
            register_unit_type(bank, &bench_road_item_u::descriptor);
        }
    };
    static world_t world;
}

}  // namespace bench
}  // namespace zarel
