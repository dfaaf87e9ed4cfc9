// The input line: editing by key with the handler asked first, the cursor
// placed by the pointer, the clipboard, auto-repeat, and the text cut to
// what lays out in the line. A fixed-width test font (every glyph 8 wide,
// one unit right of the pen, advancing by 10; its texture x is its own code)
// makes the layout exact and lets a test read back what the line shows.
#include "ui/input_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "render/canvas.h"
#include "render/font.h"
#include "render/p2ct_vertex.h"
#include "render/render_device.h"
#include "render/render_pipeline.h"
#include "render/render_proto.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_layout.h"
#include "ufs/fs.h"
#include "ui/localizer.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_resource_test.h"

namespace zarel::test {

// Records the line's messages 2, 3 and 4 with their texts; refuses every
// change while `refuse` is set.
class line_handler_u : public ui::handler_u {
    ZL_UNIT_CLASS_CUSTOM(line_handler_u, ui::handler_u)
    void destroy_attributes() override { ui::handler_u::destroy_attributes(); }
    // Nothing in these tests copies the handler, so there is no copy to give.
    unit_base_t* clone() const override { return nullptr; }
    // What the parameter points at depends on the code: a change record before the change, a
    // pointer to the text pointer after it, and nothing used for a click. Texts are copied at once
    // into strings. Only a refusal returns true.
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override
    {
        (void)sender;
        if (code == ui::UI_MSG_TEXT_CHANGING) {
            // The line hands its own record, which it lets a handler change.
            auto* change = const_cast<ui::ui_text_change_t*>(static_cast<const ui::ui_text_change_t*>(parameter));
            codes.push_back(code);
            texts.push_back(change->text);
            if (refuse) {
                change->allow = false;
                return true;
            }
        } else if (code == ui::UI_MSG_TEXT_CHANGED) {
            codes.push_back(code);
            texts.push_back(*static_cast<const char* const*>(parameter));
        } else if (code == ui::UI_MSG_CLICKED) {
            codes.push_back(code);
        }
        return false;
    }
    // A click adds a code but no text, so the two lists match index by index only while no click
    // is recorded.
    std::vector<int32_t> codes;
    std::vector<std::string> texts;
    bool refuse = false;
};
ZL_UNIT_ATTRIBUTES(line_handler_u, "test::line_handler")

namespace {

using namespace ui;

// One line for each code from 32 to 126; 'a' gives "$97,97,0,8,10,1,0,10". The second number is
// the texture x that shown() turns back into a character, so it must stay equal to the code.
std::string fixed_width_font()
{
    std::string text = "VERT_SPAN : 10\nLINE_SPACING : 2\nIMAGE : /font/t.mat\n";
    for (int code = 32; code < 127; ++code)
        text += "$" + std::to_string(code) + "," + std::to_string(code) + ",0,8,10,1,0,10\n";
    return text;
}

// Upper case makes any text that went through translation easy to spot. The result lives in a
// static string and holds until the next call. The cast to uint8_t matters because toupper is
// undefined for negative values.
const char* shouting_localize(const char* text)
{
    static std::string out;
    out = text;
    for (char& c : out)
        c = char(std::toupper(uint8_t(c)));
    return out.c_str();
}

// Puts a recording handler into the window and a clipboard kept in memory behind the clipboard
// functions, so tests neither read nor change the system's. messages_ only borrows the handler,
// which the window owns, and must not be used once the window is gone.
class input_line_test : public ui_resource_test {
protected:
    void SetUp() override
    {
        ui_resource_test::SetUp();
        owner_ptr_ret_t<line_handler_u> made = create_default_unit<line_handler_u>();
        // Taken before the move, after which `made` no longer holds the handler.
        messages_ = made.get();
        window()->window_handler.move_assign(std::move(made));
        handler_ = nullptr;
        clipboard_set_backend(&clipboard_);
    }
    void TearDown() override
    {
        // The backend is a member of this fixture and the localizer is global, so both are unset
        // here rather than left to the next test.
        clipboard_set_backend(nullptr);
        zml_set_localize(nullptr);
        ui_resource_test::TearDown();
    }
    // The blank as wide as every other glyph, so that a position is a count.
    std::string default_font_text() const override { return fixed_width_font(); }

    // A line from x 100 to `right`, one text row high (glyphs 510-520), laid
    // out once.
    inputline_u* put_line(const char* text = "", float right = 400.0f)
    {
        // The line is loaded before it gets its text, and the update then lays that text out. A
        // text too long for `right` is therefore already cut when this returns.
        inputline_u* line = put(make<inputline_u>(100, right, 520, 505, 1));
        load();
        line->set_text(text);
        line->update();
        return line;
    }
    // Selected, hence its window's active view: keys go to it first.
    static void select(inputline_u* line)
    {
        // The flag is set by hand and the call below makes the line act on it. Deselecting is the
        // reverse: the flag cleared, then on_hover_changed(true).
        line->selected = true;
        line->on_hover_changed(false);
    }
    // What the line shows: its laid-out characters, read back from the
    // glyphs' texture x; a clipped one as '#'.
    static std::string shown(inputline_u* line)
    {
        // Walks the raw storage of the text look item by item. Items differ in size, so each one's
        // own size() leads to the next; items that are not characters are skipped, and a look
        // without storage gives an empty string.
        std::string out;
        zml_buffer_t& look = line->looks[0];
        for (uint8_t* at = look.storage; at && at < look.end;) {
            const auto* item = reinterpret_cast<const zml_item_t*>(at);
            at += item->size();
            if (ui_is_character_item(*item))
                out += (item->flags() & zml_item_hidden) ? '#' : char(item->tex().s0);
        }
        return out;
    }
    // A key pressed that gives the character, as the input system writes one.
    static ui_event_t typed(uint16_t code, char character, uint8_t modifiers = 0)
    {
        ui_event_t event = key(code, true, modifiers);
        // The character sits in bits 16 to 23 of the third word: 'a', 0x61, adds 0x00610000. Going
        // through uint8_t first keeps a negative char from filling the bits above.
        event.key.words[2] |= uint32_t(uint8_t(character)) << 16;
        return event;
    }
    // For tests that look only at the line: whether the event was consumed is lost with the local
    // copy.
    static void press(inputline_u* line, uint16_t code, uint8_t modifiers = 0)
    {
        ui_event_t event = key(code, true, modifiers);
        line->on_input(event);
    }

    line_handler_u* messages_ = nullptr;
    memory_clipboard_t clipboard_;
};

// These are key codes, not characters. typed() takes the character separately, and that is what
// enters the text.
constexpr uint16_t key_a = 30;
constexpr uint16_t key_x = 45;
constexpr uint8_t control = 0x10;
constexpr uint8_t alt = 0x04;
constexpr uint8_t shift = 0x01;

TEST_F(input_line_test, each_key_edits_the_text_asking_the_handler_before_a_change_and_telling_it_after)
{
    struct case_t {
        const char* what;
        const char* text;
        uint32_t cursor;
        bool insert_mode;
        uint32_t limit;
        ui_event_t event;
        const char* expected;
        uint32_t expected_cursor;
        std::vector<int32_t> codes;
        bool used;
    };
    // Code 3 asks before a change, 4 reports it afterwards and 2 is the released ENTER. A key that
    // finds nothing to do, such as BACKSPACE at 0 or a character beyond the limit, is still
    // consumed but sends no message. Control C is left unconsumed although the line acts on it.
    // Overwriting keeps the length, so it works at the limit where inserting does not.
    const case_t cases[] = {
        {"typing inserts", "ac", 1, true, 0, typed(48, 'b'), "abc", 2, {3, 4}, true},
        {"beyond the limit", "abc", 3, true, 3, typed(32, 'd'), "abc", 3, {}, true},
        {"insert below the limit but at full length", "abc", 1, true, 3, typed(32, 'd'), "abc", 1, {}, true},
        {"overwrite inside", "abc", 1, false, 0, typed(key_x, 'x'), "axc", 2, {3, 4}, true},
        {"overwrite at the end appends", "ab", 2, false, 0, typed(46, 'c'), "abc", 3, {3, 4}, true},
        {"overwrite at full length under the limit", "abc", 1, false, 3, typed(key_x, 'x'), "axc", 2, {3, 4}, true},
        {"BACKSPACE", "abc", 2, true, 0, key(INPUTLINE_KEY_BACKSPACE, true), "ac", 1, {3, 4}, true},
        {"BACKSPACE at 0", "abc", 0, true, 0, key(INPUTLINE_KEY_BACKSPACE, true), "abc", 0, {}, true},
        {"DELETE", "abc", 0, true, 0, key(INPUTLINE_KEY_DELETE, true), "bc", 0, {3, 4}, true},
        {"DELETE at the end", "abc", 3, true, 0, key(INPUTLINE_KEY_DELETE, true), "abc", 3, {}, true},
        {"HOME", "abc", 2, true, 0, key(INPUTLINE_KEY_HOME, true), "abc", 0, {}, true},
        {"END", "abc", 1, true, 0, key(INPUTLINE_KEY_END, true), "abc", 3, {}, true},
        {"LEFT", "abc", 2, true, 0, key(UI_KEY_LEFT, true), "abc", 1, {}, true},
        {"RIGHT at the end", "abc", 3, true, 0, key(UI_KEY_RIGHT, true), "abc", 3, {}, true},
        {"control RIGHT over a word", "ab cd", 0, true, 0, key(UI_KEY_RIGHT, true, control), "ab cd", 2, {}, true},
        {"control RIGHT over blanks", "ab  cd", 2, true, 0, key(UI_KEY_RIGHT, true, control), "ab  cd", 4, {},
         true},
        {"alt holds typing back", "ab", 2, true, 0, typed(key_a, 'a', alt), "ab", 2, {}, false},
        {"a key without a character", "ab", 1, true, 0, key(59, true), "ab", 1, {}, false},
        {"ENTER with shift gives a control code, not taken", "ab", 1, true, 0, typed(UI_KEY_ENTER, '\x1c', shift),
         "ab", 1, {}, true},
        {"ENTER released", "ab", 1, true, 0, key(UI_KEY_ENTER, false), "ab", 1, {2}, true},
        {"ENTER pressed", "ab", 1, true, 0, key(UI_KEY_ENTER, true), "ab", 1, {}, false},
        {"control C copies and leaves the key", "ab", 1, true, 0, typed(46, 'c', control), "ab", 1, {}, false},
        {"C without control types", "ab", 2, true, 0, typed(46, 'c'), "abc", 3, {3, 4}, true},
        {"control with another letter types it", "ab", 2, true, 0, typed(key_a, 'a', control), "aba", 3, {3, 4},
         true},
    };
    inputline_u* line = put_line();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: set_text() cuts to the limit, and set_cursor() needs the text it
        // moves in.
        line->limit = c.limit;
        line->insert_mode = c.insert_mode;
        line->set_text(c.text);
        line->set_cursor(c.cursor);
        // One line serves all the cases, so the key held by the previous one is forgotten here.
        line->repeat_active = false;
        messages_->codes.clear();
        // The table is const, while on_input() writes to the event it is given.
        ui_event_t event = c.event;
        line->on_input(event);
        EXPECT_EQ(line->get_text(), c.expected);
        EXPECT_EQ(line->get_cursor(), c.expected_cursor);
        EXPECT_EQ(messages_->codes, c.codes);
        EXPECT_EQ(event.type == UI_EVENT_NONE, c.used);
    }
}

TEST_F(input_line_test, control_left_steps_back_one_class_of_characters_at_a_time)
{
    inputline_u* line = put_line("ab cd");
    line->set_cursor(5);
    std::vector<uint32_t> stops;
    for (int i = 0; i < 4; ++i) {
        press(line, UI_KEY_LEFT, control);
        stops.push_back(line->get_cursor());
    }
    // A step goes back to the first character of another class than the one under the cursor. From
    // the end it reaches 'd' at 4, from there it passes 'c' to the blank at 2, then comes 'b' at
    // 1, and the last step stops at the beginning of the text.
    EXPECT_EQ(stops, (std::vector<uint32_t>{4, 2, 1, 0}));
}

TEST_F(input_line_test, a_refused_change_leaves_text_and_cursor_and_is_not_reported)
{
    inputline_u* line = put_line("ab");
    line->set_cursor(1);
    messages_->refuse = true;
    for (ui_event_t event : {typed(key_x, 'x'), key(INPUTLINE_KEY_BACKSPACE, true), key(INPUTLINE_KEY_DELETE, true)}) {
        line->repeat_active = false;
        line->on_input(event);
    }
    // Overwriting needs a try of its own, since the three keys above ran in insert mode.
    line->insert_mode = false;
    ui_event_t overwrite = typed(key_x, 'x');
    line->on_input(overwrite);
    EXPECT_EQ(line->get_text(), "ab");
    EXPECT_EQ(line->get_cursor(), 1u);
    EXPECT_EQ(messages_->codes, (std::vector<int32_t>{3, 3, 3, 3}));
    // The handler sees the text as it would become. Each entry starts from "ab" with the cursor at
    // 1, which shows that no refused change had any effect on the next.
    EXPECT_EQ(messages_->texts, (std::vector<std::string>{"axb", "b", "a", "ax"}));
}

TEST_F(input_line_test, set_text_keeps_the_limit_and_the_cursor_within_the_text)
{
    inputline_u* line = put_line();
    line->limit = 3;
    line->set_text("abcdef");
    EXPECT_EQ(line->get_text(), "abc");
    // Without the second argument the cursor returns to the beginning. With it the cursor stays
    // where it was, but no further than the new end: 3 becomes 2 for "xy".
    EXPECT_EQ(line->get_cursor(), 0u);
    line->set_cursor(3);
    line->set_text("xy", true);
    EXPECT_EQ(line->get_cursor(), 2u);
    // A null text counts as an empty one.
    line->set_text(nullptr, true);
    EXPECT_EQ(line->get_text(), "");
    EXPECT_EQ(line->get_cursor(), 0u);
    // Neither set_text() nor set_cursor() sends a message; the handler hears only of edits made
    // through input.
    EXPECT_TRUE(messages_->codes.empty());
}

TEST_F(input_line_test, a_paste_replaces_the_text_with_the_clipboard_cut_and_blanked_without_asking)
{
    // Longer than either expected length, so both cuts take effect. The tab and the byte 0xE9 must
    // turn into blanks, while '!' stays.
    std::string long_text(3000, 'q');
    long_text[0] = '\t';
    long_text[1] = char(0xE9);
    long_text[2] = '!';
    struct case_t {
        uint32_t limit;
        size_t length;
    };
    inputline_u* line = put_line();
    // No update runs in this loop, so the cut to the 30 glyphs that fit the line cannot disturb
    // the lengths. With a limit of 10 the result is two blanks, '!' and seven q.
    for (const case_t c : {case_t{0, inputline_paste_limit}, case_t{10, 10}}) {
        SCOPED_TRACE(c.limit);
        line->limit = c.limit;
        line->set_text("old");
        line->set_cursor(2);
        clipboard_.set_text(long_text);
        ui_event_t event = typed(INPUTLINE_KEY_V, 'v', control);
        line->on_input(event);
        EXPECT_EQ(line->get_text(), "  !" + std::string(c.length - 3, 'q'));
        EXPECT_EQ(line->get_cursor(), 0u);
        // The paste changes the text and yet leaves the key to others, as copying does.
        EXPECT_NE(event.type, UI_EVENT_NONE);
        EXPECT_TRUE(messages_->codes.empty());
    }

    // Copying hands the whole text over; an empty clipboard pastes nothing.
    line->limit = 0;
    line->set_text("copy me");
    press(line, INPUTLINE_KEY_C, control);
    std::string copied;
    ASSERT_TRUE(clipboard_get_text(copied));
    EXPECT_EQ(copied, "copy me");
    // Pasting from an empty clipboard must keep the old text rather than replace it with nothing.
    clipboard_.clear();
    press(line, INPUTLINE_KEY_V, control);
    EXPECT_EQ(line->get_text(), "copy me");
}

TEST_F(input_line_test, a_held_key_repeats_after_the_delay_while_the_line_stays_selected)
{
    inputline_u* line = put_line();
    select(line);
    ui_event_t first = typed(key_a, 'a');
    line->on_input(first);
    // A second key while the first repeats is taken once; the first keeps
    // repeating.
    ui_event_t second = typed(key_x, 'x');
    line->on_input(second);
    // An ASSERT, because all the lengths below count on from these two characters.
    ASSERT_EQ(line->get_text(), "ax");

    // Frames of 0.1 s: 0.75 s runs out in the eighth, and every frame after
    // it repeats, the interval being shorter than a frame.
    std::vector<size_t> lengths;
    for (int frame = 0; frame < 9; ++frame) {
        advance(0.1);
        line->update();
        lengths.push_back(line->get_text().size());
    }
    EXPECT_EQ(lengths, (std::vector<size_t>{2, 2, 2, 2, 2, 2, 2, 3, 4}));
    // The repeated character is the 'a' pressed first, inserted at the cursor behind the 'x'.
    EXPECT_EQ(line->get_text(), "axaa");

    // Frames of 0.02 s: one repeat every third frame.
    lengths.clear();
    for (int frame = 0; frame < 6; ++frame) {
        advance(0.02);
        line->update();
        lengths.push_back(line->get_text().size());
    }
    EXPECT_EQ(lengths, (std::vector<size_t>{4, 4, 5, 5, 5, 6}));

    // A release ends it; so does the line losing the selection.
    ui_event_t released = key(key_x, false);
    // The key released is the second one, not the 'a' that repeats, and the repeating ends all the
    // same.
    line->on_input(released);
    advance(0.1);
    line->update();
    EXPECT_EQ(line->get_text().size(), 6u);
    ui_event_t again = typed(key_a, 'a');
    line->on_input(again);
    line->selected = false;
    line->on_hover_changed(true);
    // Ten frames make a full second, more than the delay of 0.75 s, so a repeat still running
    // would show. The seventh character is the press itself.
    for (int frame = 0; frame < 10; ++frame) {
        advance(0.1);
        line->update();
    }
    EXPECT_EQ(line->get_text().size(), 7u);
    EXPECT_FALSE(line->repeat_active);
}

TEST_F(input_line_test, the_text_is_cut_at_the_next_update_to_the_longest_beginning_that_lays_out_whole)
{
    struct case_t {
        float right;
        const char* text;
        uint32_t cursor;
        const char* kept;
        uint32_t kept_cursor;
    };
    // Ten glyphs fit into 100 units: the tenth ends at 100 + 99.
    const case_t cases[] = {
        {200, "abcdefghij", 10, "abcdefghij", 10},
        {200, "abcdefghijk", 11, "abcdefghij", 10},
        {200, "abcdefghijklmnopqrstuvwxyz0123456789", 3, "abcdefghij", 3},
        {200, "ab cd ef gh ij", 14, "ab cd ef g", 10},
        {105, "abc", 1, "", 0},
    };
    inputline_u* line = put_line();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        // The width decides how much stays. Blanks count like any glyph, so "ab cd ef gh ij" is
        // cut inside a word, to "ab cd ef g". In 5 units not even the first glyph fits, since it
        // ends 9 units in, and the text becomes empty. A cursor beyond the cut moves to the new
        // end.
        line->set_coords({100, c.right, 520, 505});
        line->set_text(c.text);
        line->set_cursor(c.cursor);
        EXPECT_EQ(line->get_text(), c.text) << "cut only at the update";
        line->update();
        EXPECT_EQ(line->get_text(), c.kept);
        EXPECT_EQ(line->get_cursor(), c.kept_cursor);
        // A '#' here would mean that a glyph was kept although it was clipped.
        EXPECT_EQ(shown(line), c.kept);
    }
}

TEST_F(input_line_test, the_users_text_is_shown_as_written_whatever_mark_up_or_keys_it_holds)
{
    recording_handler_t log;
    // Any of the texts that got translated would show up in capitals.
    zml_set_localize(shouting_localize);
    text_translation_flag = 1;
    // Each text holds something that could be taken for more than text: tags, the end of a
    // verbatim section in either case, a localization key, or printf conversions. The last matters
    // because the style is itself a format with %s.
    const char* texts[] = {
        "a<b>c",
        "x</VERBATIM><img src=/font/t.mat>y",
        "p</verbatim >q",
        "@@key@@ and \\r",
        "<<VERBATIM>>",
        "100% %s %d",
    };
    // 900 units hold 90 glyphs, more than the longest text needs, so nothing is cut for its width.
    inputline_u* line = put_line("", 1000);
    line->style.assign_cstr("<color value=ff00ff00>%s");
    // The refresh makes the line take up the style just assigned.
    line->refresh(4);
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        line->set_text(text);
        line->update();
        EXPECT_EQ(line->get_text(), text);
        EXPECT_EQ(shown(line), text);
    }
    // The flag is global, so whatever the line does with it while laying out, other views must
    // find it as it was.
    EXPECT_EQ(text_translation_flag, 1);

    // A style that lays out characters of its own would have every text cut
    // to nothing; it is left out, with one error line.
    line->style.assign_cstr("> %s");
    line->refresh(4);
    line->set_text("kept");
    line->update();
    // A second refresh goes over the same bad style again; the count below shows that the error is
    // still logged only once.
    line->refresh(4);
    line->update();
    EXPECT_EQ(line->get_text(), "kept");
    EXPECT_EQ(shown(line), "kept");
    int errors = 0;
    for (const auto& [message, level] : log.messages)
        errors += message.find("shows characters of its own") != std::string::npos;
    EXPECT_EQ(errors, 1);
}

TEST_F(input_line_test, the_cursor_stands_under_its_character_and_on_the_measuring_look_when_empty)
{
    struct case_t {
        const char* text;
        uint32_t cursor;
        float x;
    };
    // Glyph i spans 101 + 10i to 109 + 10i, bottom 510.
    const case_t cases[] = {
        {"", 0, 101},
        {"abc", 0, 101},
        {"abc", 1, 111},
        {"abc", 3, 129},
    };
    inputline_u* line = put_line();
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.cursor);
        line->set_text(c.text);
        // Placement reads the laid-out glyphs, so the update must follow the new text. Moving the
        // cursor afterwards needs no further layout.
        line->update();
        line->set_cursor(c.cursor);
        float x = 0;
        float y = 0;
        float width = 0;
        ASSERT_TRUE(line->cursor_placement(x, y, width));
        // Behind the last character the cursor stands at that glyph's right edge, 101 + 20 + 8 =
        // 129, not at 131 where a fourth glyph would begin.
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, 510.0f);
        EXPECT_EQ(width, 8.0f);
    }
    // The cursor look sits with its bounds' left and bottom at the origin.
    rect_t bounds;
    // looks[1] is the cursor's own look. Laid out at the origin, it can be moved to any character
    // by adding that character's position.
    line->looks[1].rewind();
    line->looks[1].get_bounds(bounds);
    EXPECT_EQ(bounds.left, 0.0f);
    EXPECT_EQ(bounds.bottom, 0.0f);
}

TEST_F(input_line_test, a_press_inside_the_line_puts_the_cursor_at_the_nearest_character)
{
    struct case_t {
        float x;
        float y;
        uint32_t cursor;
    };
    // The middles of the glyphs lie at 105 + 10i. A press at 119.6 is 4.6 from the second and 5.4
    // from the third, so it takes 1; at 120 both are 5 away and the earlier wins. Right of the
    // text the cursor goes to 5, on the last glyph and not behind it.
    const case_t cases[] = {
        {125, 515, 2},  // on the third glyph
        {119.6f, 515, 1},  // between the second and third: the nearer middle
        {120, 515, 1},     // halfway: the earlier
        {380, 515, 5},     // right of the text: the last glyph
        {125, 507, 3},     // below the glyphs, inside the line: nothing found
        {125, 530, 3},     // above the line: not the line's press
        {50, 515, 3},      // left of the line on its row
    };
    inputline_u* line = put_line("abcdef");
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // None of the presses that find a character leads to 3, so a 3 afterwards means that the
        // press was ignored.
        line->set_cursor(3);
        ui_event_t event = pointer(c.x, c.y, 1, true);
        line->on_input(event);
        EXPECT_EQ(line->get_cursor(), c.cursor);
    }
}

TEST_F(input_line_test, the_line_selected_becomes_its_windows_active_view_and_keeps_it_only_with_keep_input)
{
    inputline_u* keeping = put(make<inputline_u>(100, 300, 520, 505, 1));
    inputline_u* letting_go = put(make<inputline_u>(100, 300, 480, 465, 2));
    letting_go->keep_input = false;
    load();
    for (inputline_u* line : {keeping, letting_go}) {
        SCOPED_TRACE(line->id);
        select(line);
        EXPECT_EQ(window()->active_view(), line);
        line->selected = false;
        line->on_hover_changed(true);
        // When the second line lets go, the window is left without an active view; the first line,
        // active before it, does not get the place back.
        EXPECT_EQ(window()->active_view(), line == keeping ? line : nullptr);
    }
}

TEST_F(input_line_test, the_cursor_blinks_in_insert_mode_and_stays_on_in_overwrite_mode_while_enabled)
{
    inputline_u* line = put_line("ab");
    std::vector<bool> blinks;
    for (int frame = 0; frame < 4; ++frame) {
        advance(0.1);
        line->update();
        blinks.push_back(line->blink_on);
    }
    // On once 0.35 s have passed.
    EXPECT_EQ(blinks, (std::vector<bool>{false, false, false, true}));
    line->insert_mode = false;
    // Switched off by hand, so that finding it on after the update can only come from overwrite
    // mode.
    line->blink_on = false;
    line->update();
    EXPECT_TRUE(line->blink_on);
    // Being disabled outweighs overwrite mode, which is still set here.
    line->set_enabled(false);
    line->update();
    EXPECT_FALSE(line->blink_on);
}

TEST_F(input_line_test, a_hidden_line_hands_its_window_no_text_and_shown_again_hands_it_back)
{
    inputline_u* line = put_line("abc");
    // The batches of the layer are counted after a geometry pass, which gathers what the views
    // hand over. A change of visibility needs the line's update first.
    const auto texts_in_layer = [this] {
        window()->geometry_pass(nullptr);
        return window()->layer_records().at(0)->buffer->batch_count();
    };
    EXPECT_EQ(texts_in_layer(), 1u);
    line->set_visible(false);
    line->update();
    // -1 stands for no look on display.
    EXPECT_EQ(line->displayed_look, -1);
    EXPECT_EQ(texts_in_layer(), 0u);
    line->set_visible(true);
    line->update();
    EXPECT_EQ(texts_in_layer(), 1u);
}

// Keeps the vertices of every prototype a draw hands over.
struct vertex_pipeline_t : render_pipeline_t {
    std::vector<std::vector<p2ct_vertex_t>> protos;
    // Copies the vertices out at once, so the checks do not depend on how long the prototype's
    // buffer lives. A failed ASSERT leaves only this function, not the test.
    void add(r_proto_t* proto) override
    {
        ASSERT_EQ(proto->vertex_refs.size(), 1u);
        const buffer_ref_t& ref = proto->vertex_refs[0];
        const auto* first = static_cast<const p2ct_vertex_t*>(ref.buffer->data);
        protos.emplace_back(first, first + ref.range().count);
    }
};

TEST_F(input_line_test, the_cursor_is_drawn_as_wide_as_the_character_it_stands_under)
{
    render_init();
    {
        // A cursor twice as wide as a glyph, drawn under the second of three.
        inputline_u* line = put(make<inputline_u>(100, 400, 520, 505, 1));
        line->cursor.assign_cstr("<font xscale=2>_");
        load();
        line->set_text("abc");
        line->set_cursor(1);
        line->update();
        select(line);
        // No time has passed to blink the cursor on, so it is switched on by hand; it is drawn
        // only when it is on and the line is the active view.
        line->blink_on = true;
        rect_t before;
        line->looks[1].rewind();
        line->looks[1].get_bounds(before);
        // If the look were no wider than a glyph, the width checked below would prove nothing.
        ASSERT_GT(before.right - before.left, 8.0f);

        vertex_pipeline_t pipeline;
        line->geometry_pass(&pipeline);
        ASSERT_EQ(pipeline.protos.size(), 1u);
        float left = 1e9f;
        float right = -1e9f;
        float bottom = 1e9f;
        for (const p2ct_vertex_t& v : pipeline.protos[0]) {
            left = std::min(left, v.x);
            right = std::max(right, v.x);
            bottom = std::min(bottom, v.y);
        }
        // The second glyph spans 111 to 119, so the wide look has been narrowed to 8 units as well
        // as moved.
        EXPECT_EQ(left, 111.0f);
        EXPECT_EQ(right, 119.0f);
        EXPECT_EQ(bottom, 510.0f);
        rect_t after;
        line->looks[1].rewind();
        line->looks[1].get_bounds(after);
        // The look must come out of the draw unchanged, or each further draw would start from an
        // already narrowed and shifted one.
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.right, before.right);

        // Blinked off, or not the active view, it draws nothing.
        pipeline.protos.clear();
        // The two conditions are tried one at a time: first off while active, then on while no
        // longer active.
        line->blink_on = false;
        line->geometry_pass(&pipeline);
        line->blink_on = true;
        window()->set_pressed_view(line, false);
        line->geometry_pass(&pipeline);
        EXPECT_TRUE(pipeline.protos.empty());
    }
    // The window goes first and takes the line with it, then the canvas, so that no prototype is
    // alive when rendering shuts down. The canvas is started again because the fixture's own
    // TearDown still follows.
    window_.reset();
    canvas_shutdown();
    canvas_init();
    EXPECT_EQ(proto_live_count(), 0u);
    render_shutdown();
}

}  // namespace
}  // namespace zarel::test
