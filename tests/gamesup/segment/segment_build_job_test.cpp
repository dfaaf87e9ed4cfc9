#include "gamesup/segment/segment_build_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "../management/map_test_support.h"
#include "gamesup/management/kdop_visitors.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_neighbourhood.h"
#include "support/fake_segment_builder.h"

namespace zarel::test {
namespace {

using scripted_job_t = fake_segment_builder_t::scripted_job_t;

template <typename condition_t>
void spin_until(condition_t condition)
{
    while (!condition())
        std::this_thread::yield();
}

// A job that holds its worker until the gate opens or it is cancelled.
struct gate_t {
    std::atomic<bool> open{false};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};

    scripted_job_t::work_t work()
    {
        return [this](scripted_job_t& job) {
            ++started;
            spin_until([&] { return open.load() || job.cancelled(); });
            ++finished;
        };
    }
};

// Copies of road items for the neighbourhoods: same kind, bounds and nodes.
owner_ptr_ret_t<kdop_item_u> copy_segment_item(kdop_item_u* source)
{
    const auto* original = static_cast<const test_segment_item_u*>(source);
    owner_ptr_ret_t<test_segment_item_u> copy = create_default_unit<test_segment_item_u>();
    test_segment_item_u* made = copy.get();
    made->kind = original->kind;
    made->bounds = original->bounds;
    made->item_nodes.set_count(original->item_nodes.count());
    for (uint32_t i = 0; i < original->item_nodes.count(); ++i)
        made->item_nodes[i].assign(original->item_nodes.at(i));
    return owner_ptr_ret_t<kdop_item_u>(static_cast<kdop_item_u*>(copy.take()));
}

// A map of segment items on the road copy maker, each with two nodes of its
// own; the scripted builder builds the neighbours' private segments.
class segment_jobs : public map_fixture {
public:
    void SetUp() override
    {
        map_fixture::SetUp();
        set_neighbour_copy_maker(KIT_road, copy_segment_item);
    }
    void TearDown() override
    {
        set_neighbour_copy_maker(KIT_road, nullptr);
        map_fixture::TearDown();
    }

    test_segment_item_u* road(float x)
    {
        test_segment_item_u* item = add_segment_item({x, 0, 0}, {x + 10, 1, 10});
        item->attach_nodes(add_node({x, 0, 0}), add_node({x + 10, 0, 0}));
        return item;
    }
    // The item's pooled segment, its visual step done, with a neighbourhood
    // made over the trees as they are now.
    segment_t* own_segment(test_segment_item_u* item)
    {
        controller->rebuild_kdop_trees();
        segment_t* segment = controller->alloc_segment();
        segment->owner.assign(item);
        item->segment = segment;
        segment->kind = SEGMENT_road;
        segment->flags |= SEGF_visual_done;
        segment->neighbourhood = std::make_unique<segment_neighbourhood_t>(*item, 0.0f);
        return segment;
    }
    // Calls until the surface collection is submitted; the number of calls.
    static int queue_until_submitted(segment_t& segment)
    {
        int calls = 1;
        while (!segment.queue_build_job(*segment.neighbourhood)) {
            ++calls;
            std::this_thread::yield();
        }
        return calls;
    }

    fake_segment_builder_t builder;
};

// The same with the worker threads running.
class segment_jobs_threads : public segment_jobs {
public:
    void SetUp() override
    {
        segment_jobs::SetUp();
        worker_threads_start();
    }
    void TearDown() override
    {
        segment_jobs::TearDown();
        worker_threads_stop();
    }
};

// A piece with a triangle at (1, 0, 0), (1, 0, 1), (2, 0, 0).
void add_triangle_piece(segment_t& segment, uint32_t flags = 0)
{
    const uint32_t n = segment.pieces.count();
    segment.pieces.set_count(n + 1);
    segment_data_t& piece = segment.pieces[n];
    piece.flags = flags;
    piece.vertices.set_count(3);
    piece.vertices[0].position = {1, 0, 0};
    piece.vertices[1].position = {1, 0, 1};
    piece.vertices[2].position = {2, 0, 0};
    piece.indices.set_count(3);
    for (uint16_t i = 0; i < 3; ++i)
        piece.indices[i] = i;
}

TEST_F(segment_jobs, the_mesh_jobs_call_their_builders_in_order)
{
    using steps_t = std::vector<void (*)(segment_t&)>;
    const auto calls = [](uint32_t kind) {
        steps_t made;
        for (const segment_job_step_t& step : segment_job_sequence(kind))
            made.push_back(step.call);
        return made;
    };
    EXPECT_EQ(calls(segment_build_job_t::road_mesh),
              (steps_t{segment_build_terrain_indices, road_build_surface, road_build_kerbs, road_build_lines,
                       segment_build_terrain_mesh, segment_copy_terrain_vertices, railing_build_meshes,
                       segment_job_sequence(segment_build_job_t::terrain_mesh)[4].call}));
    EXPECT_EQ(calls(segment_build_job_t::terrain_mesh),
              (steps_t{segment_build_terrain_indices, segment_build_terrain_mesh, segment_copy_terrain_vertices,
                       railing_build_meshes, segment_job_sequence(segment_build_job_t::road_mesh)[7].call}));
    EXPECT_EQ(calls(segment_build_job_t::prefab_mesh), (steps_t{prefab_build_model_pieces, prefab_build_terrain}));
    for (uint32_t kind = 3; kind <= 11; ++kind)
        EXPECT_TRUE(segment_job_sequence(kind).empty()) << kind;

    // The road's terrain steps need a terrain piece; the bounds a segment
    // that is not private.
    segment_t segment;
    const auto applies = [&](uint32_t index) {
        segment_build_job_t job(segment, segment_build_job_t::road_mesh);
        const segment_job_step_t& step = segment_job_sequence(segment_build_job_t::road_mesh)[index];
        return !step.applies || step.applies(job);
    };
    EXPECT_FALSE(applies(4));
    EXPECT_FALSE(applies(5));
    EXPECT_TRUE(applies(7));
    segment.first_terrain_piece = 0;
    segment.flags |= SEGF_private;
    EXPECT_TRUE(applies(4));
    EXPECT_TRUE(applies(5));
    EXPECT_FALSE(applies(7));
}

// The cancel flag is looked at after every call: a call that sees the job
// cancelled is the last.
TEST_F(segment_jobs, a_sequence_stops_at_the_first_call_after_a_cancel)
{
    static std::vector<int> made;
    static segment_build_job_t* running = nullptr;
    made.clear();
    const segment_job_step_t steps[] = {
        {[](segment_t&) { made.push_back(1); }, nullptr},
        {[](segment_t&) { made.push_back(2); }, [](const segment_build_job_t&) { return false; }},
        {[](segment_t&) { made.push_back(3); running->skip.store(1); }, nullptr},
        {[](segment_t&) { made.push_back(4); }, nullptr},
    };
    segment_t segment;
    segment_build_job_t job(segment, segment_build_job_t::road_mesh);
    running = &job;
    run_segment_job_sequence(job, steps);
    EXPECT_EQ(made, (std::vector<int>{1, 3}));
}

// A new job takes the old one's place: one still queued is dropped unrun.
// A visual step's job goes to list 1 while a collision request waits for
// it, else to list 2, as the surface collection's always does.
TEST_F(segment_jobs, jobs_replace_each_other_on_the_lists_their_steps_name)
{
    gate_t gate;
    builder.job_work = gate.work();
    test_segment_item_u* item = road(0);
    segment_t* segment = controller->alloc_segment();
    segment->flags |= SEGF_synchronous;
    ASSERT_TRUE(segment->build_visual(item));
    ASSERT_NE(segment->job, nullptr);
    EXPECT_EQ(segment->job->priority, 1);
    segment->flags &= ~SEGF_synchronous;
    segment->submit_job(std::make_unique<scripted_job_t>(*segment, gate.work()));
    EXPECT_EQ(gate.started.load(), 0);
    segment->release_geometry();
    segment->reset();

    ASSERT_TRUE(segment->build_visual(item));
    EXPECT_EQ(segment->job->priority, 2);
    segment->reset();
    segment->neighbourhood = std::make_unique<segment_neighbourhood_t>(*item, 0.0f);
    ASSERT_TRUE(segment->queue_build_job(*segment->neighbourhood));
    EXPECT_EQ(segment->job->priority, 2);
    EXPECT_EQ(segment->job->kind, uint32_t(segment_build_job_t::surface_collection));
    EXPECT_EQ(gate.started.load(), 0);
}

using segment_jobs_death = segment_jobs;

TEST_F(segment_jobs_death, surfaces_go_only_into_the_segments_own_neighbourhood)
{
    test_segment_item_u* item = road(0);
    segment_t* segment = own_segment(item);
    segment_neighbourhood_t other(*item, 0.0f);
    EXPECT_DEATH(segment->queue_build_job(other), "own neighbourhood only");
}

// By kind, on a worker: the road and terrain meshes bound the pieces of a
// segment that is not private, the prefab mesh and a kind above the last
// touch nothing.
TEST_F(segment_jobs_threads, each_kind_does_its_own_work_and_kinds_past_ten_none)
{
    const struct {
        uint32_t kind;
        bool is_private;
        float radius;
    } cases[] = {
        {segment_build_job_t::road_mesh, false, 0.0f},  {segment_build_job_t::road_mesh, true, -1.0f},
        {segment_build_job_t::terrain_mesh, false, 0.0f}, {segment_build_job_t::terrain_mesh, true, -1.0f},
        {segment_build_job_t::prefab_mesh, false, -1.0f}, {segment_build_job_t::model_shadow, false, -1.0f},
        {11, false, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        segment_t segment;
        segment.flags = c.is_private ? uint32_t(SEGF_private) : 0u;
        segment.pieces.set_count(1);
        segment.submit_job(std::make_unique<segment_build_job_t>(segment, c.kind));
        spin_until([&] { return segment.jobs_finished(); });
        EXPECT_EQ(segment.pieces[0].radius, c.radius);
    }
}

// A job cancelled while queued is still completed by the worker that takes
// it, without running; destroying a job that runs stops it at its next
// check and waits for it; one never submitted or done goes at once.
TEST_F(segment_jobs_threads, cancelled_jobs_complete_without_running_or_stop_at_a_check)
{
    gate_t blockers;
    std::vector<std::unique_ptr<segment_t>> held;
    for (uint32_t i = 0; i < worker_count(); ++i) {
        held.push_back(std::make_unique<segment_t>());
        auto job = std::make_unique<scripted_job_t>(*held.back(), blockers.work());
        job->priority = 0;
        held.back()->submit_job(std::move(job));
    }
    spin_until([&] { return blockers.started.load() == int(worker_count()); });

    segment_t segment;
    bool ran = false;
    segment.submit_job(std::make_unique<scripted_job_t>(segment, [&ran](scripted_job_t&) { ran = true; }));
    segment.job->skip.store(1);
    blockers.open = true;
    spin_until([&] { return segment.job->current_state() == JOB_DONE; });
    EXPECT_FALSE(ran);

    gate_t running;
    segment.submit_job(std::make_unique<scripted_job_t>(segment, running.work()));
    spin_until([&] { return running.started.load() == 1; });
    EXPECT_FALSE(segment.jobs_finished());
    segment.job.reset();
    EXPECT_EQ(running.finished.load(), 1);
    EXPECT_FALSE(running.open.load());

    segment.job = std::make_unique<segment_build_job_t>(segment, segment_build_job_t::road_mesh);
    segment.job.reset();
}

// A reset stops the job before the pieces it writes go: the job below only
// writes them once it is told to stop.
TEST_F(segment_jobs_threads, a_reset_ends_the_job_before_the_pieces_go)
{
    std::atomic<bool> started{false};
    segment_t segment;
    segment.pieces.set_count(4);
    segment.submit_job(std::make_unique<scripted_job_t>(segment, [&started](scripted_job_t& job) {
        started = true;
        spin_until([&] { return job.cancelled(); });
        for (segment_data_t& piece : job.segment.pieces)
            piece.radius = 1.0f;
    }));
    spin_until([&] { return started.load(); });
    segment.reset();
    EXPECT_EQ(segment.pieces.count(), 0u);
    EXPECT_EQ(segment.job, nullptr);
}

// No neighbour: the collection is submitted at the first call and gathers
// the segment's own triangles, but for a model's; pieces without indices or
// left out of the surfaces give none, the joint piece comes first.
TEST_F(segment_jobs_threads, without_neighbours_the_segment_collects_its_own_surfaces)
{
    test_segment_item_u* item = road(0);
    segment_t* segment = own_segment(item);
    segment->joint_piece = std::make_unique<segment_data_t>();
    segment->joint_piece->vertices.set_count(3);
    segment->joint_piece->indices.set_count(6);
    add_triangle_piece(*segment);
    add_triangle_piece(*segment, SEGP_no_surface);
    add_triangle_piece(*segment);
    segment->pieces[2].indices.clear();
    ASSERT_EQ(queue_until_submitted(*segment), 1);
    fake_segment_builder_t::run_job(*segment);
    const std::vector<triangle_subheap_t>& surfaces = segment->neighbourhood->surfaces.subheaps();
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[0].triangle_count(), 2u);
    EXPECT_EQ(surfaces[1].positions[2], (vec3_t{2, 0, 0}));
    EXPECT_EQ(surfaces[1].positions.stride(), sizeof(segment_vertex_t));

    segment->neighbourhood = std::make_unique<segment_neighbourhood_t>(*item, 0.0f);
    segment->kind = SEGMENT_model;
    ASSERT_EQ(queue_until_submitted(*segment), 1);
    fake_segment_builder_t::run_job(*segment);
    EXPECT_TRUE(segment->neighbourhood->surfaces.subheaps().empty());
}

// A neighbour without a segment gets a private one, built by the visual
// step (its job on a worker fills a piece); the collection waits for it,
// then takes its triangles moved by the difference of the origins, and the
// segment's own as they are.
TEST_F(segment_jobs_threads, neighbours_get_private_segments_and_give_moved_triangles)
{
    builder.job_work = [](scripted_job_t& job) {
        const int32_t origin[3] = {10 * 256, 0, 5 * 256};
        job.segment.set_origin(origin);
        add_triangle_piece(job.segment);
    };
    test_segment_item_u* item = road(0);
    test_segment_item_u* neighbour = road(5);
    segment_t* segment = own_segment(item);
    add_triangle_piece(*segment);
    segment_neighbourhood_t& around = *segment->neighbourhood;
    ASSERT_EQ(around.neighbours.count(), 1u);
    EXPECT_NE(around.neighbours.at(0), neighbour);

    EXPECT_GT(queue_until_submitted(*segment), 1);
    ASSERT_EQ(around.private_segments.size(), 1u);
    segment_t& made = *around.private_segments[0];
    EXPECT_EQ(made.flags & (SEGF_private | SEGF_visual_done), uint32_t(SEGF_private | SEGF_visual_done));
    EXPECT_EQ(made.pool, nullptr);
    EXPECT_EQ(around.neighbours.at(0)->get_segment(), &made);
    EXPECT_EQ(controller->segment_count, 1u);
    fake_segment_builder_t::run_job(*segment);

    const std::vector<triangle_subheap_t>& surfaces = around.surfaces.subheaps();
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[0].positions[0], (vec3_t{11, 0, 5}));
    EXPECT_EQ(surfaces[1].positions[0], (vec3_t{1, 0, 0}));
    EXPECT_TRUE(segment->jobs_finished());
}

// A neighbour whose copy lost a node is dropped with its private segment;
// the others are still collected.
TEST_F(segment_jobs_threads, a_neighbour_cut_off_from_a_node_is_dropped)
{
    test_segment_item_u* item = road(0);
    road(-5);
    test_segment_item_u* doomed = road(5);
    segment_t* segment = own_segment(item);
    segment_neighbourhood_t& around = *segment->neighbourhood;
    ASSERT_EQ(around.neighbours.count(), 2u);
    ASSERT_FALSE(segment->queue_build_job(around));
    ASSERT_FALSE(segment->queue_build_job(around));
    ASSERT_EQ(around.private_segments.size(), 2u);

    // The node the two share with nobody else: the far end of the doomed road.
    node_item_u* far_end = doomed->item_nodes.at(1);
    for (uint32_t i = 0; i < controller->nodes.count(); ++i)
        if (controller->nodes.at(i) == far_end)
            controller->nodes[i].reset();
    ASSERT_TRUE(segment->queue_build_job(around));
    EXPECT_EQ(around.neighbours.count(), 1u);
    EXPECT_EQ(around.private_segments.size(), 1u);
    EXPECT_EQ(around.neighbours.at(0)->get_segment(), around.private_segments[0].get());
    fake_segment_builder_t::run_job(*segment);
}

// The neighbourhood's private segments may still run their jobs when it
// goes (the segment released mid-build): each job ends before the copy it
// reads loses its attributes.
TEST_F(segment_jobs_threads, a_private_segment_job_ends_before_its_copy_goes)
{
    gate_t gate;
    std::atomic<bool> copy_live_at_end{false};
    builder.job_work = [&](scripted_job_t& job) {
        gate.work()(job);
        copy_live_at_end = job.item() && job.item()->is_live();
    };
    test_segment_item_u* item = road(0);
    road(5);
    segment_t* segment = own_segment(item);
    ASSERT_FALSE(segment->queue_build_job(*segment->neighbourhood));
    spin_until([&] { return gate.started.load() == 1; });
    EXPECT_FALSE(segment->jobs_finished());
    segment->release_geometry();
    EXPECT_EQ(gate.finished.load(), 1);
    EXPECT_TRUE(copy_live_at_end.load());
}

// The synchronous collision request builds the visual step on the main
// thread until the worker has run its job, which goes to list 1.
TEST_F(segment_jobs_threads, a_collision_request_waits_for_the_visual_job)
{
    std::atomic<int32_t> list{-1};
    builder.job_work = [&list](scripted_job_t& job) { list = job.priority; };
    test_segment_item_u* item = road(0);
    item->build_collision();
    ASSERT_NE(item->segment, nullptr);
    EXPECT_EQ(item->segment->flags & (SEGF_visual_done | SEGF_collision | SEGF_synchronous),
              uint32_t(SEGF_visual_done | SEGF_collision));
    EXPECT_EQ(list.load(), 1);
    EXPECT_GE(builder.visual_calls, 2u);
}

}  // namespace
}  // namespace zarel::test
