// A segment builder whose steps a test scripts: how many calls the visual
// step and the second pass take, which steps refuse, whether the visual
// step leaves a job on the worker pool, and what each step costs on a clock
// the test owns. It takes the place of the default builder while it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "gamesup/segment/segment.h"
#include "system/worker_pool.h"

namespace zarel::test {

class fake_segment_builder_t : public segment_builder_t {
public:
    // A job that does nothing; it stays queued until a worker or a waiter
    // takes it.
    class idle_job_t : public worker_job_t {
    public:
        void run() override {}
    };

    fake_segment_builder_t() { set_segment_builder(this); }
    ~fake_segment_builder_t() override
    {
        set_segment_builder(nullptr);
        for (auto& entry : jobs)
            finish(*entry.second);
    }
    fake_segment_builder_t(const fake_segment_builder_t&) = delete;
    fake_segment_builder_t& operator=(const fake_segment_builder_t&) = delete;

    bool build_visual(segment_t& segment, kdop_item_u*) override
    {
        ++visual_calls;
        spend();
        if (visual_refuses)
            return false;
        if (leave_job) {
            std::unique_ptr<idle_job_t>& job = jobs[&segment];
            if (!job)
                job = std::make_unique<idle_job_t>();
            finish(*job);
            job->submit();
            segment.job = job.get();
        }
        if (++visual_progress[&segment] >= visual_steps) {
            visual_progress.erase(&segment);
            segment.flags |= SEGF_visual_done;
        }
        return true;
    }

    void build_second_pass(segment_t& segment, kdop_item_u*) override
    {
        ++second_pass_calls;
        spend();
        if (++second_progress[&segment] >= second_pass_steps) {
            second_progress.erase(&segment);
            segment.flags |= SEGF_second_pass_done;
        }
    }

    bool build_collision(segment_t&, kdop_item_u*) override
    {
        ++collision_calls;
        spend();
        return !collision_refuses;
    }

    // Runs the segment's job here (no worker takes it in the tests).
    void run_job(const segment_t& segment)
    {
        if (auto found = jobs.find(&segment); found != jobs.end())
            found->second->wait();
    }

    uint32_t visual_steps = 1;
    uint32_t second_pass_steps = 1;
    bool visual_refuses = false;
    bool collision_refuses = false;
    bool leave_job = false;
    // Each step advances *clock by step_cost_us when a clock is given.
    uint64_t* clock = nullptr;
    uint64_t step_cost_us = 0;

    uint32_t visual_calls = 0;
    uint32_t second_pass_calls = 0;
    uint32_t collision_calls = 0;

private:
    void spend()
    {
        if (clock)
            *clock += step_cost_us;
    }
    static void finish(worker_job_t& job)
    {
        const uint8_t state = job.current_state();
        if (state == JOB_QUEUED || state == JOB_TAKEN)
            if (!job.cancel())
                job.wait();
    }

    std::unordered_map<const segment_t*, std::unique_ptr<idle_job_t>> jobs;
    std::unordered_map<const segment_t*, uint32_t> visual_progress;
    std::unordered_map<const segment_t*, uint32_t> second_progress;
};

}  // namespace zarel::test
