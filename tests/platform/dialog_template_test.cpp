/*
 * Exercises the text form of dialog templates in both directions, from text to dialog_template_t
 * and back. The sample texts come from the test support; the other tests spell theirs out, so each
 * expected line number can be counted in the text beside it. Reader and writer word a broken rule
 * alike, and the reader puts the line in front when one line is to blame. Refusals are checked by
 * their full message, so rewording one in the platform code means changing it here as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dialog_template.h"
#include "support/dialog_templates.h"

namespace zarel {
namespace {

const char* const good_head = "dialog 120\ncaption \"Find\"\nsize 200 100\n";

// The tool's templates read, hold every control kind and flag between them,
// and write back to the very bytes the tool wrote; a second run of the tool
// gives the same bytes.
TEST(dialog_template, sample_templates_read_back_to_their_bytes)
{
    // Two separate objects are built, so anything in the text that varies from one construction to
    // the next shows up as a difference.
    test::dialog_templates_t first, second;
    EXPECT_EQ(first.modal_text, second.modal_text);
    EXPECT_EQ(first.modeless_text, second.modeless_text);
    uint32_t flags = 0;
    // The kind's numeric value is the index, so the kinds must run from 0 without a gap.
    bool kinds[dialog_control_kind_count] = {};
    for (const std::string* text : {&first.modal_text, &first.modeless_text}) {
        dialog_template_t dialog;
        std::string error;
        ASSERT_TRUE(read_dialog_template(*text, dialog, error)) << error;
        // The whole text is compared: a change of order, spacing or quoting in the writer fails
        // here even when the meaning stays the same.
        EXPECT_EQ(write_dialog_template(dialog, error), *text);
        for (const dialog_control_t& control : dialog.controls) {
            kinds[int(control.kind)] = true;
            flags |= control.flags;
        }
    }
    for (int k = 0; k < dialog_control_kind_count; ++k)
        EXPECT_TRUE(kinds[k]) << dialog_control_kind_name(dialog_control_kind_t(k));
    // The seven low bits must each be set by some control of the two templates, and no bit above
    // them.
    EXPECT_EQ(flags, 0x7Fu);

    const dialog_template_t& modeless = first.modeless;
    EXPECT_EQ(modeless.id, 100);
    // In the struct the caption holds bare quotes; the backslashes belong to the text form alone.
    EXPECT_EQ(modeless.caption, "Test \"Road\" Properties");
    const dialog_control_t* left = modeless.find(1090);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->kind, dialog_control_kind_t::radio);
    EXPECT_EQ(left->radio_group, 1);
    // Labels may share the number -1, so it singles out no control and the search gives null.
    EXPECT_EQ(modeless.find(-1), nullptr);
}

// Comments, blank lines, CRLF ends and controls without a place read; the
// escapes of a label are undone.
TEST(dialog_template, reads_comments_crlf_and_unplaced_controls)
{
    // The empty caption, the repeated label number -1 and the all-zero place are all legal here. A
    // zero width beside other numbers, as in 'at 5 5 0 10', is refused in the next test.
    const std::string text = "# a comment\r\n\r\ndialog 132\r\ncaption \"\"\r\nsize 10 10\r\ncontrols 2\r\n"
                             "  # between controls\r\n"
                             "label -1 \"say \\\"hi\\\" \\\\ there\"\r\nlabel -1 \"\" at 0 0 0 0\r\n";
    dialog_template_t dialog;
    std::string error;
    ASSERT_TRUE(read_dialog_template(text, dialog, error)) << error;
    ASSERT_EQ(dialog.controls.size(), 2u);
    EXPECT_EQ(dialog.controls[0].label, "say \"hi\" \\ there");
    EXPECT_EQ(dialog.controls[1].width, 0);
}

// Every broken template is refused with the line and the rule it breaks,
// and the template the caller held stays as it was.
TEST(dialog_template, refuses_broken_templates)
{
    // The text is a std::string because one case carries a zero byte in its middle, where a plain
    // C string would end.
    struct case_t {
        std::string text;
        const char* error;
    };
    const std::string head = good_head;
    const case_t cases[] = {
        {"", "the file ends before its 'dialog' statement"},
        {"caption \"x\"\n", "line 1: 'dialog' expected"},
        {"dialog 99\ncaption \"x\"\nsize 1 1\ncontrols 0\n", "line 3: dialog number 99 outside 100-132"},
        {"dialog 133\ncaption \"x\"\nsize 1 1\ncontrols 0\n", "line 3: dialog number 133 outside 100-132"},
        {"dialog 1e2\n", "line 1: a malformed 'dialog' statement"},
        {"dialog 100\ncaption x\n", "line 2: a malformed 'caption' statement"},
        {"dialog 100\ncaption \"x\n", "line 2: a text without its closing quote"},
        {"dialog 100\ncaption \"a\\n\"\n", "line 2: an escape other than \\\" or \\\\"},
        {"dialog 100\ncaption \"" + std::string(256, 'a') + "\"\n", "line 2: a text longer than 255 characters"},
        {"dialog 100\ncaption \"a\tb\"\nsize 1 1\n", "line 3: the caption holds a control character"},
        {"dialog 100\ncaption \"x\"\nsize 0 10\n", "line 3: size outside 1-2000"},
        {"dialog 100\ncaption \"x\"\nsize 10 2001\n", "line 3: size outside 1-2000"},
        {"dialog 100\ncaption \"x\"\nsize 10 -5\n", "line 3: a malformed 'size' statement"},
        {"dialog 100\ncaption \"x\"\nsize 10\n", "line 3: a malformed 'size' statement"},
        {head + "controls 257\n", "line 4: a malformed 'controls' statement"},
        {head + "controls 2\nbutton 1 \"OK\"\n", "2 controls declared, 1 given"},
        {head + "controls 0\nbutton 1 \"OK\"\n", "line 5: more controls than the 0 declared"},
        {head + "controls 1\nslider 1120 \"\"\n", "line 5: unknown statement 'slider'"},
        {head + "controls 1\nbutton 1\n", "line 5: a control needs its number and its label in quotes"},
        {head + "controls 1\nbutton one \"OK\"\n", "line 5: a control needs its number and its label in quotes"},
        {head + "controls 1\nbutton 3 \"x\"\n", "line 5: control number 3 outside the numbers of button controls (1, 2, 890-892, 1050-1069)"},
        {head + "controls 1\nbutton 1049 \"x\"\n", "line 5: control number 1049 outside the numbers of button controls (1, 2, 890-892, 1050-1069)"},
        {head + "controls 1\nbutton -1 \"x\"\n", "line 5: control number -1 outside the numbers of button controls (1, 2, 890-892, 1050-1069)"},
        {head + "controls 1\ncombo 1019 \"\"\n", "line 5: control number 1019 outside the numbers of combo controls (1020-1049)"},
        {head + "controls 1\nedit 1020 \"\"\n", "line 5: control number 1020 outside the numbers of edit controls (1000-1019)"},
        {head + "controls 1\nlist 1072 \"\"\n", "line 5: control number 1072 outside the numbers of list controls (1070-1071)"},
        {head + "controls 1\ncheck 1150 \"\"\n", "line 5: control number 1150 outside the numbers of check controls (1130-1149)"},
        {head + "controls 1\nlabel 912 \"\"\n", "line 5: control number 912 outside the numbers of label controls (900-911 or -1)"},
        {head + "controls 2\nedit 1000 \"\"\nedit 1000 \"\"\n", "line 6: control number 1000 given twice"},
        {head + "controls 1\ncheck 1130 \"\" sorted\n", "line 5: a flag that a check cannot have on check 1130"},
        {head + "controls 1\ncombo 1020 \"\" three_state\n",
         "line 5: a flag that a combo cannot have on combo 1020"},
        {head + "controls 1\ncombo 1020 \"\" multi\n", "line 5: a flag that a combo cannot have on combo 1020"},
        {head + "controls 1\ncombo 1020 \"\" sorted sorted\n", "line 5: a flag given twice: 'sorted'"},
        {head + "controls 1\ncombo 1020 \"\" shiny\n", "line 5: unknown flag 'shiny'"},
        {head + "controls 1\nradio 1090 \"\"\n", "line 5: radio group of radio 1090 outside 1-64"},
        {head + "controls 1\nradio 1090 \"\" group 65\n", "line 5: 'group' needs a number from 1 to 64"},
        {head + "controls 1\nradio 1090 \"\" group\n", "line 5: 'group' needs a number from 1 to 64"},
        {head + "controls 1\ncheck 1130 \"\" group 1\n", "line 5: a radio group on check 1130"},
        {head + "controls 1\nedit 1000 \"\" at 1 2 3\n", "line 5: 'at' needs four numbers from 0 to 2000"},
        {head + "controls 1\nedit 1000 \"\" at 200 0 10 10\n", "line 5: the place of edit 1000 outside the dialog"},
        {head + "controls 1\nedit 1000 \"\" at 5 5 0 10\n", "line 5: the place of edit 1000 outside the dialog"},
        {head + "controls 1\nedit 1000 \"\" at 5 5 10 2001\n",
         "line 5: 'at' needs four numbers from 0 to 2000"},
        {head + "controls 1\nedit 1000 \"a" + std::string(1, '\0') + "b\"\n", "line 5: a zero byte"},
        {std::string(dialog_template_max_bytes + 1, '#'), "larger than 65536 bytes"},
    };
    for (const case_t& c : cases) {
        dialog_template_t dialog;
        // 7 lies outside 100-132, so no template could have put it there; finding it afterwards
        // shows that the refused text left the caller's dialog alone.
        dialog.id = 7;
        std::string error;
        EXPECT_FALSE(read_dialog_template(c.text, dialog, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(dialog.id, 7) << c.text;
    }
}

// The writer keeps the reader's rules: a template it would not read back is
// not written. The editor's reader logs a refusal with the file's name.
TEST(dialog_template, writer_and_logged_reader_keep_the_rules)
{
    dialog_template_t dialog;
    dialog.id = 120;
    // The number and size are ones the reader accepts, which leaves the flag below as the rule
    // that is broken.
    dialog.width = dialog.height = 50;
    dialog.controls.push_back({dialog_control_kind_t::check, 1130, "x", dialog_flag_sorted});
    std::string error;
    // A refusal gives the empty string plus the message, with no line number since there is no
    // text to point into.
    EXPECT_EQ(write_dialog_template(dialog, error), "");
    EXPECT_EQ(error, "a flag that a check cannot have on check 1130");

    // The handler has to exist before the load, or the refusal would be logged with nobody
    // recording it.
    test::recording_handler_t log;
    dialog_template_t loaded;
    EXPECT_FALSE(load_dialog_template("dialog 100\n", "/editor/dialog/100.dlg", loaded));
    EXPECT_TRUE(log.has("[Editor] Dialog template '/editor/dialog/100.dlg' refused: the file ends before its "
                        "'caption' statement.",
                        LOG_ERROR));
    // The refusal is logged once, not a second time by a deeper layer.
    EXPECT_EQ(log.above_info().size(), 1u);
}

}  // namespace
}  // namespace zarel
