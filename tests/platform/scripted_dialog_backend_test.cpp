#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/null_dialog_backend.h"
#include "platform/scripted_dialog_backend.h"
#include "support/dialog_templates.h"

namespace zarel {
namespace {

using backend_t = scripted_dialog_backend_t;

// A dialog that writes down every event it gets, and the check state a
// command sees, with a hook a test may hang on a command.
struct recording_dialog_t : dialog_events_t {
    backend_t* backend = nullptr;
    dialog_handle_t window = 0;
    std::vector<std::string> events;
    std::function<void(int control, int code)> on_command_hook;
    std::function<void(const dialog_draw_t&)> on_draw_hook;

    void on_init(dialog_handle_t handle) override
    {
        window = handle;
        events.push_back("init");
    }
    void on_command(int control, int code) override
    {
        std::string line = "command " + std::to_string(control) + " " + std::to_string(code);
        if (backend->control(window, control) &&
            backend->control(window, control)->definition.kind == dialog_control_kind_t::check)
            line += " state " + std::to_string(int(backend->check_state(window, control)));
        events.push_back(line);
        if (on_command_hook)
            on_command_hook(control, code);
    }
    void on_scroll(int control, int position) override
    {
        events.push_back("scroll " + std::to_string(control) + " " + std::to_string(position));
    }
    void on_draw_item(const dialog_draw_t& draw) override
    {
        events.push_back("draw " + std::to_string(draw.control) + " " + std::to_string(draw.entry));
        if (on_draw_hook)
            on_draw_hook(draw);
    }
    void on_close() override { events.push_back("close"); }
    void on_activate() override { events.push_back("activate"); }
    void on_destroy() override { events.push_back("destroy"); }
};

class scripted_dialog_backend_test : public ::testing::Test {
protected:
    dialog_handle_t open_modeless(recording_dialog_t& dialog)
    {
        dialog.backend = &backend;
        return backend.create_modeless(templates.modeless, dialog, 40, 60);
    }

    test::dialog_templates_t templates;
    backend_t backend;
};

// A click never leaves a three-state box indeterminate: indeterminate and
// checked become unchecked, unchecked becomes checked; the command sees the
// state after the click. Only a fill shows the indeterminate state, and only
// on a three-state box.
TEST_F(scripted_dialog_backend_test, three_state_rule)
{
    recording_dialog_t dialog;
    const dialog_handle_t window = open_modeless(dialog);
    ASSERT_NE(window, 0u);
    struct case_t {
        dialog_check_t before, after;
    };
    const case_t cases[] = {
        {dialog_check_t::indeterminate, dialog_check_t::unchecked},
        {dialog_check_t::checked, dialog_check_t::unchecked},
        {dialog_check_t::unchecked, dialog_check_t::checked},
    };
    for (const case_t& c : cases) {
        ASSERT_TRUE(backend.set_check(window, 1130, c.before));
        dialog.events.clear();
        EXPECT_TRUE(backend.click(window, 1130));
        EXPECT_EQ(backend.check_state(window, 1130), c.after) << int(c.before);
        EXPECT_EQ(dialog.events,
                  std::vector<std::string>{"command 1130 0 state " + std::to_string(int(c.after))});
    }
    // 1132 of the modal template is a two-state box; 1131 starts disabled and
    // takes no click.
    recording_dialog_t modal;
    modal.backend = &backend;
    backend.queue_modal_step([](backend_t& b, dialog_handle_t w) {
        EXPECT_FALSE(b.set_check(w, 1132, dialog_check_t::indeterminate));
        EXPECT_EQ(b.check_state(w, 1132), dialog_check_t::unchecked);
        b.end_modal(w, 1);
    });
    EXPECT_EQ(backend.run_modal(templates.modal, modal), 1);
    EXPECT_FALSE(backend.click(window, 1131));
    EXPECT_FALSE(backend.set_check(window, 1000, dialog_check_t::checked));
}

// A sorted control inserts case-insensitively, after equal texts, with the
// leading blank of " None" first; the item data stays with its entry and so
// does the selection. An unsorted control keeps the order of the fill.
TEST_F(scripted_dialog_backend_test, sorted_insertion_keeps_item_data)
{
    recording_dialog_t dialog;
    const dialog_handle_t window = open_modeless(dialog);
    const char* texts[] = {"gravel.mat", "Asphalt.mat", " None", "asphalt.mat", "concrete.mat", "Gravel.mat"};
    for (int control : {1020, 1021}) {
        int64_t data = 0;
        for (const char* text : texts) {
            const int index = backend.add_entry(window, control, text, data);
            if (data == 1) {
                ASSERT_TRUE(backend.select(window, control, index));
            }
            ++data;
        }
    }
    struct entry_t {
        std::string text;
        int64_t data;
    };
    const std::vector<entry_t> sorted = {{" None", 2},        {"Asphalt.mat", 1}, {"asphalt.mat", 3},
                                         {"concrete.mat", 4}, {"gravel.mat", 0},  {"Gravel.mat", 5}};
    ASSERT_EQ(backend.entry_count(window, 1020), 6);
    for (size_t i = 0; i < sorted.size(); ++i) {
        std::string text;
        int64_t data = -9;
        EXPECT_TRUE(backend.entry_text(window, 1020, int(i), text));
        EXPECT_TRUE(backend.entry_data(window, 1020, int(i), data));
        EXPECT_EQ(text, sorted[i].text) << i;
        EXPECT_EQ(data, sorted[i].data) << i;
        EXPECT_TRUE(backend.entry_text(window, 1021, int(i), text));
        EXPECT_EQ(text, texts[i]);
    }
    EXPECT_EQ(backend.selection(window, 1020), 1);
    std::string shown;
    EXPECT_TRUE(backend.get_text(window, 1020, shown));
    EXPECT_EQ(shown, "Asphalt.mat");
    EXPECT_EQ(backend.selection(window, 1021), 1);
    // Out of range reads fail; entries on a control without entries fail.
    int64_t data = 0;
    EXPECT_FALSE(backend.entry_data(window, 1020, 6, data));
    EXPECT_FALSE(backend.entry_data(window, 1020, -1, data));
    EXPECT_FALSE(backend.select(window, 1020, 6));
    EXPECT_EQ(backend.add_entry(window, 1000, "x", 0), -1);
    EXPECT_EQ(backend.add_entry(window, 4711, "x", 0), -1);
    EXPECT_TRUE(backend.clear_entries(window, 1020));
    EXPECT_EQ(backend.entry_count(window, 1020), 0);
    EXPECT_EQ(backend.selection(window, 1020), -1);
}

// The prefix search is case-insensitive, starts after the entry given and
// wraps round to the top.
TEST_F(scripted_dialog_backend_test, prefix_find)
{
    recording_dialog_t dialog;
    const dialog_handle_t window = open_modeless(dialog);
    for (const char* text : {"road.alpha", "Road.beta", "rock", "bridge"})
        backend.add_entry(window, 1021, text, 0);
    struct case_t {
        const char* prefix;
        int after, found;
    };
    const case_t cases[] = {
        {"ROAD.", -1, 0}, {"road.", 0, 1}, {"road.", 1, 0}, {"ro", 2, 0},   {"RO", 1, 2},
        {"bridge", -1, 3}, {"bridges", -1, -1}, {"", -1, 0}, {"road", 99, 0}, {"x", -1, -1},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(backend.find_prefix(window, 1021, c.prefix, c.after), c.found) << c.prefix << " " << c.after;
    EXPECT_EQ(backend.find_prefix(window, 1020, "road", -1), -1);
}

// The map maker's actions fire what the desktop's controls fire, in their
// order; a dialog that goes away during one gets nothing more.
TEST_F(scripted_dialog_backend_test, actions_fire_notifications_in_order)
{
    recording_dialog_t dialog;
    const dialog_handle_t window = open_modeless(dialog);
    EXPECT_EQ(dialog.events, std::vector<std::string>{"init"});
    backend.add_entry(window, 1020, "a", 10);
    backend.add_entry(window, 1070, "x", 1);
    backend.add_entry(window, 1070, "y", 2);
    backend.set_range(window, 1120, 0, 255);
    dialog.events.clear();

    EXPECT_TRUE(backend.pick(window, 1020, 0));
    EXPECT_TRUE(backend.leave(window, 1020));
    EXPECT_TRUE(backend.type(window, 1000, "-"));
    EXPECT_TRUE(backend.pick(window, 1070, 0));
    EXPECT_TRUE(backend.pick(window, 1070, 1));
    EXPECT_TRUE(backend.click(window, 1091));
    EXPECT_TRUE(backend.click(window, 1));
    backend.close(window);
    backend.activate(window);
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"command 1020 9", "command 1020 8", "command 1020 1",
                                                       "command 1020 4", "command 1000 768", "command 1070 1",
                                                       "command 1070 1", "command 1091 0", "command 1 0", "close",
                                                       "activate"}));
    EXPECT_EQ(backend.selected_entries(window, 1070), (std::vector<int>{0, 1}));
    EXPECT_EQ(backend.selection(window, 1070), 1);
    EXPECT_TRUE(backend.select(window, 1070, 0));
    EXPECT_EQ(backend.selected_entries(window, 1070), std::vector<int>{0});
    EXPECT_TRUE(backend.set_entry_selected(window, 1070, 1, true));
    EXPECT_EQ(backend.selected_entries(window, 1070), (std::vector<int>{0, 1}));
    std::string typed;
    EXPECT_TRUE(backend.get_text(window, 1000, typed));
    EXPECT_EQ(typed, "-");

    // Radio buttons of a group exclude each other.
    EXPECT_TRUE(backend.click(window, 1090));
    EXPECT_EQ(backend.check_state(window, 1090), dialog_check_t::checked);
    EXPECT_EQ(backend.check_state(window, 1091), dialog_check_t::unchecked);

    // Trackbar positions stay in the range, set or dragged.
    dialog.events.clear();
    EXPECT_TRUE(backend.drag(window, 1120, 300));
    EXPECT_TRUE(backend.set_position(window, 1120, -4));
    EXPECT_EQ(backend.position(window, 1120), 0);
    EXPECT_TRUE(backend.set_range(window, 1120, 10, 20));
    EXPECT_EQ(backend.position(window, 1120), 10);
    EXPECT_FALSE(backend.set_range(window, 1120, 5, 4));
    EXPECT_EQ(dialog.events, std::vector<std::string>{"scroll 1120 255"});

    // A combo pick whose first notification closes the dialog ends there.
    dialog.on_command_hook = [&](int, int) { backend.destroy(window); };
    dialog.events.clear();
    EXPECT_TRUE(backend.pick(window, 1020, 0));
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"command 1020 9", "destroy"}));
    EXPECT_EQ(backend.window_count(), 0u);
    EXPECT_FALSE(backend.click(window, 1));
}

// Each window keeps its own receiver: a modal run while a modeless dialog is
// open leaves the modeless one its events. A modal run ends with the code
// its dialog gives, or as Cancel when its script runs out; a failed create
// keeps no window.
TEST_F(scripted_dialog_backend_test, modal_runs_beside_a_modeless_dialog)
{
    recording_dialog_t modeless;
    const dialog_handle_t window = open_modeless(modeless);
    int x = 0, y = 0;
    EXPECT_TRUE(backend.window_position(window, x, y));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 60);

    recording_dialog_t modal;
    modal.backend = &backend;
    modal.on_command_hook = [&](int control, int) {
        if (control == 1 || control == 2 || control == 892)
            backend.end_modal(modal.window, control == 1 ? 1 : control == 892 ? 3 : 0);
    };
    backend.queue_modal_step([&](backend_t& b, dialog_handle_t w) {
        EXPECT_TRUE(b.click(window, 1050));
        EXPECT_TRUE(b.click(w, 1093));
    });
    backend.queue_modal_step([](backend_t& b, dialog_handle_t w) { b.click(w, 892); });
    bool leftover_ran = false;
    backend.queue_modal_step([&](backend_t&, dialog_handle_t) { leftover_ran = true; });
    EXPECT_EQ(backend.run_modal(templates.modal, modal), 3);
    EXPECT_EQ(modal.events, (std::vector<std::string>{"init", "command 1093 0", "command 892 0", "destroy"}));
    EXPECT_EQ(modeless.events, (std::vector<std::string>{"init", "command 1050 0"}));
    EXPECT_EQ(backend.window_count(), 1u);
    EXPECT_FALSE(leftover_ran);

    // The step left over runs in the next run, which then ends as Cancel.
    modal.events.clear();
    EXPECT_EQ(backend.run_modal(templates.modal, modal), 0);
    EXPECT_EQ(modal.events, (std::vector<std::string>{"init", "command 2 0", "destroy"}));
    EXPECT_TRUE(leftover_ran);

    backend.fail_next_create();
    modal.events.clear();
    EXPECT_EQ(backend.run_modal(templates.modal, modal), -1);
    backend.fail_next_create();
    EXPECT_EQ(backend.create_modeless(templates.modeless, modal, 0, 0), 0u);
    EXPECT_TRUE(modal.events.empty());
    EXPECT_EQ(backend.window_count(), 1u);
    backend.destroy(window);
    EXPECT_EQ(modeless.events.back(), "destroy");
}

// Owner-drawn controls draw through the dialog: a list entry by entry, and
// what was drawn is kept.
TEST_F(scripted_dialog_backend_test, owner_drawn_controls_draw_through_the_dialog)
{
    recording_dialog_t modal;
    modal.backend = &backend;
    modal.on_draw_hook = [](const dialog_draw_t& draw) {
        if (draw.entry < 0)
            draw.canvas->polyline({{10, 100}, {150, 20}}, 0xFF0000);
        else
            draw.canvas->text(0, draw.entry * 10, draw.selected ? "on" : "off", 0);
    };
    backend.queue_modal_step([&](backend_t& b, dialog_handle_t w) {
        b.add_entry(w, 1071, "b", 0);
        b.add_entry(w, 1071, "a", 1);
        b.select(w, 1071, 1);
        modal.events.clear();
        b.redraw(w, -1);
        EXPECT_EQ(modal.events, (std::vector<std::string>{"draw 902 -1", "draw 1071 0", "draw 1071 1",
                                                          "draw 1051 -1"}));
        EXPECT_EQ(b.control(w, 902)->drawing, std::vector<std::string>{"polyline 10,100 150,20 16711680"});
        EXPECT_EQ(b.control(w, 1071)->drawing, (std::vector<std::string>{"text 0,0 off 0", "text 0,10 on 0"}));
        b.redraw(w, 1120);  // not owner-drawn: nothing
        EXPECT_EQ(modal.events.size(), 4u);
        b.end_modal(w, 1);
    });
    EXPECT_EQ(backend.run_modal(templates.modal, modal), 1);
}

// Numbers through the text: only a whole number reads, so a field typed half
// way reads as no value.
TEST_F(scripted_dialog_backend_test, numbers_read_only_when_whole)
{
    recording_dialog_t dialog;
    const dialog_handle_t window = open_modeless(dialog);
    struct case_t {
        const char* text;
        bool is_int;
        int int_value;
        bool is_float;
        float float_value;
    };
    const case_t cases[] = {
        {"", false, 0, false, 0},          {"abc", false, 0, false, 0},      {"-", false, 0, false, 0},
        {".", false, 0, false, 0},         {"12", true, 12, true, 12},       {" -7 ", true, -7, true, -7},
        {"+3", true, 3, true, 3},          {"1.5", false, 0, true, 1.5f},    {"1e3", false, 0, true, 1000},
        {"2x", false, 0, false, 0},        {"inf", false, 0, false, 0},      {"nan", false, 0, false, 0},
        {"1e999", false, 0, false, 0},     {"0x10", false, 0, false, 0},     {"99999999999", false, 0, true, 99999999999.0f},
    };
    for (const case_t& c : cases) {
        ASSERT_TRUE(backend.set_text(window, 1000, c.text));
        int i = -1;
        float f = -1;
        EXPECT_EQ(backend.get_int(window, 1000, i), c.is_int) << c.text;
        EXPECT_EQ(i, c.is_int ? c.int_value : -1) << c.text;
        EXPECT_EQ(backend.get_float(window, 1000, f), c.is_float) << c.text;
        EXPECT_EQ(f, c.is_float ? c.float_value : -1.0f) << c.text;
    }
    std::string text;
    EXPECT_TRUE(backend.set_float(window, 1000, 1.5f));
    backend.get_text(window, 1000, text);
    EXPECT_EQ(text, "1.50000");
    EXPECT_TRUE(backend.set_int(window, 1001, -12));
    backend.get_text(window, 1001, text);
    EXPECT_EQ(text, "-12");
    float f = 0;
    EXPECT_FALSE(backend.get_float(window, 4711, f));
}

// Boxes and file and colour dialogs answer from the script and are
// recorded; unscripted ones answer No, OK or Cancel.
TEST_F(scripted_dialog_backend_test, boxes_answer_from_the_script)
{
    backend.queue_box_answer(dialog_answer_t::yes);
    EXPECT_EQ(backend.message_box("Editor", "Save the map?", dialog_box_kind_t::question_yes_no),
              dialog_answer_t::yes);
    EXPECT_EQ(backend.message_box("Editor", "Again?", dialog_box_kind_t::question_yes_no), dialog_answer_t::no);
    EXPECT_EQ(backend.message_box("Editor", "Broken link", dialog_box_kind_t::warning_ok), dialog_answer_t::ok);
    ASSERT_EQ(backend.boxes.size(), 3u);
    EXPECT_EQ(backend.boxes[0].text, "Save the map?");
    EXPECT_EQ(backend.boxes[2].kind, dialog_box_kind_t::warning_ok);

    dialog_file_request_t request;
    request.default_extension = "kul";
    request.filter_index = 2;
    backend.queue_file_answer("/home/maker/maps/a.kul");
    backend.queue_file_answer(std::nullopt);
    std::string path = "kept";
    EXPECT_TRUE(backend.file_dialog(request, path));
    EXPECT_EQ(path, "/home/maker/maps/a.kul");
    path = "kept";
    EXPECT_FALSE(backend.file_dialog(request, path));
    EXPECT_FALSE(backend.file_dialog(request, path));
    EXPECT_EQ(path, "kept");
    ASSERT_EQ(backend.file_requests.size(), 3u);
    EXPECT_EQ(backend.file_requests[0].filter_index, 2);

    backend.queue_colour_answer(0x12345678u);
    uint32_t rgb = 7;
    EXPECT_TRUE(backend.choose_colour(rgb));
    EXPECT_EQ(rgb, 0x345678u);
    EXPECT_FALSE(backend.choose_colour(rgb));
    EXPECT_EQ(backend.colour_requests, 2);
}

// Without a display every dialog answers Cancel and every question No,
// after one error line.
TEST_F(scripted_dialog_backend_test, null_backend_answers_cancel_and_no)
{
    test::recording_handler_t log;
    null_dialog_backend_t none;
    EXPECT_EQ(log.above_info().size(), 1u);
    EXPECT_TRUE(log.has_prefix("[Editor] No display for the editor's dialogs"));
    recording_dialog_t dialog;
    dialog.backend = &backend;
    EXPECT_EQ(none.run_modal(templates.modal, dialog), 0);
    EXPECT_EQ(none.create_modeless(templates.modeless, dialog, 0, 0), 0u);
    EXPECT_TRUE(dialog.events.empty());
    EXPECT_EQ(none.message_box("Editor", "Save?", dialog_box_kind_t::question_yes_no), dialog_answer_t::no);
    EXPECT_EQ(none.message_box("Editor", "Look", dialog_box_kind_t::warning_ok), dialog_answer_t::ok);
    std::string path;
    EXPECT_FALSE(none.file_dialog(dialog_file_request_t{}, path));
    uint32_t rgb = 0;
    EXPECT_FALSE(none.choose_colour(rgb));
    float f = 0;
    EXPECT_FALSE(none.get_float(1, 1000, f));
    EXPECT_EQ(log.above_info().size(), 1u);

    dialog_backend_t* previous = set_dialog_backend(&none);
    EXPECT_EQ(dialog_backend(), &none);
    EXPECT_EQ(set_dialog_backend(previous), &none);
}

}  // namespace
}  // namespace zarel
