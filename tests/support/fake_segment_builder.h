// A segment builder whose steps a test scripts: how many calls the visual
// step and the second pass take, which steps refuse, whether the visual
// step submits a build job that does given work (and waits for it) or leaves
// a job queued without waiting, how many drawable pieces the visual step
// leaves, and what each step costs on a clock the test owns. It takes the place of the default builder while it lives. The jobs
// are the segments' own, as the kind builders' are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_build_job.h"
#include "gamesup/segment/segment_draw_setup.h"

namespace zarel::test {

class fake_segment_builder_t : public segment_builder_t {
public:
    // A build job doing the work a test gives it; none when its cancel flag
    // is set before it starts.
    class scripted_job_t : public segment_build_job_t {
    public:
        using work_t = std::function<void(scripted_job_t&)>;

        scripted_job_t(segment_t& segment, work_t work)
            : segment_build_job_t(segment, segment_build_job_t::road_mesh), work_(std::move(work))
        {
        }
        // The work is this class's: the job ends (cancelled, or waited for)
        // before the work goes, not only in the base's destructor after it.
        ~scripted_job_t() override
        {
            const uint8_t state = current_state();
            if (state != JOB_IDLE && state != JOB_DONE) {
                skip.store(1, std::memory_order_release);
                wait();
            }
        }
        void run() override
        {
            if (!cancelled() && work_)
                work_(*this);
        }

    private:
        work_t work_;
    };

    fake_segment_builder_t() { set_segment_builder(this); }
    ~fake_segment_builder_t() override { set_segment_builder(nullptr); }
    fake_segment_builder_t(const fake_segment_builder_t&) = delete;
    fake_segment_builder_t& operator=(const fake_segment_builder_t&) = delete;

    // With job_work, each visual step submits a job (on the list the
    // segment's state names) and waits for it on the calls that follow; the
    // step counts once the job is done.
    bool build_visual(segment_t& segment, kdop_item_u*) override
    {
        ++visual_calls;
        spend();
        if (visual_refuses)
            return false;
        progress_t& done = progress(segment);
        if (job_work) {
            if (!done.waiting) {
                segment.submit_visual_job(std::make_unique<scripted_job_t>(segment, job_work));
                done.waiting = true;
                return true;
            }
            if (segment.job_pending())
                return true;
            done.waiting = false;
        }
        if (leave_job) {
            segment.submit_visual_job(std::make_unique<scripted_job_t>(segment, nullptr));
        }
        if (++done.visual >= visual_steps) {
            add_pieces(segment);
            segment.flags |= SEGF_visual_done;
        }
        return true;
    }

    bool build_second_pass(segment_t& segment, kdop_item_u*) override
    {
        ++second_pass_calls;
        spend();
        if (second_pass_refuses)
            return false;
        if (++progress(segment).second >= second_pass_steps)
            segment.flags |= SEGF_second_pass_done;
        return true;
    }

    bool build_collision(segment_t& segment, kdop_item_u*) override
    {
        ++collision_calls;
        spend();
        if (collision_refuses)
            return false;
        segment.flags |= SEGF_collision;
        return true;
    }

    // Runs the segment's job here when no worker has taken it.
    static void run_job(segment_t& segment)
    {
        if (segment.job)
            segment.job->wait();
    }

    // One-triangle pieces of three vertices the visual step ends with, set
    // up to draw: the caches can hold them.
    uint32_t pieces = 0;
    uint32_t visual_steps = 1;
    uint32_t second_pass_steps = 1;
    bool visual_refuses = false;
    bool second_pass_refuses = false;
    bool collision_refuses = false;
    // Each visual call leaves a job without work queued and goes on.
    bool leave_job = false;
    scripted_job_t::work_t job_work;
    // Each step advances *clock by step_cost_us when a clock is given.
    uint64_t* clock = nullptr;
    uint64_t step_cost_us = 0;

    uint32_t visual_calls = 0;
    uint32_t second_pass_calls = 0;
    uint32_t collision_calls = 0;

private:
    // Kept as the segment's build data, so a reset starts it again.
    struct progress_t : segment_build_data_t {
        uint32_t visual = 0;
        uint32_t second = 0;
        bool waiting = false;
    };

    static progress_t& progress(segment_t& segment)
    {
        if (!segment.build_data)
            segment.build_data = std::make_unique<progress_t>();
        return static_cast<progress_t&>(*segment.build_data);
    }

    void add_pieces(segment_t& segment) const
    {
        for (uint32_t i = 0; i < pieces; ++i) {
            segment_data_t* piece = segment_append_piece(segment);
            if (!piece)
                return;
            piece->vertices.set_count(3);
            piece->indices.set_count(3);
            for (uint16_t v = 0; v < 3; ++v) {
                piece->vertices[v].position = {float(v), 0.0f, float(i)};
                piece->indices[v] = v;
            }
            segment_setup_piece_render(segment, int32_t(segment.pieces.count() - 1), nullptr, 0);
        }
    }

    void spend()
    {
        if (clock)
            *clock += step_cost_us;
    }
};

}  // namespace zarel::test
