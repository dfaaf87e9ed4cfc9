// A force-feedback actuator of the tests: it plays every effect kind, keeps
// what it was asked to do in a journal the test holds, and fails the calls
// the test tells it to. Installed for the controllers opened while a
// scoped_fake_force_feedback_t lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/force_feedback.h"

namespace zarel::test {

// Stands in for controller actuators and writes down the calls made on them. A
// scoped_fake_force_feedback_t installs a factory that gives each controller opened its own fake
// actuator, and all of them write to the one journal, which the test reads and whose flags and
// kinds it sets. Handles are counted per actuator, so with two controllers the same handle in the
// journal can come from either.
struct force_feedback_journal_t {
    struct update_t {
        int32_t handle;
        dinput::effect_parameters_t parameters;
        uint32_t changes;
    };
    struct start_t {
        int32_t handle;
        uint32_t iterations;
    };

    std::vector<std::string> devices;  // product names of the controllers given an actuator
    std::vector<dinput::effect_kind_t> created;
    std::vector<update_t> updates;
    std::vector<start_t> starts;
    std::vector<int32_t> stops;
    std::vector<int32_t> destroyed;
    uint32_t stop_alls = 0;
    std::vector<bool> auto_centre;
    bool fail_update = false;
    bool fail_create = false;
    // One bit per effect kind, all set at first; a count of 3 would give (1 << 3) - 1 = 7. Clear
    // bits to play a device that lacks those kinds.
    uint32_t kinds = (1u << dinput::EFFECT_KIND_COUNT) - 1;
};

class fake_force_feedback_t : public force_feedback_device_t {
public:
    explicit fake_force_feedback_t(std::shared_ptr<force_feedback_journal_t> journal) : journal_(std::move(journal)) {}

    uint32_t effect_kinds() const override { return journal_->kinds; }
    int32_t create(dinput::effect_kind_t kind) override
    {
        // A refused creation leaves no trace in the journal and uses up no handle.
        if (journal_->fail_create)
            return -1;
        journal_->created.push_back(kind);
        // The handle is the index of this entry. destroy removes nothing, so handles are not
        // reused.
        playing_.push_back(false);
        return int32_t(playing_.size() - 1);
    }
    bool update(int32_t handle, const dinput::effect_parameters_t& parameters, uint32_t changes) override
    {
        if (journal_->fail_update)
            return false;
        journal_->updates.push_back({handle, parameters, changes});
        return true;
    }
    bool start(int32_t handle, uint32_t iterations) override
    {
        journal_->starts.push_back({handle, iterations});
        // at() throws for a handle that create never gave. The iterations are not counted down:
        // the effect plays until it is stopped.
        playing_.at(size_t(handle)) = true;
        return true;
    }
    bool stop(int32_t handle) override
    {
        journal_->stops.push_back(handle);
        playing_.at(size_t(handle)) = false;
        return true;
    }
    bool stop_all() override
    {
        ++journal_->stop_alls;
        playing_.assign(playing_.size(), false);
        return true;
    }
    bool playing(int32_t handle) override { return playing_.at(size_t(handle)); }
    void destroy(int32_t handle) override { journal_->destroyed.push_back(handle); }
    bool set_auto_centre(bool on) override
    {
        journal_->auto_centre.push_back(on);
        return true;
    }

private:
    std::shared_ptr<force_feedback_journal_t> journal_;
    std::vector<bool> playing_;
};

class scoped_fake_force_feedback_t {
public:
    scoped_fake_force_feedback_t() : journal(std::make_shared<force_feedback_journal_t>())
    {
        // The factory holds the journal by shared_ptr instead of capturing this, so an actuator
        // that outlives the scope still has a journal to write to.
        std::shared_ptr<force_feedback_journal_t> shared = journal;
        set_force_feedback_factory([shared](const std::string& name) -> std::unique_ptr<force_feedback_device_t> {
            shared->devices.push_back(name);
            return std::make_unique<fake_force_feedback_t>(shared);
        });
    }
    ~scoped_fake_force_feedback_t() { set_force_feedback_factory(nullptr); }
    scoped_fake_force_feedback_t(const scoped_fake_force_feedback_t&) = delete;
    scoped_fake_force_feedback_t& operator=(const scoped_fake_force_feedback_t&) = delete;

    std::shared_ptr<force_feedback_journal_t> journal;
};

}  // namespace zarel::test
