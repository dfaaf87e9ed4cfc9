/*
 * Turns the line-based text form of a dialog into a template and back, with one set of rules for
 * both ways. When reading, each line is split into words, the first four statements fill the
 * dialog itself, and every later statement becomes a control that is checked as soon as it is
 * parsed. When writing, the whole template is checked before any text is made. Failures travel up
 * as false with a message, to which the reader adds the line number where there is one. The tables
 * are constant, so calls share no changing state.
 */
#include "platform/dialog_template.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <set>

namespace zarel {

namespace {

// One control kind: its word in the text and what a control of that kind may carry. first and last
// are both inclusive, and may_be_unnumbered lets -1 through as well. A flag outside allowed_flags
// makes check_control refuse the control.
struct kind_info_t {
    const char* name;
    int first, last;
    bool may_be_unnumbered;
    uint32_t allowed_flags;
};

// Disabled is the one flag that every kind may carry; the rows below add their own to it.
constexpr uint32_t any_kind_flags = dialog_flag_disabled;

// In the order of dialog_control_kind_t.
constexpr kind_info_t kind_table[dialog_control_kind_count] = {
    {"button", 1, 1069, false, any_kind_flags | dialog_flag_owner_draw | dialog_flag_default},
    {"label", 900, 911, true, any_kind_flags | dialog_flag_owner_draw},
    {"group", 900, 911, true, any_kind_flags},
    {"edit", 1000, 1019, false, any_kind_flags | dialog_flag_digits},
    {"combo", 1020, 1049, false, any_kind_flags | dialog_flag_sorted | dialog_flag_owner_draw},
    {"list", 1070, 1071, false,
     any_kind_flags | dialog_flag_sorted | dialog_flag_multi | dialog_flag_owner_draw},
    {"radio", 1090, 1119, false, any_kind_flags},
    {"trackbar", 1120, 1129, false, any_kind_flags},
    {"check", 1130, 1149, false, any_kind_flags | dialog_flag_three_state},
};

// Ties a flag bit to its word. parse_control searches the rows by word and write_dialog_template
// by bit, so one row serves both directions.
struct flag_name_t {
    uint32_t flag;
    const char* name;
};

// The order the writer puts them in.
constexpr flag_name_t flag_names[] = {
    {dialog_flag_sorted, "sorted"},     {dialog_flag_three_state, "three_state"},
    {dialog_flag_multi, "multi"},       {dialog_flag_owner_draw, "owner_draw"},
    {dialog_flag_disabled, "disabled"}, {dialog_flag_default, "default"},
    {dialog_flag_digits, "digits"},
};

// The push buttons below 1050 the framework routes: OK, Cancel and 890-892.
bool button_id_known(int id)
{
    return id == 1 || id == 2 || (id >= 890 && id <= 892) || (id >= 1050 && id <= 1069);
}

// kind indexes the table without a test here, so it must be a valid one; check_control refuses an
// unknown kind before it calls this.
bool id_in_range(dialog_control_kind_t kind, int id)
{
    const kind_info_t& info = kind_table[int(kind)];
    if (id == -1)
        return info.may_be_unnumbered;
    // The button row spans 1 to 1069 but has gaps, so the plain range test below would let 3 or
    // 900 through.
    if (kind == dialog_control_kind_t::button)
        return button_id_known(id);
    return id >= info.first && id <= info.last;
}

std::string id_ranges_text(dialog_control_kind_t kind)
{
    const kind_info_t& info = kind_table[int(kind)];
    if (kind == dialog_control_kind_t::button)
        return "1, 2, 890-892, 1050-1069";
    // An edit gives "1000-1019", a label "900-911 or -1".
    std::string text = std::to_string(info.first) + "-" + std::to_string(info.last);
    return info.may_be_unnumbered ? text + " or -1" : text;
}

// Characters of the game's single-byte set that a text may hold: no control
// characters, so that one line stays one statement.
bool text_allowed(std::string_view text, std::string& error, const char* what)
{
    if (text.size() > dialog_template_max_text) {
        error = std::string(what) + " longer than " + std::to_string(dialog_template_max_text) + " characters";
        return false;
    }
    // Taken as unsigned, bytes from 0x80 up pass. As signed chars they would be negative, fall
    // below 0x20 and be refused as control characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            error = std::string(what) + " holds a control character";
            return false;
        }
    }
    return true;
}

// Tests one control against its kind and the dialog's size. A number used twice is left to the
// callers, as finding it takes the other controls. The reader calls this for each control line, so
// that a message gets that line's number, and check_template calls it for each control of a whole
// template.
bool check_control(const dialog_template_t& dialog, const dialog_control_t& control, std::string& error)
{
    // This has to come first, because the kind indexes the table right after it.
    if (unsigned(control.kind) >= unsigned(dialog_control_kind_count)) {
        error = "unknown control kind";
        return false;
    }
    const kind_info_t& info = kind_table[int(control.kind)];
    const std::string name = std::string(info.name) + " " + std::to_string(control.id);
    if (!id_in_range(control.kind, control.id)) {
        error = "control number " + std::to_string(control.id) + " outside the numbers of " + info.name +
                " controls (" + id_ranges_text(control.kind) + ")";
        return false;
    }
    if (!text_allowed(control.label, error, ("the label of " + name).c_str()))
        return false;
    // What is left after masking out the allowed bits does not belong to the kind: digits on a
    // combo leaves the digits bit and fails.
    if ((control.flags & ~info.allowed_flags) != 0) {
        error = "a flag that a " + std::string(info.name) + " cannot have on " + name;
        return false;
    }
    const bool radio = control.kind == dialog_control_kind_t::radio;
    // A radio button must name a group from 1 up; every other kind must leave it at 0, which the
    // writer reads as no group.
    if (radio ? (control.radio_group < 1 || control.radio_group > dialog_template_max_radio_group)
              : control.radio_group != 0) {
        error = radio ? "radio group of " + name + " outside 1-" + std::to_string(dialog_template_max_radio_group)
                      : "a radio group on " + name;
        return false;
    }
    // Four zeros mean that no place was given, and the test is skipped. As soon as one of them is
    // set, the corner must lie inside the dialog and both sizes must be at least 1, so 5 5 0 0 is
    // refused.
    const bool placed = control.x || control.y || control.width || control.height;
    if (placed && (control.x < 0 || control.y < 0 || control.x >= dialog.width || control.y >= dialog.height ||
                   control.width < 1 || control.height < 1 || control.width > dialog_template_max_units ||
                   control.height > dialog_template_max_units)) {
        error = "the place of " + name + " outside the dialog";
        return false;
    }
    return true;
}

// The rules a template keeps whichever way it was made.
bool check_template(const dialog_template_t& dialog, std::string& error)
{
    if (dialog.id < dialog_template_first_id || dialog.id > dialog_template_last_id) {
        error = "dialog number " + std::to_string(dialog.id) + " outside " +
                std::to_string(dialog_template_first_id) + "-" + std::to_string(dialog_template_last_id);
        return false;
    }
    if (!text_allowed(dialog.caption, error, "the caption"))
        return false;
    if (dialog.width < 1 || dialog.height < 1 || dialog.width > dialog_template_max_units ||
        dialog.height > dialog_template_max_units) {
        error = "size outside 1-" + std::to_string(dialog_template_max_units);
        return false;
    }
    if (dialog.controls.size() > dialog_template_max_controls) {
        error = "more than " + std::to_string(dialog_template_max_controls) + " controls";
        return false;
    }
    std::set<int> seen;
    for (const dialog_control_t& control : dialog.controls) {
        if (!check_control(dialog, control, error))
            return false;
        // Any number of controls may carry -1, as it stands for having no number. Other numbers
        // must be unique, because find stops at the first match.
        if (control.id != -1 && !seen.insert(control.id).second) {
            error = "control number " + std::to_string(control.id) + " given twice";
            return false;
        }
    }
    return true;
}

// One line split into words; a word in double quotes keeps its blanks.
struct word_t {
    std::string text;
    bool quoted = false;
};

// Fills words with the words of one line, dropping those of the line before. A quote ends an
// unquoted word even without a blank between them: caption"A b" gives caption and the quoted word
// A b. An empty pair of quotes gives an empty quoted word, which is how an empty label is written.
bool split_words(std::string_view line, std::vector<word_t>& words, std::string& error)
{
    words.clear();
    size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == ' ' || c == '\t') {
            ++at;
            continue;
        }
        word_t word;
        if (c == '"') {
            word.quoted = true;
            ++at;
            bool closed = false;
            while (at < line.size()) {
                char d = line[at++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    // The test for the line's end comes first, so that a backslash as the last
                    // character does not lead to a read past the line.
                    if (at == line.size() || (line[at] != '"' && line[at] != '\\')) {
                        error = "an escape other than \\\" or \\\\";
                        return false;
                    }
                    d = line[at++];
                }
                word.text.push_back(d);
                // Escapes are already resolved here, so \" counts as one character, the same
                // measure text_allowed uses on the finished text.
                if (word.text.size() > dialog_template_max_text) {
                    error = "a text longer than " + std::to_string(dialog_template_max_text) + " characters";
                    return false;
                }
            }
            if (!closed) {
                error = "a text without its closing quote";
                return false;
            }
        } else {
            // The first character is neither a blank nor a quote, so at least one is taken and the
            // outer loop always moves on.
            while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '"')
                word.text.push_back(line[at++]);
        }
        words.push_back(std::move(word));
    }
    return true;
}

// A whole word that is a decimal number within [low, high].
bool parse_number(const word_t& word, int low, int high, int& out)
{
    if (word.quoted || word.text.empty())
        return false;
    const char* first = word.text.data();
    const char* last = first + word.text.size();
    // Parsing into a wider type lets a number too large for int fail the range test instead of
    // being cut down; from_chars itself reports one too large even for long long. A leading plus
    // is refused, since from_chars does not take it.
    long long value = 0;
    const auto [end, result] = std::from_chars(first, last, value);
    if (result != std::errc() || end != last || value < low || value > high)
        return false;
    out = int(value);
    return true;
}

// Reads the kind, number and quoted label, then an optional place, then flags and group in any
// order. words must hold at least one word, which read_lines sees to by skipping empty lines. For
// radio 1091 "Fast" at 10 20 60 12 group 2, the index starts at 3, moves to 8 past the place, and
// ends at 10 after the group and its number.
bool parse_control(const std::vector<word_t>& words, dialog_control_t& control, std::string& error)
{
    int kind = 0;
    while (kind < dialog_control_kind_count && words[0].text != kind_table[kind].name)
        ++kind;
    if (words[0].quoted || kind == dialog_control_kind_count) {
        error = "unknown statement '" + words[0].text + "'";
        return false;
    }
    control.kind = dialog_control_kind_t(kind);
    // The limits for the number are only coarse here; check_control applies those of the kind
    // afterwards. The word count is tested first, so that words[1] and words[2] exist.
    if (words.size() < 3 || !parse_number(words[1], -1, 99999, control.id) || !words[2].quoted) {
        error = "a control needs its number and its label in quotes";
        return false;
    }
    control.label = words[2].text;
    size_t at = 3;
    // The place is looked for only directly after the label; further on, "at" would be taken as an
    // unknown flag.
    if (at < words.size() && words[at].text == "at" && !words[at].quoted) {
        if (words.size() < at + 5 || !parse_number(words[at + 1], 0, dialog_template_max_units, control.x) ||
            !parse_number(words[at + 2], 0, dialog_template_max_units, control.y) ||
            !parse_number(words[at + 3], 0, dialog_template_max_units, control.width) ||
            !parse_number(words[at + 4], 0, dialog_template_max_units, control.height)) {
            error = "'at' needs four numbers from 0 to " + std::to_string(dialog_template_max_units);
            return false;
        }
        at += 5;
    }
    for (; at < words.size(); ++at) {
        const word_t& word = words[at];
        if (!word.quoted && word.text == "group") {
            if (at + 1 == words.size() || !parse_number(words[at + 1], 1, dialog_template_max_radio_group,
                                                        control.radio_group)) {
                error = "'group' needs a number from 1 to " + std::to_string(dialog_template_max_radio_group);
                return false;
            }
            // Steps over the group's number; the loop's own step then leads to the next word.
            ++at;
            continue;
        }
        uint32_t flag = 0;
        for (const flag_name_t& known : flag_names)
            if (!word.quoted && word.text == known.name)
                flag = known.flag;
        // flag is still 0 for an unknown or quoted word. A bit that is already set means that the
        // same word stood earlier on the line.
        if (flag == 0 || (control.flags & flag) != 0) {
            error = (flag ? "a flag given twice: '" : "unknown flag '") + word.text + "'";
            return false;
        }
        control.flags |= flag;
    }
    return true;
}

// The statements before the controls, in their fixed order.
constexpr const char* header_statements[] = {"dialog", "caption", "size", "controls"};

// header counts the opening statements read so far and picks the one expected next; from 4 on,
// each statement is a control. On failure line_number stays at the line at fault for the caller's
// message, and dialog may be partly filled.
bool read_lines(std::string_view text, dialog_template_t& dialog, size_t& line_number, std::string& error)
{
    size_t header = 0;
    size_t declared_controls = 0;
    size_t at = 0;
    std::vector<word_t> words;
    line_number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a line feed ends with the text; at then becomes one more than the
        // size, which ends the loop.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        // Drops the carriage return of a CR LF line end, which would otherwise become part of the
        // last word or a word of its own.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find('\0') != std::string_view::npos) {
            error = "a zero byte";
            return false;
        }
        if (!split_words(line, words, error))
            return false;
        // A # makes a comment only when it begins the line's first word; elsewhere it is ordinary
        // text.
        if (words.empty() || (!words[0].quoted && words[0].text.starts_with('#')))
            continue;
        if (header < 4) {
            if (words[0].quoted || words[0].text != header_statements[header]) {
                error = std::string("'") + header_statements[header] + "' expected";
                return false;
            }
            int a = 0, b = 0;
            bool good = false;
            switch (header) {
            case 0:
                // The bounds in this switch are wide; check_template applies the real ones once
                // the size is read. A dialog number outside its range is therefore reported with
                // the line of the size statement.
                good = words.size() == 2 && parse_number(words[1], 0, 99999, a);
                dialog.id = a;
                break;
            case 1:
                good = words.size() == 2 && words[1].quoted;
                if (good)
                    dialog.caption = words[1].text;
                break;
            case 2:
                good = words.size() == 3 && parse_number(words[1], 0, 99999, a) && parse_number(words[2], 0, 99999, b);
                dialog.width = a;
                dialog.height = b;
                break;
            case 3:
                good = words.size() == 2 && parse_number(words[1], 0, int(dialog_template_max_controls), a);
                declared_controls = size_t(a);
                break;
            }
            if (!good) {
                error = std::string("a malformed '") + header_statements[header] + "' statement";
                return false;
            }
            ++header;
            // The dialog's own rules first, so that the controls are checked
            // against a size that holds.
            if (header == 3 && !check_template(dialog, error))
                return false;
            continue;
        }
        // With 2 controls declared, the third control line fails here under its own line number.
        // Too few can be noticed only after the last line.
        if (dialog.controls.size() == declared_controls) {
            error = "more controls than the " + std::to_string(declared_controls) + " declared";
            return false;
        }
        dialog_control_t control;
        if (!parse_control(words, control, error) || !check_control(dialog, control, error))
            return false;
        // find answers null for -1, so several unnumbered controls get past this.
        if (dialog.find(control.id)) {
            error = "control number " + std::to_string(control.id) + " given twice";
            return false;
        }
        dialog.controls.push_back(std::move(control));
    }
    // What is missing at the end belongs to no line.
    line_number = 0;
    if (header < 4) {
        error = std::string("the file ends before its '") + header_statements[header] + "' statement";
        return false;
    }
    if (dialog.controls.size() != declared_controls) {
        error = std::to_string(declared_controls) + " controls declared, " + std::to_string(dialog.controls.size()) +
                " given";
        return false;
    }
    // Goes over the finished template once more as a whole, with the same check that the writer
    // uses.
    return check_template(dialog, error);
}

void append_text(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace

// Null for -1, which names no single control, and for a number not present. The pointer leads into
// controls and must not be kept across a change to that vector.
const dialog_control_t* dialog_template_t::find(int control_id) const
{
    if (control_id == -1)
        return nullptr;
    for (const dialog_control_t& control : controls)
        if (control.id == control_id)
            return &control;
    return nullptr;
}

const char* dialog_control_kind_name(dialog_control_kind_t kind)
{
    // A kind past the end of the table gets "?" instead of a read beyond it.
    return int(kind) < dialog_control_kind_count ? kind_table[int(kind)].name : "?";
}

// Gives the outer bounds of the kind's row. For a button these are 1 and 1069, although not every
// number between them is accepted. kind is not tested and must be a valid one.
void dialog_control_id_range(dialog_control_kind_t kind, int& first, int& last)
{
    first = kind_table[int(kind)].first;
    last = kind_table[int(kind)].last;
}

bool read_dialog_template(std::string_view text, dialog_template_t& out, std::string& error)
{
    if (text.size() > dialog_template_max_bytes) {
        error = "larger than " + std::to_string(dialog_template_max_bytes) + " bytes";
        return false;
    }
    // Reading goes into a local template, so a failure leaves the caller's out as it was.
    dialog_template_t dialog;
    size_t line = 0;
    std::string why;
    if (!read_lines(text, dialog, line, why)) {
        error = line ? "line " + std::to_string(line) + ": " + why : why;
        return false;
    }
    out = std::move(dialog);
    return true;
}

std::string write_dialog_template(const dialog_template_t& dialog, std::string& error)
{
    // An empty result means refusal, since a written template always has its header. The check
    // also makes sure that each kind can index the table below.
    if (!check_template(dialog, error))
        return {};
    std::string out = "dialog " + std::to_string(dialog.id) + "\ncaption ";
    append_text(out, dialog.caption);
    out += "\nsize " + std::to_string(dialog.width) + " " + std::to_string(dialog.height);
    out += "\ncontrols " + std::to_string(dialog.controls.size()) + "\n";
    for (const dialog_control_t& control : dialog.controls) {
        out += kind_table[int(control.kind)].name;
        out += " " + std::to_string(control.id) + " ";
        append_text(out, control.label);
        // The place is written before the flags because parse_control accepts it only there. Four
        // zeros mean no place, so "at" is left out.
        if (control.x || control.y || control.width || control.height)
            out += " at " + std::to_string(control.x) + " " + std::to_string(control.y) + " " +
                   std::to_string(control.width) + " " + std::to_string(control.height);
        for (const flag_name_t& known : flag_names)
            if (control.has(known.flag))
                out += std::string(" ") + known.name;
        if (control.radio_group)
            out += " group " + std::to_string(control.radio_group);
        out += "\n";
    }
    return out;
}

}  // namespace zarel
