// The animation slots of a model instance: starting and stopping them, their
// frame controls and the state machine that advances one slot's clock.
#include <cmath>

#include "model/model_anim.h"
#include "model/model_geom.h"
#include "model/model_inst.h"
#include "system/log.h"
#include "system/resource_item.h"

namespace zarel {

namespace {

// Frames played wrap before they could overflow the stop frame's range.
constexpr uint32_t played_wrap = 1u << 30;
// One advance steps through at most this many frames; time an animation of
// vanishing frame durations cannot use up is dropped, not looped over.
constexpr uint32_t max_frame_steps = 1u << 16;

using slot_t = model_inst_u::anim_state_t;

// Why the animation cannot be played on the geometry, or null.
const char* animation_misfit(model_anim_u& animation, const model_geom_u* geom)
{
    // Playing indexes the durations by the current frame and takes counts modulo the frame count,
    // so zero frames must be refused here.
    if (animation.get_frame_count() == 0)
        return "it has no frames";
    const uint32_t bones = geom ? geom->get_bone_count() : 0;
    const uint8_t* channels = animation.get_channel_bones();
    const uint32_t channel_count = animation.get_channel_count();
    for (uint32_t c = 0; c < channel_count; ++c)
        if (channels[c] >= bones)
            return "a channel names a bone the model does not have";
    return nullptr;
}

// The clock of an animation without length stands still.
void advance_clock(float& time, float seconds, float length)
{
    // A zero length would make fmod give NaN. Otherwise the clock wraps: at length 2.0, time 1.75
    // plus 0.5 gives 0.25.
    if (length > 0.00001f)
        time = std::fmod(time + seconds, length);
}

// The fade-in of step b: true when the target is reached (pending time left
// over), false when the blend stops short of it and the time is used up.
bool fade_in(slot_t& s, bool& changed)
{
    const float raised = s.pending_time != 0.0f ? s.blend + s.fade_in_rate * s.pending_time : s.blend;
    if (raised >= s.target_blend) {
        if (s.blend < s.target_blend) {
            // Only the time the rise needed is taken: from 0.5 to 1.0 at rate 2 that is 0.25, so
            // 0.5 pending leaves 0.25 to play with.
            s.pending_time -= (s.target_blend - s.blend) / s.fade_in_rate;
            changed = true;
        }
        s.blend = s.target_blend;
        return true;
    }
    if (s.pending_time != 0.0f)
        changed = true;
    s.blend = raised;
    s.pending_time = 0.0f;
    return false;
}

}  // namespace

// Takes a reference and a data lock before the fit is checked, since the check reads the channel
// table. On success the lock stays with the slot until stop_animation gives it back; on failure
// both are undone here. The result is the slot index.
int32_t model_inst_u::start_animation(model_anim_u* animation, float weight)
{
    if (!animation || !animation->get_item())
        return -1;
    c_item_t* item = animation->get_item();
    item->add_reference();
    const bool resident = item->lock_data() != nullptr;
    const char* misfit = resident ? animation_misfit(*animation, model_geom.get()) : "its data cannot be had";
    if (misfit) {
        log_error("[model] Animation '%s' cannot be played on model '%s': %s.", item->name().c_str(), desc_name(),
                  misfit);
        if (resident)
            item->unlock_data();
        item->release_reference();
        return -1;
    }

    // The first free slot is reused and the array grows only when there is none, so indices held
    // for running animations do not shift.
    uint32_t index = 0;
    while (index < anim_slots.count() && anim_slots[index].in_use)
        ++index;
    if (index == anim_slots.count())
        anim_slots.set_count(index + 1);
    slot_t& s = anim_slots[index];
    s = slot_t{};
    s.in_use = true;
    s.animation.assign(animation);
    item->release_reference();  // the tie holds its own
    s.flags = anim_play_frames;
    s.weight = weight;

    // The new slot goes in behind entries of equal priority. Its own is 0 after the reset above,
    // so among priorities 0, 0 and 2 it lands at position 2.
    uint32_t at = 0;
    while (at < active_slots.count() && anim_slots[active_slots[at]].priority <= s.priority)
        ++at;
    active_slots.prepend_copy(at, index);
    mark_pose_stale();
    return int32_t(index);
}

void model_inst_u::stop_animation(uint32_t slot)
{
    slot_t& s = anim_slots[slot];
    mark_pose_stale();
    if (!s.in_use)
        return;
    // The lock taken by start_animation is given back while the tie still leads to the item.
    if (model_anim_u* animation = s.animation.get())
        animation->get_item()->unlock_data();
    s.animation.reset();
    s.in_use = false;
    for (uint32_t k = 0; k < active_slots.count(); ++k)
        if (active_slots[k] == slot) {
            active_slots.remove(k);
            break;
        }
}

// The slot keeps its place: advance_animation_state returns before adding pending time, so paused
// time is not caught up on resuming. The result is the flags after the change.
uint32_t model_inst_u::pause_animation(uint32_t slot) { return anim_slots[slot].flags |= anim_paused; }

uint32_t model_inst_u::resume_animation(uint32_t slot) { return anim_slots[slot].flags &= ~anim_paused; }

uint32_t model_inst_u::get_animation_flags(uint32_t slot) const { return anim_slots[slot].flags; }

float model_inst_u::get_animation_length(uint32_t slot) const
{
    model_anim_u* animation = anim_slots[slot].animation.get();
    return animation ? animation->get_length() : 0.0f;
}

uint32_t model_inst_u::get_animation_frame_count(uint32_t slot) const
{
    model_anim_u* animation = anim_slots[slot].animation.get();
    return animation ? animation->get_frame_count() : 0;
}

uint32_t model_inst_u::get_animation_frame(uint32_t slot) const { return anim_slots[slot].current_frame; }

uint32_t model_inst_u::get_animation_frames_played(uint32_t slot) const { return anim_slots[slot].frames_played; }

// A negative frame counts back from the end of the cycle in progress, and
// never lands before what was already played.
int32_t model_inst_u::set_animation_stop_frame(uint32_t slot, int32_t frame)
{
    slot_t& s = anim_slots[slot];
    // Zero or more is taken as given and compared with the total played count, not with the frame
    // in the cycle, so it can lie several cycles ahead.
    int64_t stop = frame;
    const int64_t n = get_animation_frame_count(slot);
    const int64_t played = s.frames_played;
    if (stop < 0 && n > 0) {
        // With 10 frames and 23 played, -1 gives -1 + 23 + 10 - 3 = 29, the last frame of this
        // cycle. -8 gives 22, which has passed, so one more cycle makes it 32.
        stop = stop + played + n - played % n;
        if (stop < played)
            stop += n;
    }
    s.stop_frame = int32_t(stop);
    return s.stop_frame;
}

void model_inst_u::clear_stop_frame(uint32_t slot) { anim_slots[slot].stop_frame = -1; }

void model_inst_u::finish_animation_cycle(uint32_t slot)
{
    slot_t& s = anim_slots[slot];
    const int64_t n = get_animation_frame_count(slot);
    const int64_t c = s.current_frame;
    // Aims at the last frame: with 4 frames, on frame 1 with 5 played, the stop is 5 + 2 = 7. When
    // already on the last frame it adds a whole cycle, so 7 played gives 11.
    s.stop_frame = int32_t(s.frames_played + (n - c == 1 ? n : n - c - 1));
}

// The frame is taken modulo the frame count, so the slot's tables are never
// read past their end.
int32_t model_inst_u::set_animation_frame(uint32_t slot, int32_t frame)
{
    slot_t& s = anim_slots[slot];
    const int64_t n = get_animation_frame_count(slot);
    if (n > 0)
        frame = int32_t(((int64_t(frame) % n) + n) % n);
    else
        frame = 0;
    // The frame becomes its own stop, and the played count is set to match, so playback finds the
    // stop already reached and steps no further.
    const int32_t held = set_animation_stop_frame(slot, frame);
    s.current_frame = uint32_t(held);
    s.frames_played = uint32_t(held);
    s.frame_time = 0.0f;
    s.animation_time = 0.0f;
    mark_pose_stale();
    return held;
}

// Runs one slot's states until the time is used up or the slot finishes. A state change goes round
// the loop again with the leftover pending time, so one long advance can fade in, play and fade
// out. False means paused, free or finished.
bool model_inst_u::advance_animation_state(uint32_t slot, float seconds)
{
    slot_t& s = anim_slots[slot];
    if ((s.flags & anim_paused) || !s.in_use)
        return false;
    model_anim_u& animation = *s.animation.get();
    s.pending_time += seconds;
    if (!(s.flags & anim_state_bits)) {
        if (s.flags & anim_fade_in_first)
            s.flags |= anim_fading_in;
        else if (s.flags & anim_play_frames)
            s.flags |= anim_playing;
    }
    // Playing and fading in run side by side unless the hold flag keeps the frame still until the
    // fade is over.
    if ((s.flags & anim_fading_in) && (s.flags & anim_play_frames) && !(s.flags & anim_hold_while_fading_in))
        s.flags |= anim_playing;

    bool changed = false;
    bool finished = false;
    for (;;) {
        if (s.flags & anim_fading_out)
            s.flags &= ~anim_fading_in;
        const uint32_t state = s.flags & anim_state_bits;
        if (state == anim_fading_in) {
            if (!fade_in(s, changed))
                break;
            // A slot that held its frame during the fade now starts playing with the time left
            // over. Without frames to play, the slot ends with its fade.
            if (s.flags & anim_play_frames) {
                s.flags = (s.flags & ~anim_state_bits) | anim_playing;
                continue;
            }
            finished = true;
            break;
        }
        if (state == anim_fading_out) {
            // The rate is added, so it has to be negative to lower the blend. From 1.0 at rate -2
            // with 0.75 pending the sum is -0.5: the fade takes 0.5 and leaves 0.25.
            const float lowered = s.blend + s.fade_out_rate * s.pending_time;
            if (!(lowered < 0.0f)) {
                s.blend = lowered;
                s.pending_time = 0.0f;
                mark_pose_stale();
                return true;
            }
            if (s.blend != 0.0f) {
                s.pending_time -= (0.0f - s.blend) / s.fade_out_rate;
                s.blend = 0.0f;
                changed = true;
            }
            finished = true;
            break;
        }
        if (!(state & anim_playing))
            break;

        // Playing, possibly while fading in or out.
        const float p0 = s.pending_time;
        bool stop_reached = false;
        if (s.flags & anim_no_time) {
            s.pending_time = 0.0f;
        } else if (int64_t(s.frames_played) == s.stop_frame) {
            // No time is taken here; it stays pending for a fade that may follow the stop.
            stop_reached = true;
        } else {
            const float* durations = animation.get_frame_durations();
            const uint32_t frame_count = animation.get_frame_count();
            const float length = animation.get_length();
            for (uint32_t steps = 0;; ++steps) {
                if (steps == max_frame_steps) {
                    s.pending_time = 0.0f;
                    break;
                }
                const float d = durations[s.current_frame];
                if (s.pending_time + s.frame_time < d) {
                    s.frame_time += s.pending_time;
                    advance_clock(s.animation_time, s.pending_time, length);
                    if (s.pending_time != 0.0f)
                        changed = true;
                    s.pending_time = 0.0f;
                    break;
                }
                const float consumed = d - s.frame_time;
                s.pending_time -= consumed;
                s.frame_time = 0.0f;
                advance_clock(s.animation_time, consumed, length);
                ++s.current_frame;
                ++s.frames_played;
                // Looping goes back to frame 1, not 0, and counts one frame more, so the played
                // count modulo the frame count still equals the current frame. With 4 frames,
                // frame 3 at 3 played is followed by frame 1 at 5 played.
                if (s.current_frame >= frame_count) {
                    if (frame_count >= 2) {
                        s.current_frame = 1;
                        ++s.frames_played;
                    } else {
                        s.current_frame = 0;
                    }
                }
                if (s.frames_played >= played_wrap)
                    s.frames_played %= frame_count;
                changed = true;
                // Tested after each frame step, so that time left at the stop stays pending.
                if (int64_t(s.frames_played) == s.stop_frame) {
                    stop_reached = true;
                    break;
                }
            }
        }

        // Only the time playback used moves a fade here; the rest belongs to the state that
        // follows.
        const float elapsed = p0 - s.pending_time;
        if (s.flags & anim_fading_in) {
            s.blend += elapsed * s.fade_in_rate;
            if (s.blend >= s.target_blend) {
                s.blend = s.target_blend;
                s.flags &= ~anim_fading_in;
            }
        }
        if ((s.flags & anim_fading_out) && s.blend != 0.0f) {
            s.blend += elapsed * s.fade_out_rate;
            if (s.blend <= 0.0f) {
                s.blend = 0.0f;
                finished = true;
                break;
            }
        }

        if (!stop_reached)
            break;
        if (s.flags & anim_fading_out) {
            s.flags &= ~anim_playing;
            continue;
        }
        if (s.flags & anim_fade_out_at_stop) {
            s.flags = (s.flags & ~anim_state_bits) | anim_fading_out;
            continue;
        }
        // A stop reached during the fade-in holds the frame until the target blend is reached;
        // only then is the slot finished.
        if ((s.flags & anim_fading_in) && !fade_in(s, changed))
            break;
        finished = true;
        break;
    }

    if (finished) {
        // Pausing makes later advances return at once. stop_animation also drops the slot's
        // animation, so the local reference to it must not be used afterwards.
        s.flags |= anim_paused;
        if (s.flags & anim_free_when_done)
            stop_animation(slot);
    }
    if (changed)
        mark_pose_stale();
    return !finished;
}

bool model_inst_u::advance_animations(float seconds)
{
    bool running = false;
    // A slot that finishes with 0x4 leaves the list while it is walked.
    for (uint32_t k = 0; k < active_slots.count();) {
        const uint32_t slot = active_slots[k];
        if (!(anim_slots[slot].flags & anim_skip))
            running |= advance_animation_state(slot, seconds);
        // Removal moves the next entry into position k: when slot 0 leaves the list 2, 0, 5,
        // position 1 holds 5 and is looked at next.
        if (k < active_slots.count() && active_slots[k] == slot)
            ++k;
    }
    return running;
}

}  // namespace zarel
