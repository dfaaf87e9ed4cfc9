// Unit life cycles in bulk: 100,000 units of a class with ten attributes,
// created, named, cloned and destroyed (through the deferred queue, as the
// main loop does), beside plain heap objects of the same members as the
// reference. Items per second are units per second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "zlcore/units/unit_class.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// Measures what a unit costs over a plain heap object with the same data members. Each unit
// benchmark has a counterpart that runs the same passes over the plain struct: create all, copy
// all where copying is measured, then release all. The holding vectors are allocated before the
// loops, so their storage isn't timed. Released units are destroyed by the deferred queue, which
// is run inside the loop so that its work counts.
class bench_item_u : public unit_t {
    ZL_UNIT_CLASS(bench_item_u, unit_t)

    string_dyn_t title;
    token_t kind;
    float mass = 1.0f;
    vec3_t offset{0, 0, 0};
    quat_t orientation;
    int32_t layer = 0;
    uint32_t flags = 0;
    bool visible = true;
    array_dyn_t<float> weights;
    link_ptr_t<bench_item_u> next;
};

}  // namespace

// The quoted name is the one the life-cycle benchmark passes to create_unit, so the two must stay
// the same.
ZL_UNIT_ATTRIBUTES(bench_item_u, "bench_item",
    ZL_ATTR(title),
    ZL_ATTR(kind),
    ZL_ATTR(mass),
    ZL_ATTR(offset),
    ZL_ATTR(orientation),
    ZL_ATTR(layer),
    ZL_ATTR(flags),
    ZL_ATTR(visible),
    ZL_ATTR(weights),
    ZL_ATTR(next))

namespace {

constexpr int unit_count = 100000;

// Mirrors the unit's members without its base class. A member added to one belongs in the other
// too, or the comparison no longer holds.
struct plain_item_t {
    string_dyn_t title;
    token_t kind;
    float mass = 1.0f;
    vec3_t offset{0, 0, 0};
    quat_t orientation;
    int32_t layer = 0;
    uint32_t flags = 0;
    bool visible = true;
    array_dyn_t<float> weights;
    plain_item_t* next = nullptr;
};

// The bank is declared before the system, which is constructed from it, and is destroyed after it.
// The destructor runs the queue first, so pending units go while their system still exists.
struct bench_system_t {
    unit_bank_t bank;
    unit_system_t* system;
    bench_system_t() : system(new unit_system_t(bank)) { register_unit_type(bank, &bench_item_u::descriptor); }
    ~bench_system_t()
    {
        run_deferred_unit_destruction();
        delete system;
    }
};

void bm_unit_create_destroy(benchmark::State& state)
{
    bench_system_t units;
    // Declared after the system, so the owners are destroyed before it when the function ends.
    std::vector<owner_ptr_t<bench_item_u>> owners(unit_count);
    for (auto _ : state) {
        // All 100,000 units are alive together before the first is released, so a freed block
        // can't simply serve the next creation.
        for (auto& owner : owners)
            owner.assign(static_cast<bench_item_u*>(unit_system_t::create_unit(units.system, &bench_item_u::descriptor)));
        for (auto& owner : owners)
            owner.reset();
        run_deferred_unit_destruction();
    }
    state.SetItemsProcessed(state.iterations() * unit_count);
}
BENCHMARK(bm_unit_create_destroy)->Unit(benchmark::kMillisecond);

void bm_unit_reference_new_delete(benchmark::State& state)
{
    // Here reset() deletes at once; there is no queue to run.
    std::vector<std::unique_ptr<plain_item_t>> items(unit_count);
    for (auto _ : state) {
        for (auto& item : items)
            item.reset(new plain_item_t);
        for (auto& item : items)
            item.reset();
    }
    state.SetItemsProcessed(state.iterations() * unit_count);
}
BENCHMARK(bm_unit_reference_new_delete)->Unit(benchmark::kMillisecond);

// The whole life: create by type name, fill, name (argument 1; 0 leaves the
// units nameless), clone, destroy both. The names put 1,000 units below each
// directory, as a file's nameless references do.
void bm_unit_create_name_clone_destroy(benchmark::State& state)
{
    const bool named = state.range(0) != 0;
    bench_system_t units;
    std::vector<owner_ptr_t<bench_item_u>> owners(unit_count);
    std::vector<owner_ptr_t<unit_base_t>> clones(unit_count);
    std::vector<std::array<char, 32>> names(unit_count);
    // The group is i / 1000, giving 100 groups: i = 42017 makes bench.g042.u42017, 17 characters
    // and a terminator in a 32-byte buffer. The names are formatted outside the loop, so only
    // registering them is timed.
    for (int i = 0; i < unit_count; ++i)
        std::snprintf(names[i].data(), names[i].size(), "bench.g%03d.u%05d", i / 1000, i);
    for (auto _ : state) {
        for (int i = 0; i < unit_count; ++i) {
            // Creation by type name, unlike the descriptor used above, so finding the type is part
            // of the cost.
            auto* unit = static_cast<bench_item_u*>(unit_system_t::create_unit(units.system, "bench_item"));
            owners[i].assign(unit);
            unit->title.assign_cstr("crate");
            unit->layer = i;
            unit->weights.set_count(2);
            // Unit 0 has no predecessor and keeps its default link; unit 1 links to unit 0, and so
            // on.
            if (i > 0)
                unit->next.assign(owners[i - 1].get());
            if (named)
                register_unit_name(true, names[i].data(), unit->name_node);
        }
        for (int i = 0; i < unit_count; ++i)
            clones[i].assign(owners[i]->clone());
        // When unit i is released, unit i + 1 still links to it, so the links are exercised in
        // teardown as well.
        for (int i = 0; i < unit_count; ++i) {
            owners[i].reset();
            clones[i].reset();
        }
        // The next round registers the same names again, so this round's units have to be
        // destroyed first.
        run_deferred_unit_destruction();
    }
    // An item is a unit together with its clone: 200,000 objects a round count as 100,000 items.
    state.SetItemsProcessed(state.iterations() * unit_count);
}
BENCHMARK(bm_unit_create_name_clone_destroy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void bm_unit_reference_create_copy_delete(benchmark::State& state)
{
    std::vector<std::unique_ptr<plain_item_t>> items(unit_count);
    std::vector<std::unique_ptr<plain_item_t>> copies(unit_count);
    for (auto _ : state) {
        for (int i = 0; i < unit_count; ++i) {
            items[i].reset(new plain_item_t);
            items[i]->title.assign_cstr("crate");
            items[i]->layer = i;
            items[i]->weights.set_count(2);
            items[i]->next = i > 0 ? items[i - 1].get() : nullptr;
        }
        // The implicit copy constructor copies next as a bare pointer, so copy 5 points to
        // original 4, not to copy 4.
        for (int i = 0; i < unit_count; ++i)
            copies[i].reset(new plain_item_t(*items[i]));
        // Once item i is deleted, the next pointers to it dangle; nothing here may follow them
        // after this point.
        for (int i = 0; i < unit_count; ++i) {
            items[i].reset();
            copies[i].reset();
        }
    }
    state.SetItemsProcessed(state.iterations() * unit_count);
}
BENCHMARK(bm_unit_reference_create_copy_delete)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
