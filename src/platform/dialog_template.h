// The editor's dialog templates: what a dialog window holds (its caption,
// its size and its controls by number), kept as data in a text form of our
// own, one file per template. The reader, the writer and the data tool that
// makes the sample templates share this one definition, so a written
// template reads back to the same value and the same bytes.
//
// The text form, one statement a line ('#' starts a comment line):
//     dialog 111
//     caption "Editor Settings"
//     size 248 414
//     controls 2
//     button 1 "OK" at 81 397 85 14 default
//     check 1130 "Drop to ground" at 55 31 120 10 three_state
// "controls" gives the number of control lines that follow. A control line
// is its kind, its number (-1 for a label the code never touches), its label
// in double quotes (\" and \\ inside), optionally "at x y width height" in
// dialog units, then its flags. A control number belongs to the range of its
// kind, the routing of the dialog framework depends on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarel {

enum class dialog_control_kind_t : uint8_t {
    button,     // push button: 1 OK, 2 Cancel, 890-892, 1050-1069
    label,      // static text: 900-911 when the code relabels it, else -1
    group,      // group box: 900-911 or -1
    edit,       // edit box: 1000-1019
    combo,      // drop-down list: 1020-1049
    list,       // list box: 1070-1071
    radio,      // radio button: 1090-1119
    trackbar,   // horizontal trackbar: 1120-1129
    check,      // check box, two- or three-state: 1130-1149
};
inline constexpr int dialog_control_kind_count = 9;

// Flags of a control; each is allowed on the kinds named.
enum dialog_control_flag_t : uint32_t {
    dialog_flag_sorted = 1u << 0,       // combo, list: entries in alphabetical order
    dialog_flag_three_state = 1u << 1,  // check: may show the indeterminate state
    dialog_flag_multi = 1u << 2,        // list: several entries selected at once
    dialog_flag_owner_draw = 1u << 3,   // label, button, combo, list: drawn by the dialog
    dialog_flag_disabled = 1u << 4,     // any: starts disabled
    dialog_flag_default = 1u << 5,      // button: the default button
    dialog_flag_digits = 1u << 6,       // edit: accepts typed digits only
};

struct dialog_control_t {
    dialog_control_kind_t kind = dialog_control_kind_t::label;
    int id = -1;
    std::string label;
    uint32_t flags = 0;
    // Radio buttons of one group exclude each other; 0 for the other kinds.
    int radio_group = 0;
    // Place and size in dialog units; all zero when the template gives none
    // (a back end then lays the control out itself).
    int x = 0, y = 0, width = 0, height = 0;

    bool has(uint32_t flag) const { return (flags & flag) != 0; }
    bool operator==(const dialog_control_t&) const = default;
};

struct dialog_template_t {
    int id = 0;
    std::string caption;
    int width = 0, height = 0;
    std::vector<dialog_control_t> controls;

    // The control of that number, or null; -1 finds none.
    const dialog_control_t* find(int id) const;
    bool operator==(const dialog_template_t&) const = default;
};

// Limits the reader enforces; the writer writes only what they allow.
inline constexpr int dialog_template_first_id = 100;
inline constexpr int dialog_template_last_id = 132;
inline constexpr size_t dialog_template_max_bytes = 64 * 1024;
inline constexpr size_t dialog_template_max_controls = 256;
inline constexpr size_t dialog_template_max_text = 255;
inline constexpr int dialog_template_max_units = 2000;
inline constexpr int dialog_template_max_radio_group = 64;

const char* dialog_control_kind_name(dialog_control_kind_t kind);
// The number range of a kind; a label or group box may also be -1.
void dialog_control_id_range(dialog_control_kind_t kind, int& first, int& last);

// Reads a template. On a refusal, `error` says what and on which line and
// `out` is left as it was.
bool read_dialog_template(std::string_view text, dialog_template_t& out, std::string& error);
// The text form of a template that the reader takes; empty when the
// template breaks a rule (`error` then says which).
std::string write_dialog_template(const dialog_template_t& dialog, std::string& error);

// The reader for the editor: a refusal logs one error line naming the file,
// and the dialog then fails to open as a failed create does.
bool load_dialog_template(std::string_view text, const char* file_name, dialog_template_t& out);

}  // namespace zarel
