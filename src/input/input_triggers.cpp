/*
 * Keeps two fixed tables, triggers and impulses, each with a hash index for look-ups by name.
 * Trigger names are settled while compiling, so their index is built once; impulse names change at
 * run time, so the functions here that change them rebuild the index and raise a version that
 * makes kept references look again. Look-ups by impulse name find nothing until
 * input_load_impulse_names or input_set_impulse_name has filled the index. A trigger row holds its
 * impulse pointer and command text, so callers can walk from either back to the triggers bound to
 * it.
 */
#include "input/input_triggers.h"

#include <strings.h>

#include <cstring>

#include "input/input_name_index.h"
#include "input/input_named_rows.h"

#include "system/log.h"

namespace zarel {

namespace {

// The fixed name and label of one trigger row. The index is stored with the entry, so the list may
// skip rows.
struct named_row_t {
    uint32_t index;
    const char* name;
    const char* label;
};

struct compiled_impulse_t {
    uint32_t number;
    const char* name;
};

// Keys 1 to 255 that are missing here keep the name made by name_unnamed_key; row 0 and the rows
// from 256 up get no generated name, so an entry here is what names them. Labels are stored as
// written, @@ marks included. The js2 button and direction rows lie 20 above their js
// counterparts: js_b3 is 282 and js2_b3 is 302.
constexpr named_row_t named_rows[] = {
    {0, "reserved", "Reserved"},
    {1, "esc", "@@i_esc@@"},
    {2, "key1", "1"},
    {3, "key2", "2"},
    {4, "key3", "3"},
    {5, "key4", "4"},
    {6, "key5", "5"},
    {7, "key6", "6"},
    {8, "key7", "7"},
    {9, "key8", "8"},
    {10, "key9", "9"},
    {11, "key0", "0"},
    {12, "minus", "-"},
    {13, "equal", "="},
    {14, "backspace", "@@i_backspace@@"},
    {15, "tab", "@@i_tab@@"},
    {16, "q", "Q"},
    {17, "w", "W"},
    {18, "e", "E"},
    {19, "r", "R"},
    {20, "t", "T"},
    {21, "y", "Y"},
    {22, "u", "U"},
    {23, "i", "I"},
    {24, "o", "O"},
    {25, "p", "P"},
    {26, "lbracket", "["},
    {27, "rbracket", "]"},
    {28, "enter", "@@i_enter@@"},
    {29, "lctrl", "@@i_lctrl@@"},
    {30, "a", "A"},
    {31, "s", "S"},
    {32, "d", "D"},
    {33, "f", "F"},
    {34, "g", "G"},
    {35, "h", "H"},
    {36, "j", "J"},
    {37, "k", "K"},
    {38, "l", "L"},
    {39, "semicolon", ";"},
    {40, "apostrophe", "'"},
    {41, "grave", "`"},
    {42, "lshift", "@@i_lshift@@"},
    {43, "bslash", "@@i_bslash@@"},
    {44, "z", "Z"},
    {45, "x", "X"},
    {46, "c", "C"},
    {47, "v", "V"},
    {48, "b", "B"},
    {49, "n", "N"},
    {50, "m", "M"},
    {51, "comma", ","},
    {52, "period", "."},
    {53, "slash", "@@i_slash@@"},
    {54, "rshift", "@@i_rshift@@"},
    {55, "nummultiply", "@@i_numpd@@ *"},
    {56, "lalt", "@@i_lalt@@"},
    {57, "space", "@@i_space@@"},
    {58, "caps", "@@i_caps@@"},
    {59, "f1", "F1"},
    {60, "f2", "F2"},
    {61, "f3", "F3"},
    {62, "f4", "F4"},
    {63, "f5", "F5"},
    {64, "f6", "F6"},
    {65, "f7", "F7"},
    {66, "f8", "F8"},
    {67, "f9", "F9"},
    {68, "f10", "F10"},
    {69, "pause", "@@i_pause@@"},
    {70, "scrollock", "@@i_scrllck@@"},
    {71, "num7", "@@i_numpd@@ 7"},
    {72, "num8", "@@i_numpd@@ 8"},
    {73, "num9", "@@i_numpd@@ 9"},
    {74, "numminus", "@@i_numpd@@ -"},
    {75, "num4", "@@i_numpd@@ 4"},
    {76, "num5", "@@i_numpd@@ 5"},
    {77, "num6", "@@i_numpd@@ 6"},
    {78, "numplus", "@@i_numpd@@ +"},
    {79, "num1", "@@i_numpd@@ 1"},
    {80, "num2", "@@i_numpd@@ 2"},
    {81, "num3", "@@i_numpd@@ 3"},
    {82, "num0", "@@i_numpd@@ 0"},
    {83, "numperiod", "@@i_numpd@@ ."},
    {84, "prtscr", "@@i_prtscr@@"},
    {87, "f11", "F11"},
    {88, "f12", "F12"},
    {156, "numenter", "@@i_numpd@@ @@i_enter@@"},
    {157, "rctrl", "@@i_rctrl@@"},
    {181, "numslash", "@@i_numpd@@ /"},
    {184, "ralt", "@@i_ralt@@"},
    {197, "numlock", "@@i_numlck@@"},
    {199, "home", "@@i_home@@"},
    {200, "uarrow", "@@i_uarrow@@"},
    {201, "pgup", "@@i_pgup@@"},
    {203, "larrow", "@@i_larrow@@"},
    {205, "rarrow", "@@i_rarrow@@"},
    {207, "end", "@@i_end@@"},
    {208, "darrow", "@@i_darrow@@"},
    {209, "pgdn", "@@i_pgdn@@"},
    {210, "ins", "@@i_ins@@"},
    {211, "del", "@@i_del@@"},
    {218, "win1", "Windows 1"},
    {219, "win2", "Windows 2"},
    {220, "win3", "Windows 3"},
    {256, "cursorx", "Cursor X"},
    {257, "cursory", "Cursor Y"},
    {258, "mouseleft", "@@i_mleft@@"},
    {259, "mouseright", "@@i_mright@@"},
    {260, "mouseup", "@@i_mup@@"},
    {261, "mousedown", "@@i_mdown@@"},
    {262, "mouse1", "@@i_mouse@@ 1"},
    {263, "mouse2", "@@i_mouse@@ 2"},
    {264, "mouse3", "@@i_mouse@@ 3"},
    {265, "mouse4", "@@i_mouse@@ 4"},
    {266, "mouse5", "@@i_mouse@@ 5"},
    {267, "mouse6", "@@i_mouse@@ 6"},
    {268, "mouse7", "@@i_mouse@@ 7"},
    {269, "mouse8", "@@i_mouse@@ 8"},
    {270, "mousewheelup", "@@i_mwup@@"},
    {271, "mousewheeldown", "@@i_mwdown@@"},
    {280, "js_b1", "@@i_joy@@ 1"},
    {281, "js_b2", "@@i_joy@@ 2"},
    {282, "js_b3", "@@i_joy@@ 3"},
    {283, "js_b4", "@@i_joy@@ 4"},
    {284, "js_b5", "@@i_joy@@ 5"},
    {285, "js_b6", "@@i_joy@@ 6"},
    {286, "js_b7", "@@i_joy@@ 7"},
    {287, "js_b8", "@@i_joy@@ 8"},
    {288, "js_b9", "@@i_joy@@ 9"},
    {289, "js_b10", "@@i_joy@@ 10"},
    {290, "js_b11", "@@i_joy@@ 11"},
    {291, "js_b12", "@@i_joy@@ 12"},
    {292, "js_b13", "@@i_joy@@ 13"},
    {293, "js_left", "@@i_jleft@@"},
    {294, "js_right", "@@i_jright@@"},
    {295, "js_up", "@@i_jup@@"},
    {296, "js_down", "@@i_jdown@@"},
    {300, "js2_b1", "@@i_joy@@ 1 (2)"},
    {301, "js2_b2", "@@i_joy@@ 2 (2)"},
    {302, "js2_b3", "@@i_joy@@ 3 (2)"},
    {303, "js2_b4", "@@i_joy@@ 4 (2)"},
    {304, "js2_b5", "@@i_joy@@ 5 (2)"},
    {305, "js2_b6", "@@i_joy@@ 6 (2)"},
    {306, "js2_b7", "@@i_joy@@ 7 (2)"},
    {307, "js2_b8", "@@i_joy@@ 8 (2)"},
    {308, "js2_b9", "@@i_joy@@ 9 (2)"},
    {309, "js2_b10", "@@i_joy@@ 10 (2)"},
    {310, "js2_b11", "@@i_joy@@ 11 (2)"},
    {311, "js2_b12", "@@i_joy@@ 12 (2)"},
    {312, "js2_b13", "@@i_joy@@ 13 (2)"},
    {313, "js2_left", "@@i_jleft@@ (2)"},
    {314, "js2_right", "@@i_jright@@ (2)"},
    {315, "js2_up", "@@i_jup@@ (2)"},
    {316, "js2_down", "@@i_jdown@@ (2)"},
    {323, "js1", "@@i_joyst@@1"},
    {324, "js2", "@@i_joyst@@2"},
    {325, "js3", "@@i_joyst@@3"},
    {326, "js4", "@@i_joyst@@4"},
    {327, "js5", "@@i_joyst@@5"},
    {328, "js6", "@@i_joyst@@6"},
    {329, "js7", "@@i_joyst@@7"},
    {330, "js8", "@@i_joyst@@8"},
    {331, "js9", "@@i_joyst@@9"},
    {332, "js10", "@@i_joyst@@10"},
};
// The numbers are direct positions in impulse_table and are used unchecked at run time, so each
// must stay below input_impulse_count. A number left out has an empty name after
// input_load_impulse_names and cannot be found by name.
constexpr compiled_impulse_t compiled_impulses[] = {
    {50, "edit_new"}, {51, "edit_move"}, {52, "edit_delete"}, {53, "edit_properties"}, {54, "edit_node_prop"},
    {55, "edit_camera"}, {56, "edit_find"}, {57, "edit_esc"}, {58, "edit_drop"}, {59, "edit_startpos"},
    {60, "edit_help"}, {61, "edit_height"}, {62, "edit_prev_prev"}, {63, "edit_prev_next"}, {64, "edit_rotate"},
    {65, "edit_import"}, {66, "edit_brush"}, {67, "edit_road"}, {68, "edit_prefab"}, {69, "edit_buildings"},
    {70, "edit_model"}, {71, "edit_company"}, {72, "edit_services"}, {73, "edit_cut_plane"}, {74, "edit_mover"},
    {75, "edit_background"}, {76, "edit_rebuild"}, {77, "edit_city"}, {78, "edit_parking"}, {79, "edit_add_sign"},
    {80, "edit_replace"}, {81, "edit_alt"}, {82, "edit_settings"}, {83, "edit_grow_sel"}, {90, "bugreport"},
    {91, "teleport"}, {100, "forward"}, {101, "backward"}, {102, "left"}, {103, "right"}, {104, "up"},
    {105, "down"}, {106, "activate"}, {107, "cancel"}, {110, "mleft"}, {111, "mright"}, {112, "mlookup"},
    {113, "mlookdown"}, {114, "mleftbut"}, {115, "mrightbut"}, {116, "mwheelup"}, {117, "mwheeldown"},
    {118, "cleft"}, {119, "cright"}, {120, "cforward"}, {121, "cbackward"}, {122, "cup"}, {123, "cdown"},
    {124, "backspace"}, {125, "parkingbrake"}, {126, "motorbrake"}, {127, "beacon"}, {130, "camera1"},
    {131, "camera2"}, {132, "camera3"}, {133, "camera4"}, {134, "camera5"}, {135, "camera6"}, {136, "camera7"},
    {137, "camera8"}, {138, "camera9"}, {141, "camera_debug"}, {142, "cam_cycle"}, {143, "cam_back"},
    {145, "show_mirrors"}, {146, "show_hud"}, {147, "notebook"}, {148, "help"}, {149, "mc_cam_rot"},
    {150, "gearup"}, {151, "geardown"}, {152, "light"}, {153, "lblinker"}, {154, "rblinker"}, {155, "attach"},
    {157, "cruise_ctrl"}, {158, "start_engine"}, {159, "ingame_hud"}, {160, "nav_map"}, {161, "radio"},
    {162, "hud_mirror"}, {163, "horn"}, {164, "4wayflasher"}, {165, "voice"}, {166, "wipers"}, {167, "lookleft"},
    {168, "lookright"}, {169, "display"}, {171, "npage1"}, {172, "npage2"}, {173, "npage3"}, {174, "npage4"},
};

// Copies what fits and cuts the rest: with size 4, "abcdef" becomes "abc". Null text gives an
// empty string. Bytes behind the terminator keep their old contents.
constexpr void copy_field(char* target, uint32_t size, const char* text)
{
    uint32_t length = 0;
    for (; text && text[length] && length + 1 < size; ++length)
        target[length] = text[length];
    // Written even when nothing was copied, so size must be at least 1.
    target[length] = '\0';
}

// Keys without a name of their own are named "x" and labelled
// "@@i_usrkey@@ " after their index in two lower-case hex digits.
constexpr void name_unnamed_key(input_trigger_t& row, uint32_t index)
{
    constexpr char hex[] = "0123456789abcdef";
    // The index must be below 256, or the first digit would be read from beyond the sixteen in
    // hex. Key 86 gives 86 >> 4 = 5 and 86 & 15 = 6, hence the name "x56".
    const char digits[3] = {hex[index >> 4], hex[index & 15], '\0'};
    char name[4] = {'x', digits[0], digits[1], '\0'};
    char label[16] = "@@i_usrkey@@ ";
    // The prefix fills positions 0 to 12, so the digits go to 13 and 14 and the terminator takes
    // the last of the 16 bytes. A prefix of another length needs these positions changed too.
    label[13] = digits[0];
    label[14] = digits[1];
    label[15] = '\0';
    copy_field(row.name, sizeof row.name, name);
    copy_field(row.label, sizeof row.label, label);
}

// The table stands complete, names and labels in place, before any code
// runs; the rows' names never change after, and neither does their index.
struct trigger_table_t {
    input_trigger_t rows[input_trigger_count];
    input_name_index_t<input_trigger_count> by_name;

    // The order matters: generated names first, then the fixed ones over them, then the index over
    // the final result.
    constexpr trigger_table_t()
    {
        for (uint32_t i = 0; i < input_trigger_count; ++i)
            rows[i].index = i;
        for (uint32_t key = 1; key < 256; ++key)
            name_unnamed_key(rows[key], key);
        // Replaces the generated name and label of the keys listed; run before the loop above, it
        // would lose them again.
        for (const named_row_t& row : named_rows) {
            copy_field(rows[row.index].name, sizeof rows[row.index].name, row.name);
            copy_field(rows[row.index].label, sizeof rows[row.index].label, row.label);
        }
        // Must come last, as the index stores where each name hashes at this moment and does not
        // notice later changes. The names are read through this because trigger_table itself is
        // still being constructed.
        by_name.rebuild([this](uint32_t i) { return static_cast<const char*>(rows[i].name); });
    }
};

// constinit makes the constructor run while compiling, so an entry of named_rows with an index
// beyond the table stops the build.
constinit trigger_table_t trigger_table;
constinit input_impulse_t impulse_table[input_impulse_count];
// Rebuilt whenever an impulse's name changes.
constinit input_name_index_t<input_impulse_count> impulse_index;
// Starts at 1 because an input_named_row_t starts with 0, meaning not yet looked up; equal values
// would make its first get() return null without a search.
constinit uint32_t impulse_names_version = 1;

const char* trigger_name(uint32_t i) { return trigger_table.rows[i].name; }
const char* impulse_name(uint32_t i) { return impulse_table[i].name; }

// The index and the version must change together: without the new version, kept impulse references
// would go on returning the row that had the name before.
void rebuild_impulse_index()
{
    impulse_index.rebuild(impulse_name);
    ++impulse_names_version;
}

}  // namespace

input_trigger_t& input_trigger(uint32_t index)
{
    // The index is unsigned, so a caller's -1 arrives as 4294967295 and is caught by this one
    // test.
    if (index >= input_trigger_count)
        ZL_FATAL("Index outside array boundaries.");
    return trigger_table.rows[index];
}

input_impulse_t& input_impulse(uint32_t number)
{
    if (number >= input_impulse_count)
        ZL_FATAL("Index outside array boundaries.");
    return impulse_table[number];
}

// Works by pointer distance from the first row, so the reference must be to a row of the table
// itself; a copy of a row gives a meaningless number.
uint32_t input_trigger_index(const input_trigger_t& trigger) { return uint32_t(&trigger - trigger_table.rows); }

// As with input_trigger_index, only a reference into impulse_table gives a valid number.
uint32_t input_impulse_number(const input_impulse_t& impulse) { return uint32_t(&impulse - impulse_table); }

// Case is ignored and the first row of that name wins. Null, empty and unknown names all give
// null.
input_trigger_t* input_find_trigger_by_name(const char* name)
{
    if (!name)
        return nullptr;
    const int32_t row = trigger_table.by_name.find(name, trigger_name);
    return row < 0 ? nullptr : &trigger_table.rows[row];
}

// Walks the triggers bound to one impulse: pass null to start, then the last result to go on,
// until null comes back. After row 16 the search resumes at row 17. Impulses are compared by
// address, and a null impulse finds the triggers bound to none.
input_trigger_t* input_find_trigger(const input_trigger_t* previous, const input_impulse_t* impulse)
{
    uint32_t from = previous ? input_trigger_index(*previous) + 1 : 0;
    for (uint32_t i = from; i < input_trigger_count; ++i)
        if (trigger_table.rows[i].impulse == impulse)
            return &trigger_table.rows[i];
    return nullptr;
}

// Walks like input_find_trigger, but matches the whole command text, ignoring case.
input_trigger_t* input_find_trigger_by_command(const input_trigger_t* previous, const char* text)
{
    if (!text)
        return nullptr;
    uint32_t from = previous ? input_trigger_index(*previous) + 1 : 0;
    for (uint32_t i = from; i < input_trigger_count; ++i) {
        const string_dyn_t& command = trigger_table.rows[i].command;
        // Rows without a command are passed over, so an empty text matches nothing instead of
        // every unbound row.
        if (command.c_str()[0] && strcasecmp(command.c_str(), text) == 0)
            return &trigger_table.rows[i];
    }
    return nullptr;
}

// Replaces the text, privilege and binding id together, so that a new command does not inherit the
// rights or id of the old one. Null text clears the command. The trigger's impulse is left alone,
// and the trigger must not be null.
void input_set_trigger_command(const char* text, input_trigger_t* trigger, bool privileged, int32_t binding_id)
{
    trigger->command = string_dyn_t(text ? text : "");
    trigger->privileged = privileged;
    trigger->binding_id = binding_id;
}

uint32_t input_impulse_names_version() { return impulse_names_version; }

// Reads the index, not the table, so a name written straight into an impulse row stays unknown
// here until the next rebuild.
input_impulse_t* input_find_impulse(const char* name)
{
    if (!name)
        return nullptr;
    const int32_t number = impulse_index.find(name, impulse_name);
    return number < 0 ? nullptr : &impulse_table[number];
}

// Null or empty text leaves the impulse without a name. A name too long for the field is cut and
// is then found by its cut form. Each call hashes all the impulse names again.
void input_set_impulse_name(input_impulse_t* impulse, const char* text)
{
    copy_field(impulse->name, sizeof impulse->name, text);
    rebuild_impulse_index();
}

// Puts the compiled names back and drops those set at run time. Only names change; the values and
// presses of the impulses stay.
void input_load_impulse_names()
{
    // Clearing comes first, so that numbers missing from compiled_impulses do not keep an earlier
    // name.
    for (input_impulse_t& impulse : impulse_table)
        impulse.name[0] = '\0';
    // Copies directly instead of calling input_set_impulse_name, which would rebuild the index
    // once for every entry; the single rebuild below covers them all.
    for (const compiled_impulse_t& entry : compiled_impulses)
        copy_field(impulse_table[entry.number].name, sizeof impulse_table[entry.number].name, entry.name);
    rebuild_impulse_index();
}

// Clears the live state only: command, impulse and press_frame stay, so the binding works again at
// the next press.
void input_release_trigger(input_trigger_t& trigger)
{
    trigger.value = 0.0f;
    trigger.down = false;
    trigger.active = false;
    trigger.suppressed = false;
    trigger.release_pending = false;
}

// Joystick 0 is the row TRIGGER_JS1. The label returns to its compiled text and the device data is
// cleared, while the name is untouched, which keeps the trigger index valid.
void input_reset_joystick_row(uint32_t joystick)
{
    // A joystick beyond the rows is ignored here, whereas input_trigger treats a bad index as
    // fatal.
    if (joystick >= input_joystick_trigger_count)
        return;
    input_trigger_t& row = trigger_table.rows[TRIGGER_JS1 + joystick];
    // named_rows is searched by index because its gaps mean an entry's position is not its row
    // number.
    for (const named_row_t& named : named_rows)
        if (named.index == TRIGGER_JS1 + joystick)
            copy_field(row.label, sizeof row.label, named.label);
    row.joystick = input_joystick_data_t();
    row.force_feedback_caps = 0;
}

// Returns all rows to unbound and released. Names and labels are not touched, so the name index
// needs no rebuild.
void input_reset_triggers()
{
    for (uint32_t i = 0; i < input_trigger_count; ++i) {
        input_trigger_t& row = trigger_table.rows[i];
        row.index = i;
        input_release_trigger(row);
        row.press_frame = 0;
        // Null text with no privilege and id 0 is the unbound state.
        input_set_trigger_command(nullptr, &row, false, 0);
        row.impulse = nullptr;
        row.joystick = input_joystick_data_t();
        row.force_feedback_caps = 0;
    }
}

}  // namespace zarel
