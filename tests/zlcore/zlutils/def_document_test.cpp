/*
 * Checks the text format of definition files: scanning into tokens, parsing into a document of
 * nested objects with keys and values, and writing a document back as text. Most tests parse a
 * short text, look up objects by dotted path and compare values or logged messages. The later ones
 * work on objects made through the interface, the normalising of names, the typed values and the
 * fatal exit of the scanner. Names and keys are compared without regard to case throughout.
 */
#include "zlcore/zlutils/def_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_folder.h"
#include "system/log.h"
#include "system/message_handler.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/zlutils/def_reader.h"

namespace zarel {
namespace {

// A document parsed from a text, with the messages logged on the way.
class def_text_test : public testing::Test {
protected:
    // A parse replaces what the document held before, so a test can run through many texts with
    // the one document. The name t.def is what shows up in the expected messages.
    bool parse(const std::string& text) { return document_.parse_buffer(text.size(), text.data(), "", "t.def"); }
    std::string value(const char* path, const char* key) const
    {
        const def_object_t* object = document_.find_object(path);
        const string_dyn_t* text = object ? object->find_value(key) : nullptr;
        return text ? text->c_str() : "<none>";
    }

    def_document_t document_;
    // Keeps the messages logged during a test; tests that check several texts clear it between
    // them.
    test::recording_handler_t log_;
};

TEST_F(def_text_test, empty_and_comment_only_files_parse_into_empty_documents)
{
    for (const char* text : {"", "\n\n", "// a comment\n# another\n  \t\r\n", "// to the end"}) {
        EXPECT_TRUE(parse(text)) << text;
        EXPECT_TRUE(document_.objects().empty()) << text;
    }
}

TEST_F(def_text_test, nested_objects_values_and_reopened_blocks)
{
    // Objects can be opened again, by the same name in another case as with a and A, or by a
    // dotted path as with impulses.mouseup. The contents are merged, which is why just two
    // top-level objects remain.
    ASSERT_TRUE(parse("def Impulses {\n"
                      "  def MouseUp { impulse:\"look_up\" Privileged:1 }\n"
                      "}\n"
                      "def a {}\n"
                      "def A { k:v }\n"
                      "def impulses.mouseup { id:\"0x10\" }\n"));
    EXPECT_EQ(value("Impulses.MouseUp", "IMPULSE"), "look_up");
    EXPECT_EQ(value("impulses.mouseup", "id"), "0x10");
    EXPECT_EQ(value("a", "k"), "v");
    EXPECT_EQ(document_.objects().size(), 2u);
    const def_object_t* mouse = document_.find_object("impulses.mouseup");
    ASSERT_NE(mouse, nullptr);
    EXPECT_TRUE(mouse->get_privileged());
    // The id is stored as the text 0x10 and turned into a number when asked for, with the prefix
    // selecting base 16.
    EXPECT_EQ(mouse->get_id(), 16);
    // "/" paths start again at the top-level document.
    EXPECT_EQ(document_.find_object("impulses")->nested()->find_object("/a"), document_.find_object("a"));
}

TEST_F(def_text_test, word_and_string_values_store_the_same_text)
{
    ASSERT_TRUE(parse("def x { privileged:1 }\ndef y { privileged:\"1\" }"));
    EXPECT_EQ(value("x", "privileged"), value("y", "privileged"));
}

// Backslashes are ordinary characters, and strings may span lines without
// counting them.
TEST_F(def_text_test, strings_have_no_escapes)
{
    // The value ends in a backslash right before the closing quote. If that were an escape, the
    // string would run on past its end.
    ASSERT_TRUE(parse("def p { path:\"c:\\dir\\\" v:\"two\nlines\" }"));
    EXPECT_EQ(value("p", "path"), "c:\\dir\\");
    EXPECT_EQ(value("p", "v"), "two\nlines");
}

TEST_F(def_text_test, inheritance_copies_values_and_nested_objects)
{
    // A parent has to exist when its heir is parsed; otherwise the whole parse fails.
    EXPECT_FALSE(parse("def b : a { k:v }"));
    EXPECT_TRUE(log_.has("[def parse] t.def:1 inheritance from non-existing object 'a'", LOG_ERROR));

    // Here b takes x and inner from a but keeps its own y. Inside c, the slash makes the parent /b
    // a lookup from the top of the document.
    ASSERT_TRUE(parse("def a { x:1 y:2 def inner { z:3 } }\n"
                      "def b : a { y:20 }\n"
                      "def c { def d : /b {} }\n"));
    EXPECT_EQ(value("b", "x"), "1");
    EXPECT_EQ(value("b", "y"), "20");
    EXPECT_EQ(value("b.inner", "z"), "3");
    EXPECT_EQ(value("c.d", "y"), "20");
    EXPECT_EQ(value("c.d.inner", "z"), "3");
    const def_object_t* d = document_.find_object("c.d");
    // The list holds the parent as written, /b, followed by the parent that b itself had.
    ASSERT_EQ(d->inheritance().size(), 2u);
    EXPECT_EQ(d->inheritance().front(), "/b");
    EXPECT_EQ(d->inheritance().back(), "a");
}

// Inheriting from an enclosing object must not copy the object into itself
// without end.
TEST_F(def_text_test, inheriting_from_an_enclosing_object_terminates)
{
    // The object b receives v from a, but not a copy of itself, so a.b.b does not exist.
    ASSERT_TRUE(parse("def a { v:1 def b : /a { w:2 } }"));
    EXPECT_EQ(value("a.b", "v"), "1");
    EXPECT_EQ(value("a.b", "w"), "2");
    EXPECT_EQ(document_.find_object("a.b.b"), nullptr);
}

// Whatever a document holds, the text written for it reads back into a
// document that writes the same text. Each case builds its document from a
// text and then changes it through the interface.
TEST_F(def_text_test, written_texts_read_back)
{
    struct write_case_t {
        const char* what;
        const char* text;
        // Null when the parsed document is written as it is. The lambdas capture nothing, so they
        // convert to a plain function pointer.
        void (*change)(def_document_t& document);
        const char* written;  // null: only the read-back is checked
    };
    // Since the parser refuses a parent it has not met yet, the writer has to put parents before
    // their heirs, even against the order of names. Where that is impossible, as in a ring or with
    // a parent inside its heir, the heir loses its head. Nothing is lost by that, because
    // inherited values were copied into the heir and are written out with it.
    const write_case_t cases[] = {
        {"a parent that sorts after its heir goes first", "def zz { k:v }\ndef aa : zz { j:w }", nullptr,
         "def zz {\r\n\tk:\"v\"\r\n}\r\ndef aa:zz {\r\n\tj:\"w\"\r\n\tk:\"v\"\r\n}\r\n"},
        {"a nested heir of a later top-level object puts that object first",
         "def z { k:v }\ndef a { def x : /z {} }", nullptr,
         "def z {\r\n\tk:\"v\"\r\n}\r\ndef a {\r\n\tdef x:/z {\r\n\t\tk:\"v\"\r\n\t}\r\n}\r\n"},
        {"a dotted parent inside a later object", "def b { def c { k:v } }\ndef a : b.c {}", nullptr,
         "def b {\r\n\tdef c {\r\n\t\tk:\"v\"\r\n\t}\r\n}\r\ndef a:b.c {\r\n\tk:\"v\"\r\n}\r\n"},
        {"parents in a ring: the first by name loses its head", "def a { k:1 }\ndef b : a {}\ndef a : b {}",
         nullptr, "def a {\r\n\tk:\"1\"\r\n}\r\ndef b:a {\r\n\tk:\"1\"\r\n}\r\n"},
        {"a parent inside the heir itself", "def a { def b { k:v } }\ndef a : a.b {}", nullptr,
         "def a {\r\n\tk:\"v\"\r\n\tdef b {\r\n\t\tk:\"v\"\r\n\t}\r\n}\r\n"},
        {"a parent that is gone", "def p { k:v }\ndef q : p {}",
         [](def_document_t& d) { d.remove_object(d.find_object("p")); }, "def q {\r\n\tk:\"v\"\r\n}\r\n"},
        {"a parent that gained keys after it was copied", "def p { k:v }\ndef q : p {}",
         [](def_document_t& d) { d.find_object("p")->set_value("extra", "x"); }, nullptr},
        {"keys that are no words are refused or left out", "def o { DEF:1 EXTDEFS:2 k:v }",
         [](def_document_t& d) {
             // A key must scan as a single word that is no keyword, so a space and the name def
             // are both refused when set.
             EXPECT_FALSE(d.find_object("o")->set_value("two words", "x"));
             EXPECT_FALSE(d.find_object("o")->set_value("def", "x"));
             // The limit on the length is inclusive: one character above it is refused, and the
             // next line stores exactly the maximum.
             EXPECT_FALSE(d.find_object("o")->set_value("k", std::string(def_value_max + 1, 'v').c_str()));
             EXPECT_TRUE(d.find_object("o")->set_value("Fine.Key", std::string(def_value_max, 'v').c_str()));
         },
         nullptr},
        {"an object named with dots goes before the object its path reaches",
         "def a.b { k:1 }\ndef a { def b { j:2 } }", nullptr,
         "def a.b {\r\n\tk:\"1\"\r\n}\r\ndef a {\r\n\tdef b {\r\n\t\tj:\"2\"\r\n\t}\r\n}\r\n"},
        {"objects whose names are no words are left out", "def keep {}",
         [](def_document_t& d) { d.insert_object(d.create_object("two words")); }, "def keep {\r\n}\r\n"},
    };
    for (const write_case_t& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(parse(c.text)) << c.text;
        if (c.change)
            c.change(document_);
        const std::string written = document_.to_text();
        if (c.written) {
            EXPECT_EQ(written, c.written);
        }
        // A fresh document, so that nothing from the first one can hide a gap in the written text.
        def_document_t again;
        ASSERT_TRUE(again.parse_buffer(written.size(), written.data(), "", "w.def")) << written;
        // Writing what was read must give the same text, so one pass through the writer already
        // reaches the stable form.
        EXPECT_EQ(again.to_text(), written);
    }
    // Checked after the loop because the log is not cleared between cases and these messages come
    // from different ones.
    EXPECT_TRUE(log_.has("[def] The key 'two words' can not be written to a definition file; it is refused.",
                         LOG_ERROR));
    EXPECT_TRUE(log_.has("[def] The key 'def' of 'o' can not be written to a definition file; it is left out.",
                         LOG_WARNING));
    EXPECT_TRUE(log_.has("[def] The object 'two words' can not be written to a definition file; it is left out.",
                         LOG_WARNING));
}

struct syntax_case_t {
    const char* text;
    const char* message;
};

TEST_F(def_text_test, syntax_errors_fail_the_parse_with_a_message)
{
    const syntax_case_t cases[] = {
        {"def a { def b {} k:v }", "[def parse] t.def:1 syntax error [ token 'k' ]\n"},
        {"k:v", "[def parse] t.def:1 syntax error [ token 'k' ]\n"},
        {"def a. {}", "[def parse] t.def:1 syntax error [ token '.' ]\n"},
        {"def .a {}", "[def parse] t.def:1 syntax error [ token '.' ]\n"},
        {"def a..b {}", "[def parse] t.def:1 syntax error [ token '.' ]\n"},
        {"def a {\n\n", "[def parse] t.def:3 syntax error [ token '' ]\n"},
        {"def x { def y {} }\n}", "[def parse] t.def:2 syntax error [ token '}' ]\n"},
        {"def a { } extdefs \"x.def\"", "[def parse] t.def:1 syntax error [ token 'extdefs' ]\n"},
    };
    for (const syntax_case_t& c : cases) {
        // Several cases expect the same message, so an old one must not count for the next.
        log_.messages.clear();
        EXPECT_FALSE(parse(c.text)) << c.text;
        EXPECT_TRUE(log_.has(c.message, LOG_ERROR)) << c.text;
    }
}

TEST_F(def_text_test, dotted_words_are_one_token)
{
    // The length is given explicitly: the text has 36 characters. A dot belongs to a word only
    // between two parts, so a.b is one token while a..b makes four; defx is a word although it
    // begins with a keyword.
    const auto tokens = def_scan_text("a.b a. .a a..b def defx extdefs /p.q", 36, "", "t");
    const def_token_t expected[] = {def_tok_word, def_tok_word, def_tok_dot, def_tok_dot,   def_tok_word,
                                    def_tok_word, def_tok_dot,  def_tok_dot, def_tok_word,  def_tok_def,
                                    def_tok_word, def_tok_extdefs, def_tok_slashword, def_tok_end};
    // Fatal, because the loop below indexes the expected tokens by the count of the scanned ones.
    ASSERT_EQ(tokens.size(), std::size(expected));
    for (size_t i = 0; i < tokens.size(); ++i)
        EXPECT_EQ(tokens[i].token, expected[i]) << i;
    EXPECT_EQ(tokens[0].text, "a.b");
    EXPECT_EQ(tokens[12].text, "/p.q");
}

TEST_F(def_text_test, scanner_reports_stray_characters_and_goes_on)
{
    // An unknown character is logged and skipped without failing the parse, so the key after @ is
    // still read, as include.
    ASSERT_TRUE(parse("def a { k:v } $\ndef b { @INCLUDE:x }"));
    EXPECT_EQ(value("b", "include"), "x");
    EXPECT_TRUE(log_.has("[def scan] t.def:1 unknown token : '$'", LOG_ERROR));
    EXPECT_TRUE(log_.has("[def scan] t.def:2 unknown token : '@'", LOG_ERROR));
    EXPECT_EQ(log_.messages.size(), 2u);
}

TEST_F(def_text_test, unterminated_and_overlong_strings)
{
    EXPECT_FALSE(parse("def a { k:\"open"));
    EXPECT_TRUE(log_.has("[def scan] t.def:1 unterminated string constant", LOG_ERROR));

    log_.messages.clear();
    // Longer than the 8192 byte buffer. One byte goes to the terminator, so 8191 characters are
    // kept; the rest up to the closing quote is dropped and the parse goes on.
    const std::string long_value(9000, 'x');
    ASSERT_TRUE(parse("def a { k:\"" + long_value + "\" }"));
    EXPECT_TRUE(log_.has("[def scan] t.def:1 string length exceeds buffer size (8192 bytes)", LOG_ERROR));
    EXPECT_EQ(value("a", "k"), std::string(8191, 'x'));
}

TEST_F(def_text_test, thirty_three_open_blocks_overflow)
{
    // Opens the given number of blocks and closes as many; a depth of 2 gives def o {def o {}}.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "def o {";
        return text + std::string(size_t(depth), '}');
    };
    // The deepest nesting that is accepted; one more level overflows the stack at its opening
    // brace.
    EXPECT_TRUE(parse(nested(32)));
    EXPECT_FALSE(parse(nested(33)));
    EXPECT_TRUE(log_.has("[def parse] t.def:1 dpair stack overflow [ token '{' ]\n", LOG_ERROR));
}

struct typed_case_t {
    const char* privileged;
    bool expected;
};

TEST(def_object, typed_getters_fall_back_to_defaults)
{
    def_document_t document;
    def_object_t* object = document.create_object("Key");
    document.insert_object(object);
    // Without the keys the getters answer false and 0.
    EXPECT_FALSE(object->get_privileged());
    EXPECT_EQ(object->get_id(), 0);
    // The words 1 and true count as true, the latter in either case; an unknown word such as yes
    // reads as false and not as an error.
    const typed_case_t cases[] = {{"yes", false}, {"1", true}, {"TRUE", true}, {"true", true}, {"0", false}};
    for (const typed_case_t& c : cases) {
        object->set_value("Privileged", c.privileged);
        EXPECT_EQ(object->get_privileged(), c.expected) << c.privileged;
    }
    object->set_value("id", "0x10");
    EXPECT_EQ(object->get_id(), 16);
    object->set_id(-7);
    // The typed setters store text under the same keys that the getters read, so the value can be
    // found under ID as well as id.
    EXPECT_STREQ(object->find_value("ID")->c_str(), "-7");
    object->set_privileged();
    EXPECT_STREQ(object->find_value("privileged")->c_str(), "true");
    EXPECT_EQ(document.object_count(), 1u);
}

TEST(def_object, names_are_normalised_with_their_index)
{
    // The index is appended with at least two digits, so 7 gives 07 and 123 stays whole. Names are
    // lowercased and cut to 63 characters.
    EXPECT_EQ(normalize_def_name("Key", 7), "key07");
    EXPECT_EQ(normalize_def_name("Key", 123), "key123");
    EXPECT_EQ(normalize_def_name(std::string(80, 'A').c_str()), std::string(63, 'a'));
    def_document_t document;
    def_object_t* object = document.create_object("Key07");
    document.insert_object(object);
    // The name and the index are joined before the lookup, which makes this the same search as for
    // key07.
    EXPECT_EQ(document.find_object("key", 7), object);
    EXPECT_EQ(document.find_object("KEY07"), object);
    EXPECT_EQ(document.find_object(nullptr), nullptr);
    document.clear();
    EXPECT_EQ(document.object_count(), 0u);
}

TEST(def_value_types, texts_of_the_table)
{
    char text[64];
    const def_value_type_t* point = find_def_value_type("point");
    ASSERT_NE(point, nullptr);
    float v[3];
    // The angle brackets are a required part of the text of a point; the same kind of numbers
    // without them are refused below.
    EXPECT_TRUE(point->from_text("< 1 2.5 -3 >", v));
    EXPECT_TRUE(point->to_text(v, text, sizeof text));
    EXPECT_STREQ(text, "< 1 2.5 -3 >");
    EXPECT_FALSE(point->from_text("1 2 3", v));
    const def_value_type_t* rect = find_def_value_type("rect");
    float r[4];
    EXPECT_TRUE(rect->from_text("1 2 3 4", r));
    // The text order differs from the order in memory: the third number, right, is stored in the
    // second element.
    EXPECT_EQ(r[1], 3.0f);  // left, top, right, bottom in the text
    EXPECT_FALSE(rect->from_text("1 2 3", r));
    uint32_t u = 0;
    // A leading zero selects base 8, so 010 is 8 and not 10.
    EXPECT_TRUE(find_def_value_type("unsigned")->from_text("010", &u));
    EXPECT_EQ(u, 8u);
    EXPECT_EQ(find_def_value_type("string"), nullptr);
}

TEST(def_scanner_death, internal_fault_exits_with_code_2)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Requires a regular exit with status 2 and the message on the error output; a crash or
    // another status would fail the test.
    EXPECT_EXIT(def_scanner_fault("scanner jammed"), testing::ExitedWithCode(2), "scanner jammed");
}

}  // namespace
}  // namespace zarel
