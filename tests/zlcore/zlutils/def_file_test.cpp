// Definition files on disk: includes, the plain-file load of the bindings,
// and saves that replace the old file only when the new one was written.
#include "zlcore/zlutils/def_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_folder.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

// A file whose writes never succeed.
class unwritable_file_t final : public file_t {
public:
    fs_request_t write_async(const void*, uint64_t, uint64_t, uint8_t) override { return nullptr; }
};

// The temporary folder as the root; saves can be made to fail at the write
// or at the final move.
class save_device_t final : public fs_device_t {
public:
    save_device_t(io_system_t* io, const std::string& base) : native_(io, base) {}
    bool fail_writes = false;
    bool fail_renames = false;

    std::unique_ptr<file_t> open_read(const char* path) override { return native_.open_read(path); }
    std::unique_ptr<file_t> create(const char* path) override
    {
        if (read_only)
            return nullptr;
        if (fail_writes)
            return std::make_unique<unwritable_file_t>();
        return native_.create(path);
    }
    bool remove(const char* path) override { return native_.remove(path); }
    bool stat(const char* path, fs_stat_t* out) override { return native_.stat(path, out); }
    bool rename(const char* from, const char* to) override { return !fail_renames && native_.rename(from, to); }

private:
    native_device_t native_;
};

class def_file_test : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<save_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
    }
    void TearDown() override
    {
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder_ / name); }

    test::temp_folder_t folder_;
    std::unique_ptr<save_device_t> root_;
    test::recording_handler_t log_;
    def_document_t document_;
};

// Includes are read from the parse's directory and go on in the including
// file at its own line; the text written back is sorted and byte for byte
// what the format prescribes.
TEST_F(def_file_test, includes_and_sorted_write_back)
{
    folder_.put("defs/keys.def", "def Grave { command:\"toggle console\" privileged:1 }\n");
    folder_.put("defs/deep/more.def", "def c { z:\"last\" }\n@include \"/defs/keys.def\"\n");
    const std::string text = "def B { y:\"2\" X:\"1\" }\n"
                             "@include \"deep/more.def\"\n"
                             "def a : b { def inner { p:\"q\\\\r\" } }\n"
                             "def oops {\n";
    EXPECT_FALSE(document_.parse_buffer(text.size(), text.data(), "/defs", "main.def"));
    // Line 4 of main.def is where the file ends inside a block.
    EXPECT_TRUE(log_.has("[def parse] main.def:5 syntax error [ token '' ]\n", LOG_ERROR));

    const std::string good = text.substr(0, text.size() - 11);
    ASSERT_TRUE(document_.parse_buffer(good.size(), good.data(), "/defs", "main.def"));
    // The parent goes before its heir; the rest keeps the order of names.
    const std::string written = document_.to_text();
    EXPECT_EQ(written,
              "def b {\r\n"
              "\tx:\"1\"\r\n"
              "\ty:\"2\"\r\n"
              "}\r\n"
              "def a:b {\r\n"
              "\tx:\"1\"\r\n"
              "\ty:\"2\"\r\n"
              "\tdef inner {\r\n"
              "\t\tp:\"q\\\\r\"\r\n"
              "\t}\r\n"
              "}\r\n"
              "def c {\r\n"
              "\tz:\"last\"\r\n"
              "}\r\n"
              "def grave {\r\n"
              "\tcommand:\"toggle console\"\r\n"
              "\tprivileged:\"1\"\r\n"
              "}\r\n");
    def_document_t again;
    ASSERT_TRUE(again.parse_buffer(written.size(), written.data(), "", "written.def"));
    EXPECT_EQ(again.to_text(), written);
}

// An include that is not read leaves the document short of what the file
// says: the parse fails, wherever in the file the include stands.
TEST_F(def_file_test, an_include_that_is_not_read_fails_the_parse)
{
    folder_.put("self.def", "@include \"/self.def\"\n");
    folder_.put("d/ok.def", "def inner {}\n");
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"a missing file", "def a {}\n@include \"nope.def\"\ndef b {}", "[def scan] m.def:2 failed to open : /d/nope.def"},
        {"a missing file at the end", "def a {}\n@include \"nope.def\"\n", "[def scan] m.def:2 failed to open : /d/nope.def"},
        {"a name too long", "@include \"" + std::string(70, 'n') + "\"\ndef b {}",
         "[def scan] m.def:1 string length exceeds buffer size (64 bytes)"},
        {"a name without its end", "def a {}\n@include \"ok.def", "[def scan] m.def:2 unterminated string constant"},
        // A file that includes itself opens 32 levels and then stops.
        {"includes nested too deeply", "def a {}\n@include \"/self.def\"", "[def scan] /self.def:1 include nested too deeply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_.messages.clear();
        EXPECT_FALSE(document_.parse_buffer(c.text.size(), c.text.data(), "/d", "m.def"));
        EXPECT_TRUE(log_.has(c.message, LOG_ERROR));
    }
    const std::string read = "def a {}\n@include \"ok.def\"\n";
    ASSERT_TRUE(document_.parse_buffer(read.size(), read.data(), "/d", "m.def"));
    EXPECT_NE(document_.find_object("inner"), nullptr);
}

// What one parse may cost is bounded: paths that would be cut are refused,
// includes that double with every level and heirs of heirs that double the
// objects run out of budget, and no object nests deeper than a written text
// could open again.
TEST_F(def_file_test, parse_work_is_bounded)
{
    for (int i = 0; i < 17; ++i) {
        const std::string next = "@include \"/fan/f" + std::to_string(i + 1) + ".def\"\n";
        folder_.put("fan/f" + std::to_string(i) + ".def", next + next);
    }
    folder_.put("fan/f17.def", "def leaf {}\n");
    std::string doubling = "def l0 { k:v }\n";
    for (int i = 1; i <= 40; ++i) {
        const std::string before = "/l" + std::to_string(i - 1);
        doubling += "def l" + std::to_string(i) + " { def a : " + before + " {} def b : " + before + " {} }\n";
    }
    // Blocks of one name, each inside the one before, around the inner text.
    auto nest = [](const std::string& name, int levels, const std::string& inner) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "def " + name + " { ";
        return text + inner + std::string(size_t(levels), '}') + "\n";
    };
    // A chain of 20 objects t, and one of 20 objects a whose innermost heir
    // of t would reach 40 levels.
    const std::string deep_heir = nest("t", 20, "") + nest("a", 20, "def x : /t {} ");
    // A dotted head reopens an object 20 levels down, and 15 blocks nest in it.
    std::string deep_path = nest("a", 20, "") + "def a";
    for (int i = 1; i < 20; ++i)
        deep_path += ".a";
    deep_path += " { " + nest("b", 15, "") + " }\n";
    struct bound_case_t {
        const char* what;
        std::string text;
        bool parsed;
        const char* message;
        const char* object;  // found after the parse
    };
    const bound_case_t cases[] = {
        {"an include path that would be cut", "@include \"" + std::string(61, 'n') + "\"\ndef b {}", false,
         "[def scan] m.def:1 include path longer than 63 characters : /d/nnnnnnnn", nullptr},
        {"includes that double", "def first {}\n@include \"/fan/f0.def\"\n", false,
         "includes exceed 4096 files or 268435456 bytes : /fan/f", nullptr},
        {"heirs that double", doubling, false, "copies more than the text allows or nests deeper than 32 levels",
         nullptr},
        {"heirs that nest too deep", deep_heir, false, "[def parse] m.def:2 inheritance from '/t' copies more than",
         nullptr},
        {"objects that nest too deep", deep_path, false, "[def parse] m.def:2 the object 'b' nests deeper than 32 levels",
         nullptr},
    };
    for (const bound_case_t& c : cases) {
        SCOPED_TRACE(c.what);
        log_.messages.clear();
        EXPECT_EQ(document_.parse_buffer(c.text.size(), c.text.data(), "/d", "m.def"), c.parsed);
        bool found = false;
        std::string all;
        for (const auto& message : log_.messages) {
            found = found || message.first.find(c.message) != std::string::npos;
            all += message.first + "\n";
        }
        EXPECT_TRUE(found) << all;
        if (c.object) {
            EXPECT_NE(document_.find_object(c.object), nullptr);
        }
    }
}

// The bindings file survives any number of saves and loads unchanged:
// backslashes are not doubled on the way out.
TEST_F(def_file_test, save_and_load_round_trip_keeps_backslashes)
{
    def_object_t* bind = document_.create_object("Slash");
    document_.insert_object(bind);
    bind->set_value("command", "say c:\\temp\\");
    bind->set_id(3);
    ASSERT_TRUE(document_.save("/controls.def"));
    const std::string first = test::read_text_file(folder_ / "controls.def");
    EXPECT_EQ(first, "def slash {\r\n\tcommand:\"say c:\\temp\\\"\r\n\tid:\"3\"\r\n}\r\n");
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(document_.load_file("/controls.def"));
        ASSERT_TRUE(document_.save("/controls.def"));
    }
    EXPECT_EQ(test::read_text_file(folder_ / "controls.def"), first);
    EXPECT_STREQ(document_.find_object("slash")->find_value("command")->c_str(), "say c:\\temp\\");
    EXPECT_FALSE(exists("controls.def.tmp"));
}

// Saved bindings whose objects inherit from objects that sort after them
// load again whole.
TEST_F(def_file_test, saved_heirs_load_again)
{
    const std::string text = "def zz { command:\"jump\" }\ndef aa : zz { privileged:1 }\n";
    ASSERT_TRUE(document_.parse_buffer(text.size(), text.data(), "", "controls.def"));
    ASSERT_TRUE(document_.save("/controls.def"));
    const std::string saved = test::read_text_file(folder_ / "controls.def");
    ASSERT_TRUE(document_.load_file("/controls.def")) << saved;
    const def_object_t* heir = document_.find_object("aa");
    ASSERT_NE(heir, nullptr);
    EXPECT_STREQ(heir->find_value("command")->c_str(), "jump");
    EXPECT_TRUE(heir->get_privileged());
    EXPECT_EQ(document_.to_text(), saved);
}

// A double quote cannot stand in a quoted value: such a value is refused,
// and what is saved reads back as it was.
TEST_F(def_file_test, a_value_with_a_double_quote_is_refused_and_the_save_reads_back)
{
    def_object_t* object = document_.create_object("q");
    document_.insert_object(object);
    ASSERT_TRUE(object->set_value("say", "plain"));
    EXPECT_FALSE(object->set_value("say", "he said \"hi\""));
    EXPECT_FALSE(object->set_value("other", "\""));
    EXPECT_TRUE(log_.has("[def] The value of 'say' holds a double quote, which a definition file can not hold; it is "
                         "refused.",
                         LOG_ERROR));
    EXPECT_STREQ(object->find_value("say")->c_str(), "plain");
    EXPECT_EQ(object->find_value("other"), nullptr);
    const std::string before = document_.to_text();
    ASSERT_TRUE(document_.save("/q.def"));
    ASSERT_TRUE(document_.load_file("/q.def"));
    EXPECT_EQ(document_.to_text(), before);
}

TEST_F(def_file_test, saving_an_empty_document_removes_the_file)
{
    folder_.put("controls.def", "def old {}\r\n");
    EXPECT_TRUE(document_.save("/controls.def"));
    EXPECT_FALSE(exists("controls.def"));
    EXPECT_TRUE(document_.save("/controls.def"));
}

TEST_F(def_file_test, a_failed_save_keeps_the_old_file_and_reports)
{
    const std::string old_text = "def old {\r\n}\r\n";
    folder_.put("controls.def", old_text);
    document_.insert_object(document_.create_object("new"));

    root_->fail_writes = true;
    EXPECT_FALSE(document_.save("/controls.def"));
    EXPECT_TRUE(log_.has("Failed to write the definition file '/controls.def'.", LOG_ERROR));
    EXPECT_EQ(test::read_text_file(folder_ / "controls.def"), old_text);

    root_->fail_writes = false;
    root_->fail_renames = true;
    EXPECT_FALSE(document_.save("/controls.def"));
    EXPECT_TRUE(log_.has("Can not replace the definition file '/controls.def'.", LOG_ERROR));
    EXPECT_EQ(test::read_text_file(folder_ / "controls.def"), old_text);
    EXPECT_FALSE(exists("controls.def.tmp"));

    root_->read_only = 1;
    root_->fail_renames = false;
    EXPECT_FALSE(document_.save("/sub/none.def"));
}

struct load_case_t {
    const char* name;
    const char* bytes;  // null: no file
    const char* message;
};

TEST_F(def_file_test, failed_loads_report_and_leave_the_document_empty)
{
    const load_case_t cases[] = {
        {"missing.def", nullptr, "Can not open file '/missing.def'."},
        {"empty.def", "", "The file '/empty.def' is malformed - it has zero size."},
        {"bad.def", "def a { k:v }\ndef b { def c {} k:v }", "Malformed definition file '/bad.def'."},
    };
    for (const load_case_t& c : cases) {
        if (c.bytes)
            folder_.put(c.name, c.bytes);
        document_.insert_object(document_.create_object("stale"));
        EXPECT_FALSE(document_.load_file(("/" + std::string(c.name)).c_str())) << c.name;
        EXPECT_TRUE(log_.has(c.message, LOG_ERROR)) << c.name;
        EXPECT_TRUE(document_.objects().empty()) << c.name;
        EXPECT_EQ(document_.object_count(), 0u) << c.name;
    }
    EXPECT_TRUE(log_.has("[def parse] (mem buffer):2 syntax error [ token 'k' ]\n", LOG_ERROR));
}

}  // namespace
}  // namespace zarel
