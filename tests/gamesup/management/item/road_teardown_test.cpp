/*
 * A scripted job holds a worker until its road is being destroyed, then counts the signs still
 * live, so the count shows whether the removal waited for the job.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "../road_network.h"
#include "gamesup/segment/segment.h"
#include "support/fake_segment_builder.h"
#include "system/worker_pool.h"

namespace zarel::test {
namespace {

using scripted_job_t = fake_segment_builder_t::scripted_job_t;

class road_teardown_threads : public road_network {
public:
    void SetUp() override
    {
        road_network::SetUp();
        worker_threads_start();
    }
    void TearDown() override
    {
        road_network::TearDown();
        // The workers outlast the base teardown, so a job still pending when the network goes has
        // a thread to end on.
        worker_threads_stop();
    }
};

// The road-signs job of a segment reads the road's signs on a worker: a
// road that goes ends its segment's job before its signs go.
TEST_F(road_teardown_threads, a_dying_road_ends_its_segments_job_before_its_signs_go)
{
    core_road_item_u* road_item = road(add_node({0, 0, 0}), add_node({100, 0, 0}), look(0.0f, 1));
    for (int i = 0; i < 2; ++i) {
        road_item->signs.set_count(uint32_t(i + 1));
        road_item->signs[uint32_t(i)].move_assign(controller->create_sign_item());
    }
    segment_t* segment = controller->alloc_segment();
    segment->owner.assign(road_item);
    road_item->segment = segment;

    std::atomic<bool> started{false};
    std::atomic<int> signs_seen{-1};
    segment->submit_job(std::make_unique<scripted_job_t>(*segment, [&](scripted_job_t& job) {
        started = true;
        // The job spins until the road's removal cancels it, which puts the count below in the
        // middle of the destruction.
        while (!job.cancelled())
            std::this_thread::yield();
        int live = 0;
        for (uint32_t i = 0; i < road_item->signs.count(); ++i)
            live += road_item->signs.at(i) && road_item->signs.at(i)->is_live() ? 1 : 0;
        signs_seen = live;
    }));
    // Without this wait the clear could cancel the job before it ran, and signs_seen would stay at
    // -1.
    while (!started.load())
        std::this_thread::yield();
    controller->items.clear();
    // Two means both signs outlived the job; a lower count means some went first.
    EXPECT_EQ(signs_seen.load(), 2);
    EXPECT_EQ(controller->segment_count, 0u);
}

}  // namespace
}  // namespace zarel::test
