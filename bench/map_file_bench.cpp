// The map file of 50,000 items and 100,000 nodes: load_map into a fresh
// controller beside a plain reader that parses the same bytes into flat
// records, and save_map beside writing those flat records as the same bytes.
// The goals: the load within 4 times the plain parse (it makes live units and
// links the nodes), the save within 2 times the plain write. The rebuild of
// the trees, the last step of the load, is timed on its own beside them. The
// load runs as in the program, with the worker pool started (the trees are
// built as subtrees on it); the plain parse has one thread.
//
// Each item is a segment from one node to the next (a road's record: its
// header and two node indices), so every node is named by one item and links
// back to it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "system/worker_pool.h"
#include "ufs/binary_stream.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// The file's size follows from this number: 57 bytes an item, 36 a node and 56 around them make
// 50,000 * 57 + 100,000 * 36 + 56 = 6,450,056 bytes.
constexpr uint32_t item_count = 50000;
constexpr uint32_t node_count = 2 * item_count;

// A live item that stores what flat_item_t holds: the kind, the header and two node indices. Its
// save and load have to stay in step with write_flat and parse_flat, since BM_map_load reads the
// bytes of write_flat and BM_map_save compares its length with theirs.
class bench_segment_item_u : public kdop_item_u {
    ZL_UNIT_CLASS(bench_segment_item_u, kdop_item_u)

    kdop_item_type_t get_type() const override { return KIT_road; }
    const char* get_type_name() const override { return "Road"; }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return 2; }
    // The index has to be 0 or 1, the range that get_node_count() gives.
    node_item_u* get_node(uint32_t index) const override { return ends[index].get(); }
    void attach_nodes(node_item_u*, node_item_u*) override {}

    bool save(file_t* file, const map_write_context_t& context) override
    {
        // The kind goes out first, yet load does not read it back: it starts at the header, as the
        // kind has to be read before an item can be made for it.
        bool ok = file_write_u32(file, KIT_road) && save_header(file);
        // ok stands last in the condition, so the second index is still written after the first
        // one failed, and the failure stays in the result.
        for (const link_ptr_t<node_item_u>& end : ends)
            ok = file_write_u32(file, context.node_index(end.get())) && ok;
        return ok;
    }
    bool load(file_t* file, map_read_context_t& context) override
    {
        bool ok = load_header(file, context);
        // A failed header only makes the result false, while a failed step for a node ends the
        // load at once. The order is fixed: the index is read, turned into a node, and that node
        // linked to the end.
        for (link_ptr_t<node_item_u>& end : ends) {
            uint32_t index = 0;
            node_item_u* node = nullptr;
            if (!context.read_u32(file, index) || !context.node_from_record(index, node) || !context.link(end, node))
                return false;
        }
        return ok;
    }

    link_ptr_t<node_item_u> ends[2];
};

// The controller whose load_map and save_map are timed. Its game id 99 and game map version 0 are
// the ones synthetic_map puts in the bytes, so the two have to change together.
class bench_file_ctrl_u : public core_ctrl_u {
    ZL_UNIT_CLASS(bench_file_ctrl_u, core_ctrl_u)

    uint64_t get_game_id() const override { return 99; }
    uint32_t get_game_map_version() const override { return 0; }
    bool accept_game_map_version(uint32_t version) const override { return version == 0; }
    owner_ptr_ret_t<kdop_item_u> new_item(uint32_t) override
    {
        // The kind passed in is ignored, as the synthetic map holds only roads. take() gives up
        // the derived owner so that an owner of the base type can hold the same object.
        owner_ptr_ret_t<bench_segment_item_u> item = create_default_unit<bench_segment_item_u>();
        return owner_ptr_ret_t<kdop_item_u>(static_cast<bench_segment_item_u*>(item.take()));
    }
    void switch_segment_materials(segment_t*) override {}
    // The game controllers' answers.
    bool effect_test_no_surface(uint32_t effect_flags) const override { return effect_flags & 0x10; }
    bool effect_test_model_no_surface(uint32_t effect_flags) const override { return effect_flags & 0x50010; }
    bool effect_test_pass(uint32_t effect_flags) const override { return effect_flags & 0x83000; }
    bool effect_test_secondary_projection(uint32_t effect_flags) const override
    {
        // The three bits are compared as one value: 0x100000 passes, 0x300000 does not, although
        // it has the same bit set.
        return (effect_flags & 0x700000) == 0x100000;
    }
};

}  // namespace

ZL_UNIT_ATTRIBUTES(bench_segment_item_u, "bench_segment_item")
ZL_UNIT_ATTRIBUTES(bench_file_ctrl_u, "bench_file_ctrl")

namespace {

// The plain reader's records: the fields of the file, nothing made of them.
struct flat_item_t {
    uint32_t kind;
    float bounds[10];
    uint32_t flags;
    // One byte in the file with the next field right behind it, while the struct is padded here:
    // 57 bytes in the file, 60 in memory. Records are therefore copied field by field, not whole.
    uint8_t view_class;
    uint32_t nodes[2];
};

// The position counts 1/256 of the unit the bounds use, as synthetic_map fills it.
struct flat_node_t {
    int32_t position[3];
    float direction[3];
    uint32_t backward;
    uint32_t forward;
    uint32_t flags;
};

// The fields stand in file order. The two counts, nodes before items, lie between game_map_version
// and the records in the file and are kept here as the vectors' sizes.
struct flat_map_t {
    uint32_t version = 0;
    uint64_t game_id = 0;
    uint32_t game_map_version = 0;
    std::vector<flat_item_t> items;
    std::vector<flat_node_t> nodes;
    float start[7] = {};
    uint32_t marker = 0;
};

class byte_reader_t {
public:
    byte_reader_t(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
    template <typename T>
    bool get(T& value)
    {
        // What is left is measured before the copy, so a short read returns false and leaves both
        // the value and the position as they were.
        if (size_t(end_ - at_) < sizeof value)
            return false;
        // Copied rather than read through a cast pointer, because values lose their alignment
        // after view_class: the first item starts at byte 24, its view_class is byte 72 and its
        // node indices begin at byte 73.
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return true;
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

class byte_writer_t {
public:
    template <typename T>
    void put(const T& value)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), bytes, bytes + sizeof value);
    }
    std::vector<uint8_t> out;
};

// Once a read fails, ok keeps the later ones from running, so the result is true only if each
// field up to the marker was there. The marker's value is not compared.
bool parse_flat(const std::vector<uint8_t>& bytes, flat_map_t& map)
{
    byte_reader_t in(bytes.data(), bytes.size());
    uint32_t nodes = 0;
    uint32_t items = 0;
    // A count the bytes could not hold makes the result false. 36 is a whole node; 49 is an item
    // without its node indices: 4 for the kind, 40 for the bounds, 4 for the flags, 1 for the view
    // class.
    bool ok = in.get(map.version) && in.get(map.game_id) && in.get(map.game_map_version) && in.get(nodes) &&
              in.get(items) && nodes <= bytes.size() / 36 && items <= bytes.size() / 49;
    map.items.resize(items);
    map.nodes.resize(nodes);
    for (flat_item_t& item : map.items) {
        ok = ok && in.get(item.kind);
        for (float& value : item.bounds)
            ok = ok && in.get(value);
        ok = ok && in.get(item.flags) && in.get(item.view_class) && in.get(item.nodes[0]) && in.get(item.nodes[1]);
    }
    for (flat_node_t& node : map.nodes) {
        for (int32_t& value : node.position)
            ok = ok && in.get(value);
        for (float& value : node.direction)
            ok = ok && in.get(value);
        ok = ok && in.get(node.backward) && in.get(node.forward) && in.get(node.flags);
    }
    for (float& value : map.start)
        ok = ok && in.get(value);
    return ok && in.get(map.marker);
}

// Has to write the fields in the order parse_flat reads them, nodes counted first but items
// written first.
std::vector<uint8_t> write_flat(const flat_map_t& map)
{
    byte_writer_t out;
    out.put(map.version);
    out.put(map.game_id);
    out.put(map.game_map_version);
    out.put(uint32_t(map.nodes.size()));
    out.put(uint32_t(map.items.size()));
    for (const flat_item_t& item : map.items) {
        out.put(item.kind);
        for (float value : item.bounds)
            out.put(value);
        out.put(item.flags);
        out.put(item.view_class);
        out.put(item.nodes[0]);
        out.put(item.nodes[1]);
    }
    for (const flat_node_t& node : map.nodes) {
        for (int32_t value : node.position)
            out.put(value);
        for (float value : node.direction)
            out.put(value);
        out.put(node.backward);
        out.put(node.forward);
        out.put(node.flags);
    }
    for (float value : map.start)
        out.put(value);
    out.put(map.marker);
    // A member of a local object is not moved by a plain return, so without std::move the whole
    // buffer would be copied inside the timed loop of BM_map_write_flat.
    return std::move(out.out);
}

// A chain of segments along x with a little height, the flat records and
// their bytes.
flat_map_t synthetic_map()
{
    flat_map_t map;
    map.version = core_ctrl_u::map_version;
    map.game_id = 99;
    map.items.resize(item_count);
    map.nodes.resize(node_count);
    for (uint32_t i = 0; i < item_count; ++i) {
        const float x = float(i) * 20.0f;
        const kdop_bounds_t box = kdop_bounds_t::of_box({x, 0.0f, -4.0f}, {x + 10.0f, 2.0f, 4.0f});
        flat_item_t& item = map.items[i];
        item.kind = KIT_road;
        std::memcpy(item.bounds, box.minima, sizeof box.minima);
        // The five minima come first and the five maxima behind them.
        std::memcpy(item.bounds + 5, box.maxima, sizeof box.maxima);
        item.flags = 0;
        item.view_class = 1;
        item.nodes[0] = 2 * i;
        item.nodes[1] = 2 * i + 1;
        for (uint32_t end = 0; end < 2; ++end) {
            flat_node_t& node = map.nodes[2 * i + end];
            // Item 3 has x = 60, so its nodes lie at 60 * 256 = 15360 and 15360 + 2560 = 17920,
            // which is 70. The first node names the item as forward, the second as backward; the
            // other side holds 0xFFFFFFFF, which no item index reaches.
            node = {{int32_t(x * 256.0f) + int32_t(end) * 2560, int32_t(i % 7) * 256, 0}, {1.0f, 0.0f, 0.0f},
                    end ? i : 0xFFFFFFFF, end ? 0xFFFFFFFF : i, 1};
        }
    }
    const float start[7] = {1.0f, 2.0f, 3.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(map.start, start, sizeof start);
    map.marker = core_ctrl_u::map_end_marker;
    return map;
}

struct bench_world_t {
    // Declared before system, because the constructor hands the bank to the new unit system.
    unit_bank_t bank;
    unit_system_t* system;
    std::vector<uint8_t> bytes;

    bench_world_t() : system(new unit_system_t(bank))
    {
        set_default_unit_system(system);
        bytes = write_flat(synthetic_map());
    }
};

bench_world_t& world()
{
    static bench_world_t instance;
    // Set at each call, not only the first, since another unit system may have become the default
    // in between.
    set_default_unit_system(instance.system);
    return instance;
}

// The worker pool for the length of one benchmark.
class workers_running_t {
public:
    workers_running_t() { worker_threads_start(); }
    ~workers_running_t() { worker_threads_stop(); }
    // A copy would stop the pool a second time.
    workers_running_t(const workers_running_t&) = delete;
    workers_running_t& operator=(const workers_running_t&) = delete;
};

// Returns an empty owner when load_map fails, so callers can test get() before they use the
// controller.
owner_ptr_ret_t<bench_file_ctrl_u> loaded_controller(const std::vector<uint8_t>& bytes)
{
    owner_ptr_ret_t<bench_file_ctrl_u> controller = create_default_unit<bench_file_ctrl_u>();
    mem_file_t file(bytes.data(), uint32_t(bytes.size()));
    if (!controller.get()->load_map(&file, nullptr))
        return owner_ptr_ret_t<bench_file_ctrl_u>();
    return controller;
}

void BM_map_load(benchmark::State& state)
{
    bench_world_t& w = world();
    workers_running_t workers;
    for (auto _ : state) {
        owner_ptr_t<bench_file_ctrl_u> controller(loaded_controller(w.bytes));
        if (!controller.get() || controller->nodes.count() != node_count)
            state.SkipWithError("the map did not load");
        // Tearing the units down is kept off the clock, so the time covers making the controller
        // and loading it.
        state.PauseTiming();
        controller.reset();
        run_deferred_unit_destruction();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.bytes.size()));
}
BENCHMARK(BM_map_load)->Unit(benchmark::kMillisecond);

// The share of the load that rebuilds the four trees over the loaded items.
void BM_map_load_tree_rebuild(benchmark::State& state)
{
    bench_world_t& w = world();
    workers_running_t workers;
    owner_ptr_t<bench_file_ctrl_u> controller(loaded_controller(w.bytes));
    // The same loaded items are used each time; only the first load, outside the loop, reads the
    // file.
    for (auto _ : state)
        controller->rebuild_kdop_trees();
    controller.reset();
    run_deferred_unit_destruction();
}
BENCHMARK(BM_map_load_tree_rebuild)->Unit(benchmark::kMillisecond);

void BM_map_parse_flat(benchmark::State& state)
{
    bench_world_t& w = world();
    for (auto _ : state) {
        // Made anew each round, so the time includes allocating the vectors, as a fresh load
        // would.
        flat_map_t map;
        if (!parse_flat(w.bytes, map))
            state.SkipWithError("the map did not parse");
        benchmark::DoNotOptimize(map.nodes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.bytes.size()));
}
BENCHMARK(BM_map_parse_flat)->Unit(benchmark::kMillisecond);

void BM_map_save(benchmark::State& state)
{
    bench_world_t& w = world();
    owner_ptr_t<bench_file_ctrl_u> controller(loaded_controller(w.bytes));
    for (auto _ : state) {
        mem_file_t out;
        // Saving the loaded map has to give as many bytes as it was loaded from. Only the length
        // is compared.
        if (!controller->save_map(&out) || out.size() != w.bytes.size())
            state.SkipWithError("the map was not saved whole");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.bytes.size()));
    controller.reset();
    run_deferred_unit_destruction();
}
BENCHMARK(BM_map_save)->Unit(benchmark::kMillisecond);

// The flat records written as the same bytes into the same kind of file.
void BM_map_write_flat(benchmark::State& state)
{
    bench_world_t& w = world();
    flat_map_t map;
    // The records are made once before the loop, so only the writing is timed.
    parse_flat(w.bytes, map);
    for (auto _ : state) {
        mem_file_t out;
        // The time covers both building the bytes and handing them to the file.
        const std::vector<uint8_t> bytes = write_flat(map);
        if (!out.write(bytes.data(), bytes.size()))
            state.SkipWithError("the bytes were not written");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.bytes.size()));
}
BENCHMARK(BM_map_write_flat)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
