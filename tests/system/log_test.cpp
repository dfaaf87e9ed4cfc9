/*
 * Drives the logging calls end to end and checks what arrives at the console streams, the log
 * file, the message history and handlers registered by the tests. A message is formatted once by a
 * log call and then handed to the registered handlers, whose list is shared by the whole process.
 * The fixture therefore clears the engine's own handlers around each test, and the exact counts
 * rely on that. Fatal reports end the process, so they are checked in death tests, which run in a
 * child process.
 */
#include "system/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "system/console_log_handler.h"
#include "system/log_file_handler.h"
#include "system/message_history.h"

namespace zarel {
namespace {

using test::read_text_file;
using test::recording_handler_t;
using test::temp_folder_t;

// Each test starts and ends with no handler of the engine's own.
class log_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Handlers are global, so one left over from elsewhere would add to the counts and output
        // checked below. Both calls must also work when there is nothing to destroy.
        destroy_console_log_handler();
        destroy_log_file_handler();
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the log file handler is gone before
        // the folder that holds its file. A test may already have destroyed that handler itself.
        destroy_console_log_handler();
        destroy_log_file_handler();
    }
    temp_folder_t folder;
};

// Every line the file handler writes after the header: "HH:MM:SS : text".
std::vector<std::string> logged_texts(const std::string& contents)
{
    // Walks from one line end to the next and keeps only text that has a line end on both sides.
    // The header before the first one is skipped, and an unfinished last line, such as the
    // truncation notice, is dropped.
    std::vector<std::string> texts;
    size_t at = contents.find("\r\n");  // past the header
    while (at != std::string::npos) {
        at += 2;
        size_t end = contents.find("\r\n", at);
        if (end == std::string::npos)
            break;
        std::string line = contents.substr(at, end - at);
        // The time takes 8 characters and the separator 3, so "12:34:56 : info 0" gives "info 0".
        // A line without that shape is kept whole, which makes a malformed line show up in the
        // comparison.
        texts.push_back(line.size() > 11 && line.compare(8, 3, " : ") == 0 ? line.substr(11) : line);
        at = end;
    }
    return texts;
}

TEST_F(log_test, each_level_reaches_its_console_stream_the_history_and_the_file)
{
    const std::string path = folder / "game.log";
    create_console_log_handler();
    create_log_file_handler(path.c_str());

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    log_info("info %d", 0);
    log_warning("warning %d", 1);
    log_trace("trace %d", 2);
    log_error("error %d", 3);
    log_message(LOG_INFO, "%s", "plain");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();

    // Info, trace and plain messages go to standard output without a prefix; warnings and errors
    // go to standard error with one.
    EXPECT_EQ(out, "info 0\r\ntrace 2\r\nplain\r\n");
    EXPECT_EQ(err, "*** WARNING *** : warning 1\r\n*** ERROR *** : error 3\r\n");

    message_history_t* history = current_message_history();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->count(), 5u);
    // Index 0 is the newest message, so both tables list the calls in reverse.
    const char* expected[] = {"plain", "error 3", "trace 2", "warning 1", "info 0"};
    const int levels[] = {LOG_INFO, LOG_ERROR, LOG_TRACE, LOG_WARNING, LOG_INFO};
    for (uint32_t i = 0; i < 5; ++i) {
        message_t m = history->get_recent(i);
        EXPECT_EQ(m.text, expected[i]);
        EXPECT_EQ(m.level, levels[i]);
        EXPECT_EQ(m.length, m.text.size());
    }

    // The trace is kept in the history but never reaches the file, nor its count.
    const uint32_t charged = 70 + (10 + 6) + (10 + 9) + (10 + 7) + (10 + 5);
    // Each message is charged 10 plus its text length on top of a starting 70: 70 + 16 + 19 + 17 +
    // 15 = 137. This has to be asked before the handler is destroyed.
    EXPECT_EQ(current_log_file_handler()->written(), charged);
    destroy_log_file_handler();
    std::string contents = read_text_file(path);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(contents.rfind("******** : log created on : ", 0), 0u);
    EXPECT_EQ(logged_texts(contents), (std::vector<std::string>{"info 0", "warning 1", "error 3", "plain"}));
}

TEST_F(log_test, messages_before_the_console_handler_reach_no_console)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    log_info("quiet");
    log_error("quiet too");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(log_test, a_second_console_handler_replaces_the_first)
{
    create_console_log_handler();
    unsigned count = message_handler_count();
    create_console_log_handler();
    // The count alone would not show which handler remained, so the single "once" below also rules
    // out doubled output.
    EXPECT_EQ(message_handler_count(), count);
    testing::internal::CaptureStdout();
    log_info("once");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "once\r\n");
}

TEST_F(log_test, the_file_stops_after_the_message_that_crosses_the_limit)
{
    const std::string path = folder / "game.log";
    create_log_file_handler(path.c_str());
    // If traces were charged, the total below would be off and the cut would come at an earlier
    // message.
    log_trace("not charged");
    for (int i = 0; i < 30000; ++i)
        log_info("%05d", i);

    // 70 + 15 * k first exceeds 300000 at k = 19996, the message "19995".
    EXPECT_EQ(current_log_file_handler()->written(), 70u + 15u * 19996u);
    // At k = 19995 the total is 299995, still within the limit; the next message brings it to
    // 300010, is written in full, and is the last.
    destroy_log_file_handler();
    std::string contents = read_text_file(path);
    const std::string notice = "****** The log file exceeded its limit size, truncated.";
    ASSERT_GT(contents.size(), notice.size());
    // The 7 extra characters are "19995" and its line end. The notice itself has no line end, so
    // logged_texts leaves it out of the count below.
    EXPECT_EQ(contents.substr(contents.size() - notice.size() - 7), "19995\r\n" + notice);
    std::vector<std::string> texts = logged_texts(contents);
    ASSERT_EQ(texts.size(), 19996u);
    EXPECT_EQ(texts.front(), "00000");
    EXPECT_EQ(texts.back(), "19995");
    EXPECT_EQ(contents.find("19996"), std::string::npos);
}

TEST_F(log_test, an_empty_path_makes_no_file_and_logs_nothing)
{
    recording_handler_t recorder;
    create_log_file_handler("");
    log_info("kept in the history");
    // The handler exists without a file, and the history still receives. One recorded message
    // means that creating the handler reported nothing.
    EXPECT_FALSE(current_log_file_handler()->has_file());
    EXPECT_EQ(current_message_history()->count(), 1u);
    EXPECT_EQ(recorder.messages.size(), 1u);
    EXPECT_FALSE(recorder.has_prefix("[fs]"));
}

TEST_F(log_test, a_file_that_cannot_be_made_is_reported_and_the_others_still_receive)
{
    // Has to be registered before the file handler is created, or it would miss the error raised
    // during creation.
    recording_handler_t recorder;
    const std::string path = folder / "missing/game.log";
    create_log_file_handler(path.c_str());
    EXPECT_TRUE(recorder.has("[fs] Unable to create file. (" + path + ")", LOG_ERROR));
    EXPECT_FALSE(current_log_file_handler()->has_file());
    log_info("still here");
    EXPECT_TRUE(recorder.has("still here", LOG_INFO));
    EXPECT_EQ(current_message_history()->get_recent(0).text, "still here");
}

TEST_F(log_test, the_257th_message_pushes_out_the_first)
{
    message_history_t history;
    for (int i = 1; i <= 257; ++i)
        history.add("m" + std::to_string(i), LOG_INFO);
    // The ring holds 256 messages, so index 255 is the oldest: 257 - 255 = 2 here, and 1000 - 255
    // = 745 after several laps.
    EXPECT_EQ(history.count(), 256u);
    EXPECT_EQ(history.get_recent(0).text, "m257");
    EXPECT_EQ(history.get_recent(255).text, "m2");
    // Far past the first lap the ring still answers in order.
    for (int i = 258; i <= 1000; ++i)
        history.add("m" + std::to_string(i), LOG_INFO);
    EXPECT_EQ(history.get_recent(0).text, "m1000");
    EXPECT_EQ(history.get_recent(255).text, "m745");
}

TEST_F(log_test, asking_beyond_the_stored_messages_is_fatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    message_history_t history;
    history.add("one", LOG_INFO);
    // With one message stored, index 0 is the only valid one; index 1 must stop the program rather
    // than return an empty message.
    EXPECT_DEATH(history.get_recent(1), "Iterator outside array boundaries\\.");
}

TEST_F(log_test, handlers_receive_in_registration_order_and_a_ninth_is_not_registered)
{
    struct ordered_t : message_handler_t {
        std::vector<int>* order;
        int id;
        ordered_t(std::vector<int>* o, int i) : order(o), id(i) {}
        void receive(const std::string&, int) override { order->push_back(id); }
    };
    std::vector<int> order;
    std::vector<std::unique_ptr<ordered_t>> handlers;
    unsigned before = message_handler_count();
    for (int i = 0; i < 9; ++i)
        handlers.push_back(std::make_unique<ordered_t>(&order, i));
    EXPECT_EQ(before, 0u);
    // The list has room for eight. The ninth object is still built, but it stays outside the list
    // and has to say so through registered().
    EXPECT_EQ(message_handler_count(), 8u);
    EXPECT_FALSE(handlers[8]->registered());
    log_info("x");
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // Leaving the list keeps the order of the rest; the unregistered one goes quietly.
    handlers[8].reset();
    // Removing number 3 from the middle must close the gap without reordering, so 4 to 7 still
    // follow 2.
    handlers[3].reset();
    order.clear();
    log_info("y");
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 4, 5, 6, 7}));
    handlers.clear();
    EXPECT_EQ(message_handler_count(), 0u);
}

TEST_F(log_test, a_handler_may_log_while_it_receives)
{
    struct echo_t : message_handler_t {
        // Logs again while the first message is still being delivered, so dispatch has to allow
        // re-entry on the same thread. Only "ping" is answered, which ends the recursion at
        // "pong".
        void receive(const std::string& text, int level) override
        {
            if (text == "ping")
                log_info("pong");
        }
    };
    echo_t echo;
    recording_handler_t recorder;
    log_info("ping");
    EXPECT_TRUE(recorder.has("ping", LOG_INFO));
    EXPECT_TRUE(recorder.has("pong", LOG_INFO));
}

// A suite of its own: suites whose names end in "_threads" also run under
// ThreadSanitizer.
class log_threads : public log_test {};

TEST_F(log_threads, two_threads_logging_at_once_lose_nothing)
{
    const std::string path = folder / "game.log";
    create_log_file_handler(path.c_str());
    recording_handler_t recorder;
    constexpr int per_thread = 2000;
    // Every text is one letter and four digits, 5 characters in all, so each message is charged 15
    // whichever thread logs it.
    auto writer = [](char tag) {
        for (int i = 0; i < per_thread; ++i)
            log_info("%c%04d", tag, i);
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    EXPECT_EQ(recorder.messages.size(), size_t(2 * per_thread));
    EXPECT_EQ(current_message_history()->count(), 256u);
    // 70 + 15 * 4000 = 60070, well below the size limit, so no message is lost to truncation.
    EXPECT_EQ(current_log_file_handler()->written(), 70u + 15u * 2 * per_thread);
    destroy_log_file_handler();
    std::vector<std::string> texts = logged_texts(read_text_file(path));
    ASSERT_EQ(texts.size(), size_t(2 * per_thread));
    // Two writes mixed into one line would give a text of another length.
    for (const std::string& t : texts)
        EXPECT_EQ(t.size(), 5u) << t;
}

TEST_F(log_test, the_fatal_report_reaches_standard_error_without_a_console_handler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_DEATH matches the child's standard error, so the report must get there although no
    // console handler was created.
    EXPECT_DEATH(ZL_FATAL("broken contract"), "\\*\\*\\* ERROR \\*\\*\\* : .*log_test\\.cpp\\([0-9]+\\): .*: broken contract");
}

TEST_F(log_test, the_fatal_report_is_written_once_with_a_console_handler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    create_console_log_handler();
    // The anchors cover the whole output and the middle part cannot cross a line end, so a second
    // copy of the report would fail the match.
    EXPECT_DEATH(ZL_FATAL_AT("here.cpp", "once"), "^\\*\\*\\* ERROR \\*\\*\\* : here\\.cpp\\([0-9]+\\): [^\n]*: once\r\n$");
}

TEST(log_source_name, trims_the_path_below_src)
{
    // The last "src" folder in the path counts, not the first; a path without one comes back
    // unchanged.
    EXPECT_STREQ(source_name("/a/src/b/src/system/log.cpp"), "system/log.cpp");
    EXPECT_STREQ(source_name("plain.cpp"), "plain.cpp");
}

}  // namespace
}  // namespace zarel
