/*
 * Generates the job offers of the current location, keeps the one accepted, and turns its outcome
 * into experience points and statistics. An offer begins as a cargo drawn from those the player's
 * level allows, gains a route, start time, weather and reward, and waits in job_list until
 * accept_job makes it active_job. Completion scores it, books the result in the location's
 * progress entry and generates the next list, whereas failure only books it. Levels are not
 * stored: they are derived from an entry's experience points each time. The world data comes in
 * through job_world_t, and missing parts of it mostly fall back to neutral defaults.
 */
#include "game/job_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "game/management/game_data.h"
#include "game/management/game_state.h"
#include "game/management/mission_point_item.h"
#include "game/profile_manager.h"
#include "game/weather_defs.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "game/world/resource_server.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "system/console.h"
#include "system/log.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// The random generator has no entry here; the constructor seeds a new one instead.
ZL_UNIT_ATTRIBUTES(job_manager_u, "job_manager",
    ZL_ATTR(location),
    ZL_ATTR(progress),
    ZL_ATTR(job_list),
    ZL_ATTR(active_job),
    ZL_ATTR(rnd_seed),
    ZL_ATTR(last_job_idx),
    ZL_ATTR(last_cargo),
    ZL_ATTR(level_up))

namespace {

// Returns an owned copy, so the text outlives the local string; a null unit gives an empty name.
std::string name_of(const unit_t* unit)
{
    if (!unit)
        return std::string();
    string_dyn_t name;
    unit->get_name(name);
    return name.c_str();
}

// Exact, case-sensitive comparison in which a null b counts as the empty text.
bool same_text(const mstring_t& a, const char* b) { return std::strcmp(a.c_str(), b ? b : "") == 0; }

// A live unit of the class by its name, or null.
template <typename T>
T* find_named(const char* name)
{
    unit_t* found = name && *name ? find_unit_by_name(name) : nullptr;
    // The kind check is what makes the static_cast below valid, since the lookup by name can
    // return a unit of another class.
    if (!found || !found->is_live() || !unit_class_is_kind_of(found, &T::descriptor))
        return nullptr;
    return static_cast<T*>(found);
}

// Grows the list by one and moves the value into the new last slot; false when the list cannot
// grow.
template <typename T>
bool append_to(array_dyn_t<T>& list, T value)
{
    const uint32_t n = list.count();
    if (!list.set_count(n + 1))
        return false;
    list[n] = std::move(value);
    return true;
}

bool holds_name(const array_dyn_t<string_dyn_t>& names, const char* name)
{
    for (const string_dyn_t& entry : names)
        if (same_text(entry, name))
            return true;
    return false;
}

// (L + 1) / profi_level_start in floating point, within [0, 1]; a start of
// 0 allows everything.
float weather_ratio(const job_manager_data_u* data, uint32_t level)
{
    // Example: level 1 with a start of 4 gives 2 / 4 = 0.5, and from level 3 on the ratio stays at
    // 1.
    if (!data || data->profi_level_start == 0)
        return 1.0f;
    return std::clamp(float(level + 1) / float(data->profi_level_start), 0.0f, 1.0f);
}

// trunc((1 + 0.15 d^2) x factors x base) in single precision; a product
// that is no number or below 0 gives 0, one past the range the largest.
uint32_t offer_reward(float difficulty, float factors, float base)
{
    // Example: difficulty 1, factors 1 and a base of 1000 give 1.15 x 1000 = 1150.
    const float reward = (1.0f + 0.15f * difficulty * difficulty) * factors * base;
    // Written as a negated comparison so that a NaN, for which every ordered comparison is false,
    // also ends here.
    if (!(reward > 0.0f))
        return 0;
    // 4294967040 is the largest float below 2^32; converting anything beyond the range of uint32_t
    // would be undefined behaviour.
    if (reward >= 4294967040.0f)
        return UINT32_MAX;
    return uint32_t(reward);
}

// Truncates toward zero and saturates: NaN, zero and negatives give 0, values past the range give
// UINT32_MAX. The distance, time limit and penalty calculations all end in this conversion.
uint32_t truncated_u32(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967295.0)
        return UINT32_MAX;
    return uint32_t(value);
}

weather_profile_u* live_profile(const weather_flow_u& flow, uint32_t index)
{
    weather_profile_u* profile = flow.profiles.at(index);
    return profile && profile->is_live() ? profile : nullptr;
}

}  // namespace

// The level is the index of the first threshold the points have not reached, which requires
// ascending thresholds. With limits 100 and 300, 99 points are level 0, 100 points level 1 and 300
// points level 2. The top level therefore equals the number of thresholds, one past the last
// index.
uint32_t location_level(const job_manager_data_u* data, uint32_t exp_points)
{
    if (!data)
        return 0;
    const uint32_t count = data->level_up_limit.count();
    for (uint32_t i = 0; i < count; ++i)
        if (exp_points < data->level_up_limit[i])
            return i;
    return count;
}

job_manager_u::job_manager_u() : random_(std::make_unique<mt_random_t>())
{
    // Seeded from the clock in seconds; rnd_seed plays no part in the draws made here.
    mt_random_t::seed(*random_, uint32_t(std::time(nullptr)));
}

job_manager_u::~job_manager_u() = default;

void job_manager_u::destroy_attributes()
{
    // The class's own attributes go first, then those of the base.
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* job_manager_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// Scales a 32-bit draw to 0..n-1 by taking the high half of a 64-bit product, without a division.
// Example: a draw of 2^31 with n = 4 gives 2. An n of 0 gives 0, so callers must check for an
// empty list before indexing with the result.
uint32_t job_manager_u::random_index(uint32_t n) { return uint32_t((uint64_t(mt_random_t::next(*random_)) * n) >> 32); }

// Keeps the upper 23 bits, which a float holds exactly, and divides by 2^23. The result lies in
// [0, 1) and never rounds up to 1.
float job_manager_u::random_fraction() { return float(mt_random_t::next(*random_) >> 9) * (1.0f / 8388608.0f); }

uint32_t job_manager_u::new_odometer()
{
    // Linear blend: r = 0 gives odometer_low, and values near 1 approach odometer_high.
    const float r = random_fraction();
    return uint32_t(r * float(odometer_high) + (1.0f - r) * float(odometer_low));
}

const location_u* job_manager_u::current_location(const job_world_t& world) const
{
    return world.server ? world.server->find_location(location.c_str()) : nullptr;
}

// Null when the location is not found or carries no progress data; callers then use defaults such
// as level 0 and a base reward of 0.
const job_manager_data_u* job_manager_u::current_job_data(const job_world_t& world) const
{
    const location_u* here = current_location(world);
    return here ? here->progress_data.get() : nullptr;
}

job_data_u* job_manager_u::offer_at(uint32_t index) const { return job_list.at(index); }

// Finds the entry of a location or appends a default one, so even a query can lengthen the
// progress array. Nothing is saved here. Null comes back only when an entry could not be created
// or the array could not grow.
location_progress_u* job_manager_u::get_location_progress(const char* location_name)
{
    for (uint32_t i = 0; i < progress.count(); ++i)
        if (location_progress_u* entry = progress.at(i); entry && same_text(entry->location, location_name))
            return entry;
    owner_ptr_ret_t<location_progress_u> made = create_default_unit<location_progress_u>();
    location_progress_u* entry = made.get();
    if (!entry)
        return nullptr;
    entry->location.assign_cstr(location_name ? location_name : "");
    const uint32_t n = progress.count();
    if (!progress.set_count(n + 1))
        return nullptr;
    // Ownership passes to the array while the unit itself stays put, so the raw pointer returned
    // remains usable.
    progress[n].adopt(made);
    return entry;
}

void job_manager_u::collect_mission_points(const job_world_t& world, array_dyn_t<mission_point_data_u*>& out) const
{
    out.clear();
    if (!world.server)
        return;
    // Mission points carry the location name without its prefix: for "a.b" the part compared is
    // "b". A name without a dot is compared whole.
    const char* dot = std::strchr(location.c_str(), '.');
    const char* short_name = dot ? dot + 1 : location.c_str();
    for (uint32_t i = 0; i < world.server->mission_points.count(); ++i)
        if (mission_point_data_u* point = world.server->mission_point_at(i);
            point && same_text(point->location, short_name))
            append_to(out, point);
}

// Only the cargo name counts, so one list never receives a second regular offer of a cargo it
// already holds, even on another route or with another truck.
bool job_manager_u::is_duplicate_offer(const job_data_u& offer) const
{
    for (uint32_t i = 0; i < job_list.count(); ++i)
        if (const job_data_u* other = job_list.at(i); other && same_text(other->cargo_name, offer.cargo_name.c_str()))
            return true;
    return false;
}

float job_manager_u::route_length(const job_world_t& world, const char* start, const char* end) const
{
    if (!world.routes)
        return 0.0f;
    const float length = world.routes->route_length(start, end);
    // A route that is missing, negative or not finite becomes 0, which fails the strict minimum
    // test in make_regular_job when the minimum is 0 or more.
    return std::isfinite(length) && length > 0.0f ? length : 0.0f;
}

uint32_t job_manager_u::job_distance(const job_world_t& world, float route_metres) const
{
    const location_u* here = current_location(world);
    const float compression = here ? here->time_compression_coef : 1.0f;
    // Metres become kilometres, then are scaled by mile_factor and by the location's time
    // compression. Example: 10000 m at a compression of 3 gives 30 x mile_factor, truncated.
    return truncated_u32(double(route_metres * 0.001f * mile_factor * compression));
}

uint32_t job_manager_u::job_time_limit(const job_world_t& world, uint32_t distance) const
{
    const location_u* here = current_location(world);
    if (!here || here->recommended_speed == 0)
        return 0;
    // The distance already contains mile_factor, so the speed is scaled by it too and the factor
    // cancels out. The hours become minutes with half as much again on top: distance 100 at a
    // scaled speed of 50 is 2 h, hence 2 x 60 x 1.5 = 180.
    return truncated_u32(double(float(distance) / (float(here->recommended_speed) * mile_factor) * 60.0f * 1.5f));
}

// The first entry whose two ends match decides, "*" matching any name, so a specific entry has to
// stand before a wildcard that also covers it. Without a match the factor is 1. A coefficient of 0
// or less bars the route from regular offers.
float job_manager_u::custom_reward_coef(const job_world_t& world, const char* start, const char* end) const
{
    const job_manager_data_u* data = current_job_data(world);
    if (!data)
        return 1.0f;
    for (uint32_t i = 0; i < data->job_custom_data.count(); ++i) {
        const job_custom_data_u* entry = data->job_custom_data.at(i);
        if (!entry)
            continue;
        const bool start_matches = same_text(entry->start, "*") || same_text(entry->start, start);
        const bool end_matches = same_text(entry->end, "*") || same_text(entry->end, end);
        if (start_matches && end_matches)
            return entry->reward_coef;
    }
    return 1.0f;
}

// Replaces the whole offer list: special offers fill up to half of the places, rounded up, and
// regular ones the rest. The active job and the old list are dropped before the first early
// return, so a caller must be finished with both.
void job_manager_u::generate_jobs(const job_world_t& world, bool max_offers)
{
    active_job.reset();
    job_list.clear();
    last_job_idx = no_job;

    const job_manager_data_u* data = current_job_data(world);
    location_progress_u* entry = get_location_progress(location.c_str());
    if (!entry)
        return;
    const uint32_t level = location_level(data, entry->exp_points);
    const uint32_t max_level = data ? data->level_up_limit.count() : 0;

    array_dyn_t<cargo_data_u*> regular;
    array_dyn_t<cargo_data_u*> special;
    const owner_array_t<cargo_data_u> none;
    const owner_array_t<cargo_data_u>& cargo = world.cargo ? *world.cargo : none;
    const owner_array_t<cargo_data_u>& special_cargo = world.special_cargo ? *world.special_cargo : none;
    // Without progress data or thresholds both numbers are 0, so such a location takes the
    // top-level branch below.
    if (level < max_level) {
        // Refills the pool only once it is empty and the delay has run out. Special cargo must
        // match the level exactly, whereas regular cargo of lower levels stays available.
        if (entry->special_cargo_pool.empty() && entry->special_cargo_recycle_delay <= 0)
            for (uint32_t i = 0; i < special_cargo.count(); ++i)
                if (const cargo_data_u* c = special_cargo.at(i); c && c->level == level)
                    append_to(entry->special_cargo_pool, string_dyn_t(name_of(c).c_str()));
        for (const string_dyn_t& name : entry->special_cargo_pool)
            append_to(special, find_named<cargo_data_u>(name.c_str()));
        // Counted after the test above: a delay of 2 leaves two generations without a refill, and
        // the third one refills.
        entry->special_cargo_recycle_delay -= 1;
        for (uint32_t i = 0; i < cargo.count(); ++i)
            if (cargo_data_u* c = cargo.at(i); c && c->level <= level)
                append_to(regular, c);
        // Leaves the cargo delivered last out of this round, unless it is the only one there is.
        if (regular.count() > 1 && last_cargo.c_str()[0] != '\0')
            for (uint32_t i = 0; i < regular.count(); ++i)
                if (name_of(regular[i]) == last_cargo.c_str()) {
                    regular.remove(i);
                    break;
                }
    } else {
        // At the top level special cargo joins the regular list and is drawn by the same weights.
        // The special list stays empty, so the loop for special offers ends at once.
        for (uint32_t i = 0; i < special_cargo.count(); ++i)
            if (cargo_data_u* c = special_cargo.at(i))
                append_to(regular, c);
        for (uint32_t i = 0; i < cargo.count(); ++i)
            if (cargo_data_u* c = cargo.at(i))
                append_to(regular, c);
        entry->special_cargo_pool.clear();
    }

    array_dyn_t<mission_point_data_u*> points;
    collect_mission_points(world, points);
    // Without mission points no list is built, not even of special offers, and the emptied state
    // is not saved here.
    if (points.empty()) {
        log_error("No mission point for '%s' location!", location.c_str());
        return;
    }

    // A new location offers one job and each level adds one, up to max_offer_count.
    const uint32_t n = max_offers ? max_offer_count : std::clamp(level + 1, 1u, max_offer_count);
    // Example: n = 5 allows at most (5 + 1) / 2 = 3 special offers. The first empty result ends
    // this part, and the regular loop takes over the places left.
    for (uint32_t i = 0; i < (n + 1) / 2; ++i) {
        owner_ptr_ret_t<job_data_u> offer = make_special_job(world, special, level);
        if (!offer.get())
            break;
        const uint32_t at = job_list.count();
        if (!job_list.set_count(at + 1))
            break;
        job_list[at].adopt(offer);
    }
    for (uint32_t place = job_list.count(); place < n; ++place) {
        bool made = false;
        // Each attempt draws cargo, truck and route anew, so a duplicate or an impossible
        // combination is worth retrying. A place that stays empty after offer_attempts tries ends
        // the list early.
        for (uint32_t attempt = 0; attempt < offer_attempts && !made; ++attempt) {
            owner_ptr_ret_t<job_data_u> offer = make_regular_job(world, regular, points, level);
            job_data_u* made_offer = offer.get();
            if (!made_offer || is_duplicate_offer(*made_offer))
                continue;
            // Filled in only for an offer that is kept; make_special_job sets these two fields
            // itself.
            made_offer->odometer = new_odometer();
            made_offer->time_limit = job_time_limit(world, made_offer->distance);
            const uint32_t at = job_list.count();
            if (!job_list.set_count(at + 1))
                break;
            job_list[at].adopt(offer);
            made = true;
        }
        if (!made)
            break;
    }
    save(world);
}

// Draws one special cargo and copies its fixed truck, route and start time into an offer. On
// success the cargo leaves the special list, so one round cannot offer it twice. Its name stays in
// the location's pool until the job is completed.
owner_ptr_ret_t<job_data_u> job_manager_u::make_special_job(const job_world_t& world,
                                                          array_dyn_t<cargo_data_u*>& special, uint32_t level)
{
    if (special.empty())
        return owner_ptr_ret_t<job_data_u>();
    const uint32_t i = random_index(special.count());
    const cargo_data_u* c = special[i];
    const cargo_special_params_u* p = c ? c->special_cargo_params.get() : nullptr;
    if (!p)
        return owner_ptr_ret_t<job_data_u>();
    owner_ptr_ret_t<job_data_u> made = create_default_unit<job_data_u>();
    job_data_u* offer = made.get();
    if (!offer)
        return made;
    offer->cargo_name.assign_cstr(name_of(c).c_str());
    offer->cargo_special = true;
    offer->truck_name.assign(p->truck_name);
    offer->start_name.assign(p->start_point);
    offer->end_name.assign(p->end_point);
    offer->start_time = p->start_time;

    // Without a live weather, or with a flow of no profiles, the offer
    // names no weather; a name the flow lacks keeps the name and counts as
    // the easiest.
    float difficulty = 0.0f;
    const weather_flow_u* flow = world.weather_flow;
    if (flow && !flow->profiles.empty()) {
        offer->weather_profile_name.assign(p->weather_profile_name);
        const int32_t found = flow->find_profile(p->weather_profile_name.c_str());
        if (found >= 0)
            difficulty = flow->profiles.at(uint32_t(found))->difficulty;
        else
            log_error("The weather profile '%s' of the special cargo '%s' is not in the location's weather flow.",
                      p->weather_profile_name.c_str(), offer->cargo_name.c_str());
    }
    const job_manager_data_u* data = current_job_data(world);
    const float ratio = weather_ratio(data, level);
    // A constraint of 0 or more set on the cargo replaces the level's ratio; a negative one means
    // the ratio applies. The offer stores what remains after its own weather: 0.5 allowed with
    // difficulty 0.25 leaves 0.25.
    const float allowed = p->weather_uglier_constraint >= 0.0f ? std::min(p->weather_uglier_constraint, 1.0f) : ratio;
    offer->weather_uglier_constraint = allowed - difficulty;

    offer->route_length = route_length(world, offer->start_name.c_str(), offer->end_name.c_str());
    offer->distance = job_distance(world, offer->route_length);
    offer->time_limit = job_time_limit(world, offer->distance);
    offer->odometer = new_odometer();
    // The base points are worth exactly one reference distance, so a route twice as long pays
    // double. Without progress data the reward is 0.
    const float base = data ? float(data->job_points_base) * offer->route_length / data->reference_distance : 0.0f;
    offer->reward = offer_reward(difficulty, p->reward_coef, base);
    if (p->refuel)
        offer->fuel_relative = 0.0f;
    special.remove(i);
    return made;
}

// Draws a cargo by weight, then a truck, a route, a start time and a weather profile, and computes
// the reward from all of them. An empty result means that this draw led to no possible job;
// generate_jobs then tries again.
owner_ptr_ret_t<job_data_u> job_manager_u::make_regular_job(const job_world_t& world,
                                                          const array_dyn_t<cargo_data_u*>& regular,
                                                          const array_dyn_t<mission_point_data_u*>& points,
                                                          uint32_t level)
{
    std::vector<cargo_data_u*> weighted;
    for (cargo_data_u* c : regular) {
        if (!c || c->rareness_ratio < 0.025f)
            continue;
        // The ratio becomes a number of copies in steps of 0.05, so a higher ratio means a more
        // frequent cargo: 0.3 gives 6 copies, 1.0 gives 20. A ratio below 0.025 would round to no
        // copy and is skipped above.
        const uint32_t times = uint32_t(c->rareness_ratio * 20.0f + 0.5f);
        weighted.insert(weighted.end(), times, c);
    }
    if (weighted.empty())
        return owner_ptr_ret_t<job_data_u>();
    const uint32_t w = uint32_t(weighted.size());
    for (uint32_t i = 0; i < w; ++i)
        std::swap(weighted[i], weighted[random_index(w)]);
    const cargo_data_u* c = weighted[random_index(w)];
    const std::string cargo_name = name_of(c);
    // A cargo without a suitable truck cannot be offered; the check also keeps the random index
    // inside the list.
    if (c->suitable_truck.empty())
        return owner_ptr_ret_t<job_data_u>();
    const std::string truck_name = name_of(c->suitable_truck.at(random_index(c->suitable_truck.count())));

    std::vector<const mission_point_data_u*> sources;
    std::vector<const mission_point_data_u*> destinations;
    // A point can be both a source and a destination of the same cargo; the pair loop below rules
    // out a route from a point to itself.
    for (const mission_point_data_u* point : points) {
        if (holds_name(point->produced_cargo, cargo_name.c_str()))
            sources.push_back(point);
        if (holds_name(point->accepted_cargo, cargo_name.c_str()))
            destinations.push_back(point);
    }
    if (sources.empty() || destinations.empty())
        return owner_ptr_ret_t<job_data_u>();

    const job_manager_data_u* data = current_job_data(world);
    const uint32_t profi = data ? data->profi_level_start : 0;
    const float minimal = data ? data->minimal_job_distance : 0.0f;
    const float reference = data ? data->reference_distance : 1.0f;
    struct pair_t {
        std::string start;
        std::string end;
    };
    std::vector<pair_t> candidates;
    pair_t fallback;
    float fallback_length = 0.0f;
    bool has_fallback = false;
    for (const mission_point_data_u* s : sources)
        for (const mission_point_data_u* e : destinations) {
            if (s == e)
                continue;
            pair_t pair{name_of(s), name_of(e)};
            const float length = route_length(world, pair.start.c_str(), pair.end.c_str());
            // The length must exceed the minimum strictly. Both tests are negated so that a NaN is
            // rejected as well.
            if (!(length > minimal) || !(custom_reward_coef(world, pair.start.c_str(), pair.end.c_str()) > 0.0f))
                continue;
            if (level < profi) {
                // Below the professional level the longest route grows with the level: level 1 of
                // 4 with a reference of 1000 m allows routes under 2 x 1000 / 4 = 500 m. From that
                // level on there is no upper limit.
                const float limit = float(level + 1) * reference / float(profi);
                if (length < limit) {
                    candidates.push_back(std::move(pair));
                } else if (!has_fallback || length < fallback_length) {
                    // Of the routes at or over the limit only the shortest is remembered. It is
                    // used when no route lies within the limit, so a map of long routes still
                    // yields offers to a beginner.
                    fallback = std::move(pair);
                    fallback_length = length;
                    has_fallback = true;
                }
            } else {
                candidates.push_back(std::move(pair));
            }
        }
    if (candidates.empty()) {
        if (!has_fallback)
            return owner_ptr_ret_t<job_data_u>();
        candidates.push_back(fallback);
    }
    const pair_t& chosen = candidates[random_index(uint32_t(candidates.size()))];

    owner_ptr_ret_t<job_data_u> made = create_default_unit<job_data_u>();
    job_data_u* offer = made.get();
    if (!offer)
        return made;
    offer->cargo_name.assign_cstr(cargo_name.c_str());
    offer->truck_name.assign_cstr(truck_name.c_str());
    offer->start_name.assign_cstr(chosen.start.c_str());
    offer->end_name.assign_cstr(chosen.end.c_str());
    offer->route_length = route_length(world, chosen.start.c_str(), chosen.end.c_str());
    offer->distance = job_distance(world, offer->route_length);
    const float kappa = custom_reward_coef(world, chosen.start.c_str(), chosen.end.c_str());

    // Signed minutes: a daylight ending before 01:00 closes the evening
    // window onto its middle rather than wrapping.
    const location_u* here = current_location(world);
    // Both ends are minutes of the day. Example: daylight from 360 to 1200 gives lo = 420, mid =
    // 780 and hi = 1140.
    const int64_t ds = here ? int64_t(here->daylight_start % 1440) : 0;
    int64_t de = here ? int64_t(here->daylight_stop % 1440) : 0;
    // A stop earlier than the start belongs to the next day.
    if (de < ds)
        de += 1440;
    const int64_t lo = ds + 60;
    // The two max calls keep lo <= mid <= hi for short daylight too. With 600 to 660, lo, mid and
    // hi all become 660, and the spans multiplied by r1 below are never negative.
    const int64_t mid = std::max(ds + (de - ds) / 2, lo);
    const int64_t hi = std::max(de - 60, mid);
    float r1 = random_fraction();
    const float r2 = random_fraction();
    // The chance of a plain daytime start: certain at level 0, then falling from 0.7 towards 0.5
    // (level 2 of 4 gives 0.6), and 0.5 from the professional level on.
    float day_probability = 0.5f;
    if (level == 0)
        day_probability = 1.0f;
    else if (level < profi)
        day_probability = 0.7f - 0.2f * float(level) / float(profi);
    int64_t start = 0;
    float tau = 1.0f;
    if (r2 < day_probability) {
        start = lo + int64_t(float(mid - lo) * r1);
    } else {
        // Squaring a fraction pulls it towards 0 (0.5 becomes 0.25), which keeps the less
        // experienced levels nearer to daytime hours and to the smaller bonus.
        if (level + 1 < profi)
            r1 = r1 * r1;
        const uint32_t coin = random_index(1000) & 1;
        // Heads starts up to three hours before lo, with a day added to keep the sum positive;
        // tails starts between mid and hi. The bonus tau grows with r1. With lo = 420 and r1 =
        // 0.5, heads gives 420 + 1440 - 90 = 1770 and tau = 1.05.
        if (coin == 0) {
            start = lo + 1440 - int64_t(180.0f * r1);
            tau = 1.0f + 0.1f * r1;
        } else {
            start = mid + int64_t(float(hi - mid) * r1);
            tau = 1.0f + 0.15f * r1;
        }
    }
    // Rounds to the nearest ten minutes and then wraps into one day: 1770 becomes 330, which is
    // 05:30, and 1436 rounds to 1440 and becomes 0.
    offer->start_time = uint32_t(((start + 5) / 10 * 10) % 1440);

    const float ratio = weather_ratio(data, level);
    float difficulty = 0.0f;
    if (const weather_flow_u* flow = world.weather_flow) {
        std::vector<const weather_profile_u*> fitting;
        const weather_profile_u* least = nullptr;
        for (uint32_t i = 0; i < flow->profiles.count(); ++i) {
            const weather_profile_u* profile = live_profile(*flow, i);
            if (!profile)
                continue;
            // Collects the profiles the level allows, while the least difficult one is kept in
            // case none of them qualifies. In that case weather_uglier_constraint comes out
            // negative: ratio 0.25 with difficulty 0.4 gives -0.15.
            if (profile->difficulty <= ratio)
                fitting.push_back(profile);
            if (!least || profile->difficulty < least->difficulty)
                least = profile;
        }
        const weather_profile_u* chosen_profile =
            fitting.empty() ? least : fitting[random_index(uint32_t(fitting.size()))];
        if (chosen_profile) {
            offer->weather_profile_name.assign_cstr(name_of(chosen_profile).c_str());
            difficulty = chosen_profile->difficulty;
        }
    }
    offer->weather_uglier_constraint = ratio - difficulty;
    const float base = data ? float(data->job_points_base) * offer->route_length / reference : 0.0f;
    // The cargo's coefficient, the route's custom coefficient and the time-of-day bonus multiply
    // each other, so a cargo coefficient of 0 makes the whole reward 0.
    offer->reward = offer_reward(difficulty, c->reward_coef * kappa * tau, base);
    return made;
}

// Makes the offer at the index the active job and remembers where it stood in the list. The
// command is posted last, after the manager and a fresh game state have been written, and only
// when it is not empty.
void job_manager_u::accept_job(const job_world_t& world, uint32_t index)
{
    job_data_u* offer = offer_at(index);
    active_job.assign(offer);
    last_job_idx = index;
    rnd_seed = uint32_t(std::time(nullptr));
    save(world);
    save_fresh_game_state(world);
    if (world.accept_command && *world.accept_command)
        post_command(command_queue_game, world.accept_command);
}

uint32_t job_manager_u::damage_penalty(float damage) const
{
    const job_data_u* job = active_job.get();
    if (!job)
        return 0;
    // A damage that is not finite counts as a total loss.
    const float fraction = std::isfinite(damage) ? std::clamp(damage, 0.0f, 1.0f) : 1.0f;
    // Rounds to the nearest point by adding one half: a reward of 1000 with damage 0.25 costs 250.
    return truncated_u32(double(float(job->reward) * fraction + 0.5f));
}

uint32_t job_manager_u::delay_penalty(uint32_t time_taken) const
{
    const job_data_u* job = active_job.get();
    if (!job || time_taken == 0)
        return 0;
    // The clamp limits the loss to half the reward and pays nothing extra for being early. A limit
    // of 60 with 80 taken gives 0.75, which costs 250 of 1000.
    const double in_time = std::clamp(double(job->time_limit) / double(time_taken), 0.5, 1.0);
    return truncated_u32(double(job->reward) * (1.0 - in_time));
}

uint32_t job_manager_u::compute_job_points(float damage, uint32_t time_taken) const
{
    const job_data_u* job = active_job.get();
    if (!job)
        return 0;
    // Computed in signed 64 bits because the two penalties together can exceed the reward: 1000 -
    // 800 - 500 is negative and yields 0 instead of wrapping.
    const int64_t points = int64_t(job->reward) - int64_t(damage_penalty(damage)) - int64_t(delay_penalty(time_taken));
    return points > 0 ? uint32_t(points) : 0;
}

// Books the finished job in the location's entry, then generates new offers. The order matters:
// the level before is read ahead of adding the points, and everything taken from the active job is
// used before generate_jobs drops it.
void job_manager_u::complete_active_job(const job_world_t& world, float damage, uint32_t time_taken)
{
    const job_data_u* job = active_job.get();
    if (!job)
        return;
    const uint32_t points = compute_job_points(damage, time_taken);
    const job_manager_data_u* data = current_job_data(world);
    location_progress_u* entry = get_location_progress(location.c_str());
    if (!entry)
        return;
    const uint32_t level_before = location_level(data, entry->exp_points);
    // Summed in 64 bits and capped, so the points stop at the maximum rather than wrapping to a
    // low level.
    entry->exp_points = uint32_t(std::min<uint64_t>(uint64_t(entry->exp_points) + points, UINT32_MAX));
    entry->total_job_count += 1;
    entry->finished_job_count += 1;
    // Both readings are unsigned; the comparison prevents a huge difference when the truck shows
    // less than the job's starting value.
    if (world.truck_odometer > job->odometer)
        entry->odometer += world.truck_odometer - job->odometer;
    entry->time_spent += world.real_time_duration;

    // The load counters need the cargo unit itself; if the name no longer finds one, they stay as
    // they are while the points still count.
    if (const cargo_data_u* c = find_named<cargo_data_u>(job->cargo_name.c_str())) {
        // Several items make a road train even when the cargo is also oversized.
        if (c->items.count() > 1)
            entry->road_trains += 1;
        else if (c->oversized)
            entry->oversized_loads += 1;
        if (c->rareness_ratio <= 0.3f)
            entry->special_loads += 1;
        const uint32_t profi = data ? data->profi_level_start : 0;
        const int64_t top = data ? int64_t(data->level_up_limit.count()) - 1 : -1;
        // Sorted by the cargo's level, not the player's. With five thresholds and a professional
        // start of 3, levels 0 to 2 are regular, 3 is professional and 4 is elite. Without
        // progress data each load counts as professional.
        if (c->level < profi)
            entry->regular_loads += 1;
        else if (int64_t(c->level) == top)
            entry->elite_loads += 1;
        else
            entry->profi_loads += 1;
    }
    // Set before generate_jobs runs, which uses it to leave this cargo out of the next list.
    last_cargo.assign(job->cargo_name);

    if (job->cargo_special) {
        array_dyn_t<string_dyn_t>& pool = entry->special_cargo_pool;
        for (uint32_t i = 0; i < pool.count(); ++i)
            if (same_text(pool[i], job->cargo_name.c_str())) {
                pool.remove(i);
                // The recycle delay starts only when the last special cargo of the pool has been
                // delivered.
                if (pool.empty())
                    entry->special_cargo_recycle_delay = special_recycle_delay;
                break;
            }
        // The history holds each special cargo once, however often it is delivered.
        if (!holds_name(entry->cargo_history, job->cargo_name.c_str()))
            append_to(entry->cargo_history, string_dyn_t(job->cargo_name.c_str()));
    }
    if (location_level(data, entry->exp_points) > level_before) {
        level_up = true;
        // The pool belongs to the old level. Emptying it and clearing the delay lets generate_jobs
        // fill it with the new level's special cargo straight away.
        entry->special_cargo_pool.clear();
        entry->special_cargo_recycle_delay = 0;
    }
    generate_jobs(world, false);
    save_fresh_game_state(world);
}

// Counts the failure and the distance and time spent, without taking experience points away. The
// offer list stays as it was, and a special cargo keeps its place in the pool, so it can be
// offered again.
void job_manager_u::fail_active_job(const job_world_t& world)
{
    location_progress_u* entry = get_location_progress(location.c_str());
    if (entry) {
        entry->total_job_count += 1;
        entry->failed_job_count += 1;
        if (const job_data_u* job = active_job.get(); job && world.truck_odometer > job->odometer)
            entry->odometer += world.truck_odometer - job->odometer;
        entry->time_spent += world.real_time_duration;
    }
    active_job.reset();
    save(world);
    save_fresh_game_state(world);
}

uint32_t job_manager_u::get_location_level(const job_world_t& world, const char* location_name, uint32_t& exp_points,
                                           uint32_t& next_threshold)
{
    exp_points = 0;
    next_threshold = 0;
    // The location is looked up first, so an unknown name returns zeros without creating a
    // progress entry.
    const location_u* place = world.server ? world.server->find_location(location_name) : nullptr;
    if (!place)
        return 0;
    const location_progress_u* entry = get_location_progress(location_name);
    if (!entry)
        return 0;
    const job_manager_data_u* data = place->progress_data.get();
    const uint32_t level = location_level(data, entry->exp_points);
    exp_points = entry->exp_points;
    // With limits 100 and 300, 150 points give level 1 and a next threshold of 300. At the top
    // level there is none, and the current points are returned in its place.
    next_threshold = data && level < data->level_up_limit.count() ? data->level_up_limit[level] : exp_points;
    return level;
}

// An entry of a location that is not loaded counts as below its top; a
// location without thresholds stands at its top.
bool job_manager_u::all_locations_at_max_level(const job_world_t& world) const
{
    for (uint32_t i = 0; i < progress.count(); ++i) {
        const location_progress_u* entry = progress.at(i);
        if (!entry)
            continue;
        const location_u* place = world.server ? world.server->find_location(entry->location.c_str()) : nullptr;
        if (!place)
            return false;
        const job_manager_data_u* data = place->progress_data.get();
        // Only the last threshold matters; reaching it exactly is enough.
        if (data && !data->level_up_limit.empty() &&
            entry->exp_points < data->level_up_limit[data->level_up_limit.count() - 1])
            return false;
    }
    return true;
}

// Tells whether the points of all locations together entitle the player to one more location than
// is unlocked now. With no progress at all the answer is yes, whatever the game data says.
bool job_manager_u::find_unlockable_location(const job_world_t& world) const
{
    if (progress.empty())
        return true;
    uint64_t sum = 0;
    uint32_t unlocked = 0;
    for (uint32_t i = 0; i < progress.count(); ++i)
        if (const location_progress_u* entry = progress.at(i)) {
            sum += entry->exp_points;
            unlocked += entry->unlocked ? 1 : 0;
        }
    if (!world.game_data)
        return false;
    const array_dyn_t<uint32_t>& limits = world.game_data->unlock_limit;
    // Reaching limit k entitles the player to k + 1 locations. With limits 0, 500 and 1500 and a
    // sum of 600, one unlocked location gives true and two give false.
    for (uint32_t k = 0; k < limits.count(); ++k)
        if (sum >= limits[k] && unlocked < k + 1)
            return true;
    return false;
}

// Does not create an entry, unlike get_location_progress; a location without one counts as locked.
bool job_manager_u::is_location_unlocked(const char* location_name) const
{
    for (uint32_t i = 0; i < progress.count(); ++i)
        if (const location_progress_u* entry = progress.at(i); entry && same_text(entry->location, location_name))
            return entry->unlocked;
    return false;
}

bool job_manager_u::set_location_level(const job_world_t& world, uint32_t level)
{
    const job_manager_data_u* data = current_job_data(world);
    if (!data || data->level_up_limit.empty()) {
        log_error("cheat: the location '%s' has no levels.", location.c_str());
        return false;
    }
    location_progress_u* entry = get_location_progress(location.c_str());
    if (!entry)
        return false;
    const uint32_t top = data->level_up_limit.count();
    const uint32_t wanted = std::min(level, top);
    // The threshold before a level is the fewest points that reach it: with limits 100 and 300,
    // level 2 sets 300, and a higher request is cut to the same. The current offers are left as
    // they are.
    entry->exp_points = wanted == 0 ? 0 : data->level_up_limit[wanted - 1];
    save(world);
    return true;
}

void job_manager_u::mark_job_target(const char* mission_point_name)
{
    const char* name = mission_point_name ? mission_point_name : "";
    const auto* link = find_named<kdop_link_u>(kdop_link_u::link_name(name).c_str());
    // The link may lead to an item of another kind, so the cast is checked; a missing link, a
    // missing item and a wrong kind all end in the same message.
    auto* point = link ? dynamic_cast<mission_point_item_u*>(link->item.get()) : nullptr;
    if (!point) {
        log_error("Kdop link '%s' not found!", name);
        return;
    }
    point->target = true;
}

// Gives the position of the first node of the item linked to the destination. The result is zeroed
// first and stays so when there is no active job, link, item or node, so a caller cannot tell
// those cases from a real position at the origin.
void job_manager_u::get_destination_position(int32_t position[3]) const
{
    position[0] = position[1] = position[2] = 0;
    const job_data_u* job = active_job.get();
    if (!job)
        return;
    const auto* link = find_named<kdop_link_u>(kdop_link_u::link_name(job->end_name.c_str()).c_str());
    const kdop_item_u* item = link ? link->item.get() : nullptr;
    if (!item) {
        log_error("Kdop link '%s' not found!", job->end_name.c_str());
        return;
    }
    if (const node_item_u* node = item->get_node_count() > 0 ? item->get_node(0) : nullptr)
        for (int axis = 0; axis < 3; ++axis)
            position[axis] = node->position[axis];
}

// Writes this unit tree to the active profile. An id of 0 means that no profile is active, and
// then, or when the id is not found, nothing is written and the result is false.
bool job_manager_u::save(const job_world_t& world)
{
    const profile_manager_t* profiles = world.profiles;
    if (!profiles || profiles->active_profile_id == 0 || !profiles->find_profile(profiles->active_profile_id))
        return false;
    return save_profile_unit_tree(profiles, this);
}

void job_manager_u::save_fresh_game_state(const job_world_t& world) const
{
    const profile_manager_t* profiles = world.profiles;
    if (!profiles || profiles->active_profile_id == 0 || !profiles->find_profile(profiles->active_profile_id))
        return;
    // A default game state is written, so nothing of the drive so far enters it; the local owner
    // releases the unit on return.
    owner_ptr_t<game_state_u> state;
    owner_ptr_ret_t<game_state_u> made = create_default_unit<game_state_u>();
    state.adopt(made);
    save_profile_unit_tree(profiles, state.get());
}

}  // namespace zarel
