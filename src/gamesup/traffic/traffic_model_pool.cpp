/*
 * Decides which car definitions traffic may use and how often each fills a slot of a fixed-size
 * pool. The filling step turns the car storage into a list of allowed counts, the planner turns
 * that list into pool entries, and the result is then shuffled. Entries are indices into the
 * storage, so the counts must keep its order. A plan is either empty or exactly model_pool_size
 * long, and the shuffle relies on that.
 */
#include <algorithm>
#include <utility>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/traffic_random.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "system/log.h"

namespace zarel {

namespace {

constexpr uint32_t unlimited = traffic_vehicle_data_u::unlimited_count;
// Enough swaps that any record may end up in any slot.
constexpr uint32_t shuffle_swaps = 100 * core_traffic_u::model_pool_size;

}  // namespace

// Limited cars are placed first and unlimited ones share what is left. In a pool of 10, counts of
// 3, unlimited and unlimited give 3 entries, then 7 / 2 = 3 each, and the one left over goes to
// the first unlimited car.
std::vector<model_pool_object_t> core_traffic_u::plan_model_pool(const std::vector<uint32_t>& allowed_counts)
{
    std::vector<model_pool_object_t> pool;
    pool.reserve(model_pool_size);
    const auto place = [&pool](uint32_t data_index, uint32_t count) {
        // Stops at a full pool, so later cars may get fewer entries than allowed, or none.
        for (uint32_t n = 0; n < count && pool.size() < model_pool_size; ++n)
            pool.push_back({data_index});
    };

    uint32_t unlimited_count = 0;
    uint32_t limited_sum = 0;
    for (uint32_t i = 0; i < allowed_counts.size(); ++i) {
        const uint32_t allowed = allowed_counts[i];
        if (allowed == unlimited) {
            ++unlimited_count;
        } else if (allowed > 0) {
            // Capped just past the pool, so that no sum of counts wraps.
            limited_sum = std::min(limited_sum + std::min(allowed, model_pool_size + 1), model_pool_size + 1);
            place(i, allowed);
        }
    }
    if (limited_sum > model_pool_size)
        log_warning("[Traffic] The traffic cars' allowed counts add up to more than the %u cars of the pool: "
                    "the first ones fill it.",
                    model_pool_size);

    if (unlimited_count > 0) {
        const uint32_t per = (model_pool_size - uint32_t(pool.size())) / unlimited_count;
        for (uint32_t i = 0; i < allowed_counts.size(); ++i)
            if (allowed_counts[i] == unlimited)
                place(i, per);
        // The division's remainder is below the number of unlimited cars: one
        // pass fills the pool.
        for (uint32_t i = 0; i < allowed_counts.size() && pool.size() < model_pool_size; ++i)
            if (allowed_counts[i] == unlimited)
                place(i, 1);
    } else if (!pool.empty()) {
        // Nothing unlimited to share the rest: the limited cars take turns,
        // so that every slot still has a car.
        std::vector<uint32_t> limited;
        // A pool that is not empty means at least one count above 0, so the modulo below cannot
        // divide by zero.
        for (uint32_t i = 0; i < allowed_counts.size(); ++i)
            if (allowed_counts[i] > 0)
                limited.push_back(i);
        // In a pool of 10, counts of 2 and 1 fill 3 slots; the other 7 alternate, ending at 6 and
        // 4.
        for (size_t turn = 0; pool.size() < model_pool_size; ++turn)
            pool.push_back({limited[turn % limited.size()]});
    }
    return pool;
}

void core_traffic_u::fill_model_pool()
{
    const core_ctrl_u* owner = controller;
    const vehicle_storage_u* cars = owner ? owner->traffic_car_storage.get() : nullptr;
    std::vector<uint32_t> allowed_counts;
    if (cars) {
        allowed_counts.reserve(cars->vehicles.count());
        for (uint32_t i = 0; i < cars->vehicles.count(); ++i) {
            const core_vehicle_data_u* data = cars->vehicles.at(i);
            // A definition of another kind cannot be driven.
            const bool usable = data && unit_class_is_kind_of(data, &traffic_vehicle_data_u::descriptor);
            // An unusable car still gets an entry, with count 0, because skipping it would shift
            // the indices of the cars after it.
            allowed_counts.push_back(usable ? static_cast<const traffic_vehicle_data_u*>(data)->allowed_count : 0);
        }
    }
    model_pool = plan_model_pool(allowed_counts);
    if (model_pool.empty()) {
        log_error("[Traffic] No traffic car may drive (none in the storage, or every allowed_count 0): no traffic "
                  "spawns.");
        return;
    }
    // The plan puts equal cars next to each other; the swaps break up these runs. The generator
    // must be set by now, as it is dereferenced here.
    for (uint32_t n = 0; n < shuffle_swaps; ++n) {
        const uint32_t a = traffic_random_index(*rng, model_pool_size);
        const uint32_t b = traffic_random_index(*rng, model_pool_size);
        std::swap(model_pool[a], model_pool[b]);
    }
}

}  // namespace zarel
