/*
 * Reads the timed events of camera animations from a small text format, sends them to a listener
 * frame by frame, and completes an animation list's transitions with waits. Loading an animation
 * opens its events file, and read_camera_events passes the text to parse_camera_events, which
 * pulls tokens from event_scanner_t and appends one event_info_u per entry. During playback
 * fire_events sends the events of a frame, and reset_events sends blank ones. Loading a list runs
 * complete_transitions, which rebuilds the transitions so that time left over in an animation
 * becomes a wait before its first type-1 transition.
 */
#include "gamesup/camera/camera_animation.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "system/log.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// An event has no keys of its own: append_event fills the fields from the parsed events file.
ZL_UNIT_ATTRIBUTES(event_info_u, "event_info")

ZL_UNIT_ATTRIBUTES(camera_animation_info_u, "camera_animation_info",
    ZL_ATTR(camera_index),
    ZL_ATTR(frame_count),
    ZL_ATTR(frame_duration),
    ZL_ATTR(positions),
    ZL_ATTR(aims),
    ZL_ATTR(events_file))

ZL_UNIT_ATTRIBUTES(transition_info_u, "transition_info",
    ZL_ATTR(texture),
    ZL_ATTR(duration),
    ZL_ATTR(type),
    ZL_ATTR(animation_index))

ZL_UNIT_ATTRIBUTES(camera_animation_list_u, "camera_animation_list",
    ZL_ATTR(cameras),
    ZL_ATTR(animations),
    ZL_ATTR(transitions))

namespace {

// Counted after escapes are resolved: 255 characters fit, and a 256th stops the scanner.
constexpr size_t max_string_length = 255;

// The kind end also stands for input cut short by an error, so the parser sees both the same way.
enum class token_kind { end, number, text, mark, plus, name, string };

// The number, name and string members are meaningful only when kind is the kind of the same name.
struct scanned_t {
    token_kind kind = token_kind::end;
    uint32_t number = 0;
    token_t name;
    std::string string;
};

// Reads one token at a time; any message ends the input there.
class event_scanner_t {
public:
    event_scanner_t(const char* text, size_t size) : at_(text), end_(text + size) {}

    uint32_t line() const { return line_; }

    // Skips blanks and comments until a token is found. Once stopped_ is set the loop is never
    // entered again, so each later call returns an end token.
    scanned_t next()
    {
        scanned_t out;
        while (!stopped_ && at_ < end_) {
            const char c = *at_;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++at_;
            } else if (c == '\n') {
                ++line_;
                ++at_;
            } else if (c == '#' || (c == '/' && at_ + 1 < end_ && at_[1] == '/')) {
                skip_comment(c == '#' ? "#" : "//");
            } else if (c >= '0' && c <= '9') {
                return number();
            } else if (c >= 'a' && c <= 'z') {
                return word();
            } else if (c == '+') {
                ++at_;
                out.kind = token_kind::plus;
                return out;
            } else if (c == '"' || c == '\'') {
                return quoted();
            } else {
                const char symbol[2] = {c, '\0'};
                stop_with("incorrect symbol encountered: %s", symbol);
            }
        }
        return out;
    }

private:
    void stop_with(const char* format, const char* what)
    {
        log_error(format, what);
        stopped_ = true;
    }

    // A comment has to be closed by a newline; one that runs into the end of the input is reported
    // and stops the scanner. The newline is consumed here, so it must be counted here too.
    void skip_comment(const char* sign)
    {
        while (at_ < end_ && *at_ != '\n')
            ++at_;
        if (at_ == end_) {
            stop_with("incorrect symbol encountered: %s", sign);
            return;
        }
        ++line_;
        ++at_;
    }

    scanned_t number()
    {
        const char* start = at_;
        while (at_ < end_ && *at_ >= '0' && *at_ <= '9')
            ++at_;
        // Read as C reads it (a leading 0 for octal); a run too long for a
        // frame saturates.
        const std::string digits(start, at_);
        // The digits are copied first because strtoull needs a terminated string, which the input
        // need not be. With base 0, "10" gives 10 but "010" gives 8; 4294967296 becomes
        // 0xFFFFFFFF.
        const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 0);
        scanned_t out;
        out.kind = token_kind::number;
        out.number = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(value);
        return out;
    }

    scanned_t word()
    {
        const char* start = at_;
        while (at_ < end_ && ((*at_ >= 'a' && *at_ <= 'z') || (*at_ >= '0' && *at_ <= '9') || *at_ == '_'))
            ++at_;
        const std::string text(start, at_);
        scanned_t out;
        // The two keywords are matched before names, so a mark can be called neither "text" nor
        // "mark".
        if (text == "text") {
            out.kind = token_kind::text;
        } else if (text == "mark") {
            out.kind = token_kind::mark;
        } else if (text.size() <= token_t::max_length && token_t::from_string(text.c_str(), out.name)) {
            out.kind = token_kind::name;
        } else {
            // Bounded in the message: a hostile name may be long.
            stop_with("value '%s' is not valid token", text.substr(0, 64).c_str());
            out.kind = token_kind::end;
        }
        return out;
    }

    // The closing quote must be the same character as the opening one, so "it's" in double quotes
    // needs no escape. A string cannot span lines, which is why line_ is not touched here.
    scanned_t quoted()
    {
        const char quote = *at_++;
        scanned_t out;
        while (at_ < end_) {
            char c = *at_;
            if (c == quote) {
                ++at_;
                out.kind = token_kind::string;
                return out;
            }
            if (c == '\r' || c == '\n')
                break;
            if (c == '\\') {
                if (at_ + 1 >= end_ || at_[1] == '\r' || at_[1] == '\n') {
                    ++at_;
                    break;
                }
                // A backslash takes the next character literally: \" yields a quote, and \n yields
                // the letter n, not a newline.
                c = *++at_;
            }
            if (out.string.size() == max_string_length) {
                stop_with("string too long: '%s'", out.string.c_str());
                return scanned_t{};
            }
            out.string.push_back(c);
            ++at_;
        }
        stop_with("unterminated string: %s", out.string.c_str());
        return scanned_t{};
    }

    const char* at_;
    const char* end_;
    uint32_t line_ = 1;
    bool stopped_ = false;
};

// Returns false when the unit cannot be created or the list cannot take it; the caller then
// discards the events gathered so far.
bool append_event(owner_array_t<event_info_u>& events, uint32_t frame, uint32_t kind, const std::string& text,
                  token_t name)
{
    owner_ptr_ret_t<event_info_u> made = create_default_unit<event_info_u>();
    event_info_u* event = made.get();
    if (!event)
        return false;
    event->frame = frame;
    event->kind = kind;
    event->text = string_dyn_t(text.c_str());
    event->name = name;
    owner_ptr_t<unit_base_t> owner;
    owner.adopt(made);
    // The new entry goes after the last one; npos takes the place of an index while the list is
    // empty.
    return events.append_move(events.count() ? events.count() - 1 : array_t<owner_ptr_t<unit_base_t>>::npos,
                              std::move(owner)) != nullptr;
}

// Clears the list so that a rejected file leaves no partial set of events, and returns false so
// that callers can return the result directly.
bool fail_at(const char* message, uint32_t line, owner_array_t<event_info_u>& events)
{
    log_error("%s at line %d", message, int(line));
    events.clear();
    return false;
}

}  // namespace

// An entry is a frame number followed by text and a quoted string, or by mark with an optional
// name, or by mark, a plus and a required name. For example, 10 text "hello" 20 mark + flash gives
// a text event at frame 10 and an additive mark at 20. Each branch leaves token on the first token
// after the entry, which the loop expects to be the next frame number.
bool parse_camera_events(const char* text, size_t size, owner_array_t<event_info_u>& events)
{
    events.clear();
    event_scanner_t scanner(text, size);
    bool have_previous = false;
    uint32_t previous_frame = 0;
    scanned_t token = scanner.next();
    // An end token at this point finishes with success and keeps the events gathered, whether the
    // text ran out or the scanner stopped; an end token inside an unfinished entry is a syntax
    // error.
    while (token.kind != token_kind::end) {
        if (token.kind != token_kind::number)
            return fail_at("syntax error", scanner.line(), events);
        const uint32_t frame = token.number;
        token = scanner.next();
        uint32_t kind = 0;
        std::string event_text;
        token_t name;
        if (token.kind == token_kind::text) {
            token = scanner.next();
            if (token.kind != token_kind::string)
                return fail_at("syntax error", scanner.line(), events);
            kind = event_info_u::kind_text;
            event_text = std::move(token.string);
            token = scanner.next();
        } else if (token.kind == token_kind::mark) {
            kind = event_info_u::kind_mark;
            token = scanner.next();
            if (token.kind == token_kind::plus) {
                token = scanner.next();
                if (token.kind != token_kind::name)
                    return fail_at("syntax error", scanner.line(), events);
                kind = event_info_u::kind_additive_mark;
            }
            // After a plain mark the name may be missing; token then already holds the next frame
            // number and must not be advanced.
            if (token.kind == token_kind::name) {
                name = token.name;
                token = scanner.next();
            }
        } else {
            return fail_at("syntax error", scanner.line(), events);
        }
        // Equal frames are allowed. After a text at frame 10, a text at 5 is skipped and
        // previous_frame stays 10, so a following mark at 12 is accepted; a mark at 5 would clear
        // the whole list. The line reported is that of the last token read, which is the one after
        // the entry.
        if (have_previous && frame < previous_frame) {
            // A late text is dropped quietly; a late mark spoils the file.
            if (kind == event_info_u::kind_text)
                continue;
            return fail_at("frame numbers do not form monolithically increasing sequence", scanner.line(), events);
        }
        if (!append_event(events, frame, kind, event_text, name)) {
            log_error("[camera] out of memory for animation events");
            events.clear();
            return false;
        }
        have_previous = true;
        previous_frame = frame;
    }
    return true;
}

bool read_camera_events(file_t& file, const char* name, owner_array_t<event_info_u>& events)
{
    events.clear();
    const uint64_t size = file.get_size();
    if (size >= 0x100000000ull) {
        log_error("failed to open : %s (Size %llu too big!)", name, (unsigned long long)size);
        return false;
    }
    // No memory for the text is a failed read, not the end of the game.
    std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(size) + 1]);
    file.set_position(0);
    // An empty file skips the read and parses to an empty list, which counts as success.
    if (!text || (size && !file.read(text.get(), size))) {
        log_error("can't read animation events file: %s", name);
        return false;
    }
    return parse_camera_events(text.get(), size_t(size), events);
}

bool camera_animation_info_u::on_loaded()
{
    // The outcome is not passed on: an animation with a missing or malformed events file still
    // loads, only without events.
    load_events();
    return unit_t::on_loaded();
}

void camera_animation_info_u::load_events()
{
    events.clear();
    if (events_file.length() == 0)
        return;
    std::unique_ptr<file_t> file = fs_open_read(events_file.c_str());
    if (!file) {
        log_error("can't open animation events file: %s", events_file.c_str());
        return;
    }
    // The result can be ignored because each failure is logged and leaves the list empty.
    read_camera_events(*file, events_file.c_str(), events);
}

// Sends the listener one blank text event and one blank mark, with only the kind set. Additive
// marks get none.
void reset_events(const camera_animation_info_u& animation)
{
    if (!animation.listener)
        return;
    for (const uint32_t kind : {event_info_u::kind_text, event_info_u::kind_mark}) {
        owner_ptr_ret_t<event_info_u> made = create_default_unit<event_info_u>();
        owner_ptr_t<event_info_u> cleared;
        cleared.adopt(made);
        // Running out of memory ends the reset early, possibly after the text event has been sent.
        if (!cleared.get())
            return;
        cleared.get()->kind = kind;
        // The event belongs to this round of the loop, so a listener must not keep the reference.
        animation.listener->on_event(*cleared.get());
    }
}

// Only an exact frame match fires, so the caller has to pass every frame it plays, or the events
// of skipped frames are lost. Events sharing a frame go out in list order. The result counts
// matching events even when there is no listener.
uint32_t fire_events(const camera_animation_info_u& animation, uint32_t frame)
{
    uint32_t sent = 0;
    for (uint32_t i = 0; i < animation.events.count(); ++i) {
        const event_info_u* event = animation.events.at(i);
        if (!event || event->frame != frame)
            continue;
        if (animation.listener)
            animation.listener->on_event(*event);
        ++sent;
    }
    return sent;
}

bool camera_animation_list_u::on_loaded()
{
    complete_transitions();
    return unit_t::on_loaded();
}

// An animation's spare time is (frame_count - 1) * frame_duration minus the durations of its
// transitions. With 11 frames of 0.5 and transitions totalling 2, that is 5.5 - 2 - 0.5 = 3, so a
// wait of 3 is inserted before its first type-1 transition. The wait carries the animation's
// index, so a second run would count it, find 0 left and add nothing.
void camera_animation_list_u::complete_transitions()
{
    using entries_t = array_t<owner_ptr_t<unit_base_t>>;
    // The type nil keeps a wait from being taken for a type-1 transition. The returned owner is
    // empty when the unit cannot be created, so callers test it before appending.
    auto make_wait = [](float duration, uint32_t animation) {
        owner_ptr_ret_t<transition_info_u> made = create_default_unit<transition_info_u>();
        owner_ptr_t<unit_base_t> owner;
        if (transition_info_u* wait = made.get()) {
            wait->type = transition_info_u::nil;
            wait->duration = duration;
            wait->animation_index = animation;
        }
        owner.adopt(made);
        return owner;
    };
    if (transitions.count() == 0) {
        owner_ptr_t<unit_base_t> wait = make_wait(0.0f, 0);
        if (wait.get())
            transitions.append_move(entries_t::npos, std::move(wait));
    }
    // One pass over the transitions for every animation's remaining time
    // and its first type-1 transition, so a long list stays linear.
    const uint32_t animation_count = animations.count();
    std::unique_ptr<double[]> remaining(new (std::nothrow) double[animation_count ? animation_count : 1]);
    std::unique_ptr<uint32_t[]> first_cut(new (std::nothrow) uint32_t[animation_count ? animation_count : 1]);
    // Entry t holds the index of the animation whose wait goes directly before transition t, or
    // nil for none. A transition names one animation, so two waits can never compete for the same
    // entry.
    std::unique_ptr<uint32_t[]> wait_before(new (std::nothrow) uint32_t[transitions.count() + 1]);
    if (!remaining || !first_cut || !wait_before) {
        log_error("[camera] out of memory for animation transitions");
        // Nothing has been moved yet, so the existing transitions stay in place without waits.
        return;
    }
    for (uint32_t i = 0; i < animation_count; ++i) {
        const camera_animation_info_u* animation = animations.at(i);
        remaining[i] = animation ? double(animation->frame_duration) * double(animation->frame_count) : 0.0;
        first_cut[i] = transition_info_u::nil;
    }
    for (uint32_t t = 0; t < transitions.count(); ++t) {
        wait_before[t] = transition_info_u::nil;
        const transition_info_u* transition = transitions.at(t);
        // An empty entry or one with an index past the animations takes no part in the sums, but
        // the final loop still carries it over.
        if (!transition || transition->animation_index >= animation_count)
            continue;
        const uint32_t i = transition->animation_index;
        remaining[i] -= double(transition->duration);
        // The nil test keeps the earliest type-1 transition; later ones only reduce the remaining
        // time.
        if (transition->type == 1 && first_cut[i] == transition_info_u::nil)
            first_cut[i] = t;
    }
    for (uint32_t i = 0; i < animation_count; ++i) {
        const camera_animation_info_u* animation = animations.at(i);
        const double total = remaining[i] - (animation ? double(animation->frame_duration) : 0.0);
        // Without a type-1 transition, or with it first in the list, the
        // wait has no place and is dropped.
        if (total > 0.0 && first_cut[i] != transition_info_u::nil && first_cut[i] > 0)
            wait_before[first_cut[i]] = i;
    }
    // Building a second list leaves the old positions unchanged, so wait_before stays valid
    // throughout the loop. With the first type-1 transition at position 2, the result is old 0,
    // old 1, wait, old 2.
    owner_array_t<transition_info_u> completed;
    for (uint32_t t = 0; t < transitions.count(); ++t) {
        if (wait_before[t] != transition_info_u::nil) {
            const uint32_t i = wait_before[t];
            const double total = remaining[i] - double(animations.at(i)->frame_duration);
            // If the wait cannot be created it is left out, and the original transitions are still
            // moved in their order.
            owner_ptr_t<unit_base_t> wait = make_wait(float(total), i);
            if (wait.get())
                completed.append_move(completed.count() ? completed.count() - 1 : entries_t::npos, std::move(wait));
        }
        completed.append_move(completed.count() ? completed.count() - 1 : entries_t::npos,
                              std::move(transitions[t]));
    }
    transitions = std::move(completed);
}

}  // namespace zarel
