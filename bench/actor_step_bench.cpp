// The player actor's frame with a coupled two-trailer road train (the game's
// impulses, the job checks, the train's fold check and coupling test, both
// trailers' steps) against the engine's vehicle actor's frame alone, on the
// same truck without bodies, so that the physics step is left out of both.
// The sides alternate in one run; the counters give the microseconds of each
// and their ratio (the goal is at most 1.5).
#include <benchmark/benchmark.h>

#include "bench_clock.h"
#include "game/actors/game_actor.h"
#include "game/actors/vehicle.h"
#include "game/control_options.h"
#include "game/game_variables.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/hookup/particle_set.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// Coupled as a joint would hold them; the train's rules run in full.
class coupled_trailer_u : public game_trailer_actor_u {
    ZL_UNIT_CLASS(coupled_trailer_u, game_trailer_actor_u)
    bool is_attached() const override { return true; }
};

class coupled_train_u : public trailer_train_actor_u {
    ZL_UNIT_CLASS(coupled_train_u, trailer_train_actor_u)
    bool is_attached() const override { return true; }
};

ZL_UNIT_ATTRIBUTES(coupled_trailer_u, "bench_coupled_trailer")
ZL_UNIT_ATTRIBUTES(coupled_train_u, "bench_coupled_train")

namespace {

// Both actors are stepped by this same sixtieth of a second, so neither side gets a longer frame
// to work through.
constexpr float step = 1.0f / 60.0f;

// The types registered beyond the engine's own set, walked once with step 1 before the first unit
// is created and once with step 2 after the last is gone. Each coupled type stands after the type
// it derives from.
const unit_descriptor_t* const game_types[] = {
    &game_physics_vehicle_u::descriptor, &game_trailer_actor_u::descriptor, &trailer_train_actor_u::descriptor,
    &game_actor_u::descriptor,           &coupled_trailer_u::descriptor,    &coupled_train_u::descriptor,
};

// One engine, gearbox, set of brakes and owned vehicle, shared by both sides' trucks so that the
// frames differ by actor and not by equipment. The trucks are given plain pointers to these parts,
// so this object has to outlive them.
struct truck_parts_t {
    owner_ptr_t<core_vehicle_u> vehicle;
    owner_ptr_t<vehicle_engine_accessory_u> engine;
    owner_ptr_t<vehicle_transmission_accessory_u> gears;
    owner_ptr_t<vehicle_brakes_accessory_u> brakes;

    truck_parts_t()
    {
        vehicle.move_assign(create_default_unit<core_vehicle_u>());
        vehicle->fuel_relative = 1.0f;
        engine.move_assign(create_default_unit<vehicle_engine_accessory_u>());
        gears.move_assign(create_default_unit<vehicle_transmission_accessory_u>());
        brakes.move_assign(create_default_unit<vehicle_brakes_accessory_u>());
        // The position is read anew for each ratio as the index of the current last element, so
        // the ratios keep the order listed here, the negative one first.
        for (float ratio : {-14.0f, 14.0f, 10.0f, 7.0f, 4.0f, 2.0f})
            gears->ratios.append_copy(gears->ratios.count() - 1, ratio);
    }
    // Works for the engine's truck and the game's truck alike. take() releases the new unit from
    // its owner pointer, so the caller gets a raw pointer and must hand it on; both calls below
    // assign it to an actor's truck.
    template <typename T>
    T* make_truck() const
    {
        T* truck = static_cast<T*>(create_default_unit<T>().take());
        truck->engine.assign(engine.get());
        truck->transmission.assign(gears.get());
        truck->brakes.assign(brakes.get());
        truck->owned_vehicle.assign(vehicle.get());
        truck->needles[physics_vehicle_u::needle_air_psi] = 100.0f;
        truck->speed = 20.0f;
        return truck;
    }
};

void BM_actor_step_with_a_road_train_against_the_vehicle_actor(benchmark::State& state)
{
    // Nothing has been registered yet at this point, so a failure can return without any of the
    // teardown at the end.
    if (!acquire_default_unit_system()) {
        state.SkipWithError("no unit system");
        return;
    }
    register_gamesup_unit_types(1);
    for (const unit_descriptor_t* type : game_types)
        module_register_unit_types(registration_step_t{1}, type);
    input_init();
    input_load_impulse_names();
    register_core_game_cvars(1);
    register_game_cvars(1);
    {
        // Declared first in the inner block and therefore destroyed last, after both actors. The
        // block itself closes before the types are unregistered, so no unit outlives its type.
        truck_parts_t parts;
        owner_ptr_t<physics_vehicle_actor_u> base;
        base.move_assign(create_default_unit<physics_vehicle_actor_u>());
        base->truck.assign(parts.make_truck<physics_vehicle_u>());

        owner_ptr_t<game_actor_u> game;
        game.move_assign(create_default_unit<game_actor_u>());
        auto* truck = parts.make_truck<game_physics_vehicle_u>();
        truck->player = game.get();
        game->truck.assign(truck);
        auto* train = static_cast<coupled_train_u*>(create_default_unit<coupled_train_u>().take());
        train->player = game.get();
        // The train is the first trailer and this unit, kept in the train's further list, is the
        // second. Its player is set before the append, because the move leaves this pointer empty.
        owner_ptr_t<unit_base_t> second(create_default_unit<coupled_trailer_u>().take());
        static_cast<coupled_trailer_u*>(second.get())->player = game.get();
        train->further.append_move(train->further.count() - 1, std::move(second));
        game->trailer.assign(train);

        // The benchmark's own clock covers both updates of an iteration together, so each side is
        // summed apart here.
        double game_seconds = 0.0;
        double base_seconds = 0.0;
        for (auto _ : state) {
            double start = bench::thread_seconds();
            game->update(step);
            game_seconds += bench::thread_seconds() - start;
            start = bench::thread_seconds();
            base->update(step);
            base_seconds += bench::thread_seconds() - start;
            benchmark::DoNotOptimize(game.get());
            benchmark::DoNotOptimize(base.get());
        }
        // Seconds over iterations, times a million: 0.003 s over 1000 iterations reads as 3
        // microseconds. The ratio below needs no such division, since both sums cover the same
        // iterations.
        state.counters["game_actor_us"] = game_seconds / double(state.iterations()) * 1e6;
        state.counters["vehicle_actor_us"] = base_seconds / double(state.iterations()) * 1e6;
        state.counters["time_ratio"] = game_seconds / base_seconds;
        // A failed job means the coupled frame was not what was measured, so the run is reported
        // as an error.
        if (game->hud->fail_reason != FAIL_none)
            state.SkipWithError("the train came apart");
    }
    // The teardown mirrors the setup in reverse order, with step 2 in place of step 1, and the
    // unit system is released last.
    register_game_cvars(2);
    register_core_game_cvars(2);
    input_init();
    for (const unit_descriptor_t* type : game_types)
        module_register_unit_types(registration_step_t{2}, type);
    register_gamesup_unit_types(2);
    release_default_unit_system();
}

}  // namespace
}  // namespace zarel

BENCHMARK(zarel::BM_actor_step_with_a_road_train_against_the_vehicle_actor);
