// The log view: the newest messages from the bottom up with the "more"
// marker when scrolled back, the level prefixes, messages shown as written
// (no mark-up, no keys), the refresh period and the missing font reported
// once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/zml_layout.h"
#include "system/message_history.h"
#include "ui/localizer.h"
#include "ui/log_view.h"
#include "ui/ui_resource_test.h"
#include "ufs/fs.h"

namespace zarel::test {
namespace {

using namespace ui;

const char* translate_every_key(const char* key)
{
    (void)key;
    return "TRANSLATED";
}

// A history of the test's own messages: the log's lines stay out of it.
struct quiet_history_t : message_history_t {
    void receive(const std::string&, int) override {}
};

class ui_log_view : public ui_resource_test {
protected:
    // A log view over the fixture's own history, 400 x `height` units at
    // the window's bottom left, on layer 1.
    logview_u* put_log(float height = 200.0f)
    {
        logview_u* log = put(make<logview_u>(0, 400, height, 0, 4, 1));
        log->history = &history_;
        return log;
    }
    // The first visible glyph colour of the line whose bottom is at y.
    static uint32_t colour_at(zml_buffer_t& items, float bottom)
    {
        items.rewind();
        uint32_t colour = 0;
        while (const zml_item_t* item = items.next_item())
            if (item->material_index() >= 0 && !(item->flags() & zml_item_hidden) && item->rect().bottom == bottom) {
                colour = item->colour();
                break;
            }
        items.rewind();
        return colour;
    }
    size_t font_failures() const
    {
        size_t count = 0;
        for (const auto& m : log_.messages)
            count += m.first == "Failed to load the font '/system/font/default.font'";
        return count;
    }

    quiet_history_t history_;
    recording_handler_t log_;
};

// Lines are 10 units high and 2 apart (the font's span and spacing), so
// each stands 12 above the one below it.
TEST_F(ui_log_view, scrolled_back_past_the_oldest_the_marker_is_at_the_bottom_and_the_oldest_above_it)
{
    for (const char* text : {"oldest", "middle", "newest"})
        history_.add(text, 0);
    logview_u* log = put_log();
    log->offset = 5;
    load();
    window()->update();
    EXPECT_TRUE(log->built);
    EXPECT_EQ(log->offset, 2);
    EXPECT_EQ(visible_lines(log->lines), "12:oldest|0:**** more ****");
    EXPECT_EQ(colour_at(log->lines, 0), 0xFF0000FFu);  // the marker is red

    // Not scrolled: the newest at the bottom and no marker.
    log->offset = 0;
    advance(logview_refresh_seconds);
    window()->update();
    EXPECT_EQ(visible_lines(log->lines), "24:oldest|12:middle|0:newest");
    log->offset = -3;
    advance(logview_refresh_seconds);
    window()->update();
    EXPECT_EQ(log->offset, 0);
}

TEST_F(ui_log_view, an_empty_history_lays_nothing_out)
{
    logview_u* log = put_log();
    log->offset = 4;
    load();
    window()->update();
    EXPECT_TRUE(log->built);
    EXPECT_EQ(log->offset, 0);
    EXPECT_EQ(log->lines.item_count, 0u);
}

TEST_F(ui_log_view, lines_reaching_above_the_view_are_not_drawn_and_the_build_stops_there)
{
    for (const char* text : {"third", "second", "first"})
        history_.add(text, 0);
    // 15 high: the second line (12 to 22) reaches above the top and is the last.
    logview_u* log = put_log(15.0f);
    load();
    window()->update();
    EXPECT_EQ(visible_lines(log->lines), "0:first");
    log->lines.rewind();
    size_t hidden = 0;
    while (const zml_item_t* item = log->lines.next_item())
        hidden += (item->flags() & zml_item_hidden) != 0;
    EXPECT_EQ(hidden, 6u);  // "second"
}

TEST_F(ui_log_view, a_warning_is_yellow_and_an_error_red)
{
    const struct {
        int level;
        uint32_t colour;
    } cases[] = {{0, 0xFFFFFFFFu}, {1, 0xFF00FFFFu}, {2, 0xFFFFFFFFu}, {3, 0xFF0000FFu}};
    for (const auto& c : cases)
        history_.add("line", c.level);
    logview_u* log = put_log();
    load();
    window()->update();
    // The newest (level 3) is at the bottom.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].level);
        EXPECT_EQ(colour_at(log->lines, float(12 * (std::size(cases) - 1 - i))), cases[i].colour);
    }
}

// A logged file or stream name may hold anything: tags, escapes, keys,
// even the tag that ends a verbatim run. Each is shown character for
// character, with translation on, and nothing is loaded or reported for it.
TEST_F(ui_log_view, messages_are_shown_as_written)
{
    create_localizer();
    const translation_callback_t previous = set_translation_callback(translate_every_key);
    zml_set_localize(localize);
    text_translation_flag = 1;
    const std::vector<std::string> messages = {
        "<img src=/font/t.mat width=8 height=8>",
        "@@game_name@@",
        "@@open",
        "</verbatim><img src=/font/t.mat>",
        "a\\rb <br> c",
        "<<>>",
    };
    for (const std::string& text : messages)
        history_.add(text, 0);
    logview_u* log = put_log(400.0f);
    load();
    window()->update();
    std::string expected;
    for (size_t i = 0; i < messages.size(); ++i) {
        const float bottom = float(12 * (messages.size() - 1 - i));
        expected += (i ? "|" : "") + std::to_string(int(bottom)) + ":" + messages[i];
    }
    EXPECT_EQ(visible_lines(log->lines), expected);
    // No image item: no tag was read.
    log->lines.rewind();
    while (const zml_item_t* item = log->lines.next_item())
        EXPECT_GE(item->material_index(), 0);
    EXPECT_FALSE(log_.has_prefix("[localize]"));
    EXPECT_EQ(text_translation_flag, 1);

    zml_set_localize(nullptr);
    set_translation_callback(previous);
    destroy_localizer();
}

TEST_F(ui_log_view, a_visible_view_is_laid_out_again_every_twentieth_of_a_second_and_a_hidden_one_never)
{
    history_.add("one", 0);
    logview_u* log = put_log();
    load();
    window()->update();
    window()->geometry_pass(nullptr);
    history_.add("two", 0);
    advance(0.03);
    window()->update();
    EXPECT_EQ(visible_lines(log->lines), "0:one");
    advance(0.03);
    window()->update();
    EXPECT_EQ(visible_lines(log->lines), "12:one|0:two");
    EXPECT_TRUE(window()->layer_records().at(1)->dirty);

    window()->geometry_pass(nullptr);
    log->set_visible(false);
    window()->update();
    EXPECT_FALSE(log->built);
    EXPECT_TRUE(window()->layer_records().at(1)->dirty);
    // Shown again, it is built at once whatever its timer says.
    history_.add("three", 0);
    log->set_visible(true);
    window()->update();
    EXPECT_TRUE(log->built);
    EXPECT_EQ(visible_lines(log->lines), "24:one|12:two|0:three");
}

TEST_F(ui_log_view, a_missing_font_is_reported_once_until_it_loads)
{
    history_.add("line", 0);
    const std::string font = read_text_file(folder_.path() + "/system/font/default.font");
    std::filesystem::remove(folder_.path() + "/system/font/default.font");
    logview_u* log = put_log();
    load();
    log_.messages.clear();
    for (int frame = 0; frame < 40; ++frame) {
        advance(0.02);
        window()->update();
    }
    EXPECT_FALSE(log->built);
    // Nothing else reports it either: the missing file is not asked for.
    EXPECT_EQ(log_.messages.size(), 1u);
    EXPECT_EQ(font_failures(), 1u);

    // It loads: the view is built, and a later loss is reported afresh.
    write("/system/font/default.font", font);
    advance(0.02);
    window()->update();
    EXPECT_TRUE(log->built);
    EXPECT_EQ(visible_lines(log->lines), "0:line");
    std::filesystem::remove(folder_.path() + "/system/font/default.font");
    server_->manager().flush(nullptr);
    for (int frame = 0; frame < 40; ++frame) {
        advance(0.02);
        window()->update();
    }
    EXPECT_EQ(font_failures(), 2u);
}

}  // namespace
}  // namespace zarel::test
