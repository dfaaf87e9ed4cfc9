// Camera animations: the events file reader as a table of small files, the
// events fired and reset, the completed transitions of a list, and the
// orbit camera playing an animation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamesup/camera/camera_animation.h"
#include "gamesup/camera/orbit_camera.h"
#include "support/owned_unit.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "gamesup/world/world_fixture.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// Gives an event as frame:kind:text:name. A text line yields kind 1 and a mark kind 2, and a part
// the event lacks stays empty, so "10 mark intro" becomes 10:2::intro.
std::string describe(const event_info_u& event)
{
    char name[token_t::text_capacity] = {};
    token_t::to_string(event.name, name);
    return std::to_string(event.frame) + ":" + std::to_string(event.kind) + ":" + event.text.c_str() + ":" + name;
}

std::vector<std::string> describe_all(const owner_array_t<event_info_u>& events)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < events.count(); ++i)
        out.push_back(describe(*events.at(i)));
    return out;
}

// The three fixtures add nothing to the world set-up; they only give each group of tests its own
// name.
class camera_animation_list : public test::world_fixture {};
class camera_events : public test::world_fixture {};
class orbit_camera : public test::world_fixture {};

TEST_F(camera_events, files_as_a_table)
{
    struct case_t {
        const char* text;
        bool parsed;
        // A failed parse leaves no events, even when earlier lines were good: "1 mark" followed by
        // a lone "2" gives an empty list.
        std::vector<std::string> events;
        // The start of an expected log line, or null when nothing may be logged. It is independent
        // of parsed, since some files are accepted with a complaint.
        const char* message;
    };
    const std::string long_string = "0 text \"" + std::string(256, 'a') + "\"";
    // Frame numbers follow C notation: 010 is octal and gives 8, 08 stops before the 8 and gives
    // 0, and a number too large is held at 4294967295. Marks at 5 and then 3 fail the file, while
    // a text at 3 after one at 5 is dropped without a log line and reading goes on to 7. A name
    // may have 12 characters; with 13, or with a capital first letter, the event is kept without
    // its name.
    const case_t cases[] = {
        {"0 text \"hello\"\n10 mark intro\n10 mark + flash\n", true,
         {"0:1:hello:", "10:2::intro", "10:3::flash"}, nullptr},
        {"010 mark\n", true, {"8:2::"}, nullptr},
        {"08 mark\n", true, {"0:2::"}, nullptr},
        {"5 mark\n3 mark\n", false, {}, "frame numbers do not form monolithically increasing sequence at line 3"},
        {"5 text 'a'\n3 text 'b'\n7 mark\n", true, {"5:1:a:", "7:2::"}, nullptr},
        {"1 mark a # note\n2 mark b // last", true, {"1:2::a", "2:2::b"}, "incorrect symbol encountered: //"},
        {"4 mark Intro\n", true, {"4:2::"}, "incorrect symbol encountered: I"},
        {"", true, {}, nullptr},
        {"# only a comment\n// and another\n", true, {}, nullptr},
        {"1 mark abcdefghijklm\n", true, {"1:2::"}, "value 'abcdefghijklm' is not valid token"},
        {"1 mark abcdefghijkl\n", true, {"1:2::abcdefghijkl"}, nullptr},
        {long_string.c_str(), false, {}, "string too long: '"},
        {"1 text \"open\n2 mark\n", false, {}, "unterminated string: open"},
        {"1 text 'it\\'s'\n", true, {"1:1:it's:"}, nullptr},
        {"1 mark\n2\n", false, {}, "syntax error at line 3"},
        {"mark 1\n", false, {}, "syntax error at line 1"},
        {"3 marked\n", false, {}, "syntax error at line 1"},
        {"99999999999999999999 mark\n", true, {"4294967295:2::"}, nullptr},
    };
    for (const case_t& c : cases) {
        // Log and list are new in each round, so one case cannot pass or fail on what another left
        // behind.
        test::recording_handler_t log;
        owner_array_t<event_info_u> events;
        EXPECT_EQ(parse_camera_events(c.text, std::string(c.text).size(), events), c.parsed) << c.text;
        EXPECT_EQ(describe_all(events), c.events) << c.text;
        // The call to front() below is reached only when the check has failed, because gtest skips
        // the streamed text on success, so the list is not empty there.
        if (c.message)
            EXPECT_TRUE(log.has_prefix(c.message)) << c.text;
        else
            EXPECT_TRUE(log.messages.empty()) << c.text << ": " << log.messages.front().first;
    }
}

TEST_F(camera_events, read_from_a_file)
{
    const std::string text = "2 mark go\n";
    mem_file_t file(text.data(), uint32_t(text.size()));
    owner_array_t<event_info_u> events;
    // The content comes from the memory file; the test puts nothing at the path passed beside it.
    EXPECT_TRUE(read_camera_events(file, "/anim/a.evt", events));
    EXPECT_EQ(describe_all(events), std::vector<std::string>{"2:2::go"});

    // A missing file is logged and leaves no events.
    owner_ptr_t<camera_animation_info_u> animation = test::make_owned<camera_animation_info_u>();
    animation->events_file = string_dyn_t("/no/such/events.txt");
    test::recording_handler_t log;
    animation->load_events();
    EXPECT_TRUE(log.has("can't open animation events file: /no/such/events.txt", LOG_ERROR));
    EXPECT_EQ(animation->events.count(), 0u);
}

// Keeps text and not pointers, so the record stays valid after an event is gone and a whole firing
// order can be compared at once.
struct recording_listener_t : camera_event_listener_t {
    void on_event(const event_info_u& event) override { seen.push_back(describe(event)); }
    std::vector<std::string> seen;
};

// Builds one interval of 1 s in which position and aim both move from x 0 to x 10, the position at
// z 10 and the aim at z 0, so they stay 10 apart all the way. The animation keeps the address of
// listener, which must therefore outlive it; the tests declare the listener first.
owner_ptr_t<camera_animation_info_u> two_frame_animation(const char* events_text, recording_listener_t& listener)
{
    owner_ptr_t<camera_animation_info_u> animation = test::make_owned<camera_animation_info_u>();
    animation->frame_count = 2;
    animation->frame_duration = 1.0f;
    animation->positions.set_count(2);
    animation->aims.set_count(2);
    animation->positions[0] = {0.0f, 0.0f, 10.0f};
    animation->positions[1] = {10.0f, 0.0f, 10.0f};
    animation->aims[0] = {0.0f, 0.0f, 0.0f};
    animation->aims[1] = {10.0f, 0.0f, 0.0f};
    EXPECT_TRUE(parse_camera_events(events_text, std::string(events_text).size(), animation->events));
    animation->listener = &listener;
    return animation;
}

TEST_F(camera_events, fire_and_reset)
{
    recording_listener_t listener;
    owner_ptr_t<camera_animation_info_u> animation =
        two_frame_animation("0 text 'a'\n0 mark b\n1 mark c\n", listener);
    // The result is the number of events at exactly the given frame: two at 0 and none at 5.
    EXPECT_EQ(fire_events(*animation.get(), 0), 2u);
    EXPECT_EQ(fire_events(*animation.get(), 5), 0u);
    reset_events(*animation.get());
    // A reset reaches the listener as two empty events at frame 0, a text and then a mark. The
    // mark c is absent because frame 1 was not fired.
    EXPECT_EQ(listener.seen, (std::vector<std::string>{"0:1:a:", "0:2::b", "0:1::", "0:2::"}));
}

TEST_F(orbit_camera, plays_loops_and_fires_in_order)
{
    recording_listener_t listener;
    owner_ptr_t<camera_animation_info_u> animation = two_frame_animation("0 mark a\n1 mark b\n", listener);
    owner_ptr_t<orbit_camera_u> camera = test::make_owned<orbit_camera_u>();
    ASSERT_TRUE(camera->set_animation(animation.get()));
    // Half of the 1 s interval puts both position and aim at x 5, and the distance between them is
    // the 10 in z.
    camera->update(0.5f);
    EXPECT_EQ(listener.seen, (std::vector<std::string>{"0:1::", "0:2::", "0:2::a"}));
    EXPECT_NEAR(camera->aim_point.x, 5.0f, 1e-5f);
    EXPECT_NEAR(camera->distance, 10.0f, 1e-4f);
    // The eye sits the distance behind the aim point: at the position.
    EXPECT_NEAR(camera->world_position.x, 5.0f, 1e-3f);
    EXPECT_NEAR(camera->world_position.z, 10.0f, 1e-3f);
    // At the end of the only interval the loop restarts with the reset
    // events; a large step passes every frame in order.
    listener.seen.clear();
    // 0.5 s and 0.5 s complete the interval. Frame 1 is only its end point, so the camera goes
    // back to frame 0 and the mark b is not fired.
    camera->update(0.5f);
    EXPECT_EQ(camera->frame, 0u);
    EXPECT_EQ(listener.seen, (std::vector<std::string>{"0:1::", "0:2::", "0:2::a"}));
    listener.seen.clear();
    // From time 0, a step of 3.25 s completes three intervals and leaves 0.25 s. Each restart
    // sends three events, the reset pair and the mark a, which makes 9.
    camera->update(3.25f);
    EXPECT_EQ(listener.seen.size(), 9u);
    EXPECT_NEAR(camera->frame_time, 0.25f, 1e-5f);
}

TEST_F(orbit_camera, refuses_animations_it_cannot_play)
{
    recording_listener_t listener;
    owner_ptr_t<orbit_camera_u> camera = test::make_owned<orbit_camera_u>();
    EXPECT_FALSE(camera->set_animation(nullptr));
    struct case_t {
        uint32_t frames;
        float duration;
        uint32_t positions;
    };
    // The cases are no frames, a zero duration, a negative duration, and three frames with
    // positions for only two.
    for (const case_t& c : {case_t{0, 1.0f, 2}, case_t{2, 0.0f, 2}, case_t{2, -1.0f, 2}, case_t{3, 1.0f, 2}}) {
        owner_ptr_t<camera_animation_info_u> animation = two_frame_animation("", listener);
        animation->frame_count = c.frames;
        animation->frame_duration = c.duration;
        animation->positions.set_count(c.positions);
        EXPECT_FALSE(camera->set_animation(animation.get())) << c.frames << " " << c.duration;
        // A refused animation must not stay attached to the camera.
        EXPECT_EQ(camera->animation.get(), nullptr);
    }
}

// Hands the unit back under its base class, which is the owner type that append takes.
owner_ptr_t<unit_base_t> transition(float duration, uint32_t type, uint32_t animation)
{
    owner_ptr_ret_t<transition_info_u> made = create_default_unit<transition_info_u>();
    made.get()->duration = duration;
    made.get()->type = type;
    made.get()->animation_index = animation;
    owner_ptr_t<unit_base_t> owner;
    owner.adopt(made);
    return owner;
}

template <typename T>
void append(owner_array_t<T>& array, owner_ptr_t<unit_base_t>&& unit)
{
    // Passes the index of the present last entry, or 0xFFFFFFFF when the array is empty, so that
    // entries keep the order of the calls: the third one is added with index 1.
    array.append_move(array.count() ? array.count() - 1 : 0xFFFFFFFFu, std::move(unit));
}

// Writes each transition as type/tenths of a second/animation index, with the nil type shown as
// -1. A wait of 6 s on animation 0 reads -1/60/0.
std::vector<std::string> describe_transitions(const camera_animation_list_u& list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.transitions.count(); ++i) {
        const transition_info_u* t = list.transitions.at(i);
        out.push_back(std::to_string(int64_t(t->type == transition_info_u::nil ? -1 : int64_t(t->type))) + "/" +
                      std::to_string(int(t->duration * 10.0f)) + "/" + std::to_string(t->animation_index));
    }
    return out;
}

TEST_F(camera_animation_list, complete_transitions)
{
    recording_listener_t listener;
    owner_ptr_t<camera_animation_list_u> list = test::make_owned<camera_animation_list_u>();
    // An empty list gets a plain wait first.
    list->complete_transitions();
    EXPECT_EQ(describe_transitions(*list.get()), std::vector<std::string>{"-1/0/0"});

    // Animation 0 (10 frames of 1 s) with a fade of 2 s and a type-1 cut:
    // 10 - 2 - 1 - 1 = 6 s of wait before the cut; animation 1 has no type-1
    // transition and gets none.
    list = test::make_owned<camera_animation_list_u>();
    // Only frame_count is raised to 10; the helper still fills two positions. That is enough here,
    // because the animations are not played and the wait depends on their length alone.
    for (int i = 0; i < 2; ++i) {
        owner_ptr_t<camera_animation_info_u> animation = two_frame_animation("", listener);
        animation->frame_count = 10;
        append(list->animations, std::move(animation));
    }
    append(list->transitions, transition(2.0f, 0, 0));
    append(list->transitions, transition(1.0f, 1, 0));
    append(list->transitions, transition(1.0f, 0, 1));
    // The wait is inserted directly before the cut, so three transitions become four and the cut
    // moves from index 1 to 2.
    list->complete_transitions();
    EXPECT_EQ(describe_transitions(*list.get()), (std::vector<std::string>{"0/20/0", "-1/60/0", "1/10/0", "0/10/1"}));
}

}  // namespace
}  // namespace zarel
