// Writes the sample UI scripts as unit text. A "window" line starts a script;
// the view lines after it describe the window's tree: groups, text views and
// buttons with the ids the game's screens look for, their drawing layers and
// their tab order. The same source always gives the same bytes.
//
//   make_ui_scripts <source file> <out folder>
//
// Source lines (blank lines and "#" comments skipped):
//   window <script path> <width> <height> <keep_aspect> [<left> <bottom>]
// UI coordinates are the screen's, so a window's views are written shifted by
// its place (left, bottom; 0 0 when left out) on the reference screen.
//   <group|text> <id> <parent id> <layer> <tab> <left> <right> <top> <bottom> <text key or ->
//   button <id> <parent id> <layer> <tab> <left> <right> <top> <bottom> <caption key or -> [type]
// A button is a template-free ui::button_common (the default looks show its
// caption); its type is normal (the default), check, radio or menu. A check
// button with a look may name two captions joined by '~', shown unchecked
// and checked: the default looks would show the first in both states.
//   frame <id> <parent id> <layer> -1 <left> <right> <top> <bottom> <text key or ->
// A frame (ui::frame, never a tab stop) is drawn with the sample frame images
// around its rectangle; it draws under the views after it on its layer.
//   historyline <id> <parent id> <layer> <tab> <left> <right> <top> <bottom> -
// The console's input line (ui::historyline); its text starts empty.
//   logview <id> <parent id> <layer> -1 <left> <right> <top> <bottom> -
// The newest lines of the program's log (ui::logview).
//   shade <id> <parent id> <layer> -1 <left> <right> <top> <bottom> <AARRGGBB>
// A text view filled with one colour (alpha first), under the views after it
// on its layer: it keeps a text readable over the scene.
//   buttonrow <id> <parent id> <layer> <tab> <left> <right> <top> <bottom> <keys joined by ~> <ids joined by ~>
// A row of template-free buttons (ui::button_row) centred in the rectangle,
// one for each caption key, with the ids in the same order.
//   video <id> <parent id> <layer> -1 <left> <right> <top> <bottom> <stream path> [<mask material path>]
// A video view (ui::video) playing the stream, kept in its proportions
// (centred) on a wide screen.
//   portal <id> <parent id> <layer> -1 <left> <right> <top> <bottom> <script path>
// A window embedding the script's window (ui::portal).
//   <faded|text_common|frame_common|slider_common> <id> <parent id> <layer> <tab> <l> <r> <t> <b> <key or -> [look=<name>]
//   <inputline_common|list_common|droplist_common> <id> <parent id> <layer> <tab> <l> <r> <t> <b> - [look=<name>]
// The template-driven widgets (a faded text is ui_faded_text), the key their
// value; look= links the look template of that unit name. A list_common and
// a droplist_common are groups: a drop list's list is a view line under it.
// A button takes look= too, after its type. A button's or a look-driven
// view's key written "=value" is its value as it stands, not a text key
// (a picture button's first picture, say).
//   gauge <id> <parent id> <layer> -1 <left> <right> <top> <bottom> <material path> [<min>:<max>:<range>]
// A needle (ui_gauge) drawn with the material, turning once round over its
// values 0 to 360, or from the angle min to max over the values 0 to range.
// It turns about the middle of its rectangle, where the hub of the sample
// needle pictures (4 texels in, 28 down) is put.
//   image <id> <parent id> <layer> -1 <left> <right> <top> <bottom> <material path>
// A text view filled with the material's picture, stretched over it.
//   drum <id> <parent id> <layer> -1 <left> <right> <top> <bottom> <material path>
// An odometer digit drum (ui_drum) showing a cell of the material's picture.
//   mirror <id> <parent id> <layer> -1 <left> <right> <top> <bottom> <left|right>
// A rear-view mirror picture (ui_pip) of the player truck's left or right
// mirror camera.
//   map <id> <parent id> <layer> -1 <left> <right> <top> <bottom> -
// The road map (ui_map).
//   vehicle <id> <parent id> <layer> -1 <left> <right> <top> <bottom> -
// The vehicle preview (ui_vehicle).
//   handler <type name>
// The window's handler, a unit of that class with its default keys.
// A view's parent is a group named earlier in the same window, or 0 for the
// window itself; a group's text is "-".
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "write_bytes_file.h"

namespace {

struct view_line_t {
    bool group = false;
    bool button = false;
    std::string button_type = "normal";
    long id = 0;
    long parent = 0;
    long layer = 0;
    long tab = -1;
    long left = 0, right = 0, top = 0, bottom = 0;
    std::string key;  // empty: no text
    bool frame = false;
    bool historyline = false;
    bool logview = false;
    bool shade = false;
    bool buttonrow = false;
    bool video = false;
    bool portal = false;
    bool gauge = false;
    bool vehicle = false;
    bool image = false;
    bool map = false;
    bool drum = false;
    bool mirror = false;
    std::string extra;  // a row's ids, a video's mask
    // A template-driven widget's class; empty for the kinds above.
    std::string common_type;
    bool has_value = false;
    std::string look;  // the look template's unit name; empty: none
    std::vector<size_t> children;
};

// The template-driven kinds: their class, whether they have a value, and
// whether they hold views.
struct common_kind_t {
    const char* kind;
    const char* type;
    bool value;
    bool group;
};
const common_kind_t common_kinds[] = {
    {"faded", "ui_faded_text", true, false},
    {"text_common", "ui::text_common", true, false},
    {"frame_common", "ui::frame_common", true, false},
    {"slider_common", "ui::slider_common", true, false},
    {"inputline_common", "ui::inputline_common", false, false},
    {"list_common", "ui::list_common", false, true},
    {"droplist_common", "ui::droplist_common", false, true},
};

const common_kind_t* find_common_kind(const std::string& kind)
{
    for (const common_kind_t& k : common_kinds)
        if (kind == k.kind)
            return &k;
    return nullptr;
}

bool template_name(const std::string& word)
{
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
            return false;
    return !word.empty() && word.front() != '.' && word.back() != '.';
}

struct script_t {
    std::string path;
    int width = 0;
    int height = 0;
    std::string keep_aspect;
    long left = 0, bottom = 0;  // the window's place on the reference screen
    std::string handler;        // the handler's type name; empty: none
    std::vector<view_line_t> views;
    std::vector<size_t> top_views;     // the window's own children, in order
    std::map<long, size_t> groups;     // group id -> its view
};

bool plain_word(const std::string& word)
{
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return !word.empty();
}

// A data path as the game's file system takes it.
bool plain_path(const std::string& path)
{
    if (path.size() < 2 || path[0] != '/' || path.find("..") != std::string::npos)
        return false;
    for (char c : path)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '/' || c == '.'))
            return false;
    return true;
}

// Entries joined by '~', each a plain word (or, with digits_only, digits).
bool joined_words(const std::string& text, bool digits_only)
{
    std::istringstream entries(text);
    std::string entry;
    bool any = false;
    while (std::getline(entries, entry, '~')) {
        if (digits_only ? entry.empty() || entry.find_first_not_of("0123456789") != std::string::npos
                        : !plain_word(entry))
            return false;
        any = true;
    }
    return any;
}

bool parse_window(std::istringstream& in, script_t& out, std::string& error)
{
    std::string rest;
    if (!(in >> out.path >> out.width >> out.height >> out.keep_aspect)) {
        error = "expected: window <path> <width> <height> <keep_aspect> [<left> <bottom>]";
        return false;
    }
    if ((in >> out.left) && (!(in >> out.bottom) || (in >> rest))) {
        error = "expected: window <path> <width> <height> <keep_aspect> [<left> <bottom>]";
        return false;
    }
    if (out.left < 0 || out.left > 4096 || out.bottom < 0 || out.bottom > 4096) {
        error = "the place must be between 0 and 4096";
        return false;
    }
    if (out.path.size() < 5 || out.path[0] != '/' || out.path.compare(out.path.size() - 4, 4, ".kul") != 0 ||
        out.path.find("..") != std::string::npos) {
        error = "the path must be absolute and end in .kul";
        return false;
    }
    if (out.width <= 0 || out.height <= 0 || out.width > 4096 || out.height > 4096) {
        error = "the size must be between 1 and 4096";
        return false;
    }
    if (out.keep_aspect != "none" && out.keep_aspect != "center" && out.keep_aspect != "left" &&
        out.keep_aspect != "right") {
        error = "keep_aspect is none, center, left or right";
        return false;
    }
    return true;
}

bool parse_view(std::istringstream& in, const std::string& kind, script_t& script, std::string& error)
{
    view_line_t view;
    const common_kind_t* common = find_common_kind(kind);
    const bool group = kind == "group" || (common && common->group);
    view.group = group;
    if (common) {
        view.common_type = common->type;
        view.has_value = common->value;
    }
    view.button = kind == "button";
    view.frame = kind == "frame";
    view.historyline = kind == "historyline";
    view.logview = kind == "logview";
    view.shade = kind == "shade";
    view.buttonrow = kind == "buttonrow";
    view.video = kind == "video";
    view.portal = kind == "portal";
    view.gauge = kind == "gauge";
    view.vehicle = kind == "vehicle";
    view.image = kind == "image";
    view.map = kind == "map";
    view.drum = kind == "drum";
    view.mirror = kind == "mirror";
    std::string key;
    std::string rest;
    if (!(in >> view.id >> view.parent >> view.layer >> view.tab >> view.left >> view.right >> view.top >>
          view.bottom >> key)) {
        error = "expected: <group|text|button|frame> <id> <parent> <layer> <tab> <left> <right> <top> <bottom> "
                "<key or ->";
        return false;
    }
    if (view.button && (in >> rest) && !rest.starts_with("look=")) {
        if (rest != "normal" && rest != "check" && rest != "radio" && rest != "menu") {
            error = "a button's type is normal, check, radio or menu";
            return false;
        }
        view.button_type = rest;
        rest.clear();
        in >> rest;
    } else if (common) {
        in >> rest;
    }
    if ((view.button || common) && !rest.empty()) {
        if (!rest.starts_with("look=") || !template_name(rest.substr(5))) {
            error = "look= names a template unit in lower-case letters, digits, '_' and '.'";
            return false;
        }
        view.look = rest.substr(5);
    }
    if (view.buttonrow && !(in >> view.extra)) {
        error = "a button row's ids follow its caption keys";
        return false;
    }
    if ((view.video || view.gauge) && (in >> rest))
        view.extra = rest;
    if (view.gauge && !view.extra.empty()) {
        float a = 0.0f, b = 0.0f, c = 0.0f;
        char tail = 0;
        if (std::sscanf(view.extra.c_str(), "%f:%f:%f%c", &a, &b, &c, &tail) != 3 || !(c > 0.0f)) {
            error = "a gauge's angles and range are <min>:<max>:<range>, the range above 0";
            return false;
        }
    }
    if (in >> rest) {
        error = "the line has words after its last field";
        return false;
    }
    const auto in_range = [](long v) { return v >= -4096 && v <= 8192; };
    if (view.id < 0 || view.id > 0xffffffffL || !in_range(view.layer) || !in_range(view.tab) ||
        !in_range(view.left) || !in_range(view.right) || !in_range(view.top) || !in_range(view.bottom)) {
        error = "a number is out of range";
        return false;
    }
    if (view.buttonrow) {
        if (!joined_words(key, false) || !joined_words(view.extra, true)) {
            error = "a button row's captions are keys and its ids numbers, each joined by '~'";
            return false;
        }
    } else if (view.mirror) {
        if (key != "left" && key != "right") {
            error = "a mirror is left or right";
            return false;
        }
    } else if (view.video || view.portal || view.gauge || view.image || view.drum) {
        if (!plain_path(key) || (view.video && !view.extra.empty() && !plain_path(view.extra))) {
            error = "a path is absolute, of lower-case letters, digits, '_', '.' and '/'";
            return false;
        }
    } else if (view.shade) {
        const bool hex = key.size() == 8 && key.find_first_not_of("0123456789abcdef") == std::string::npos;
        if (!hex) {
            error = "a shade's colour is eight lower-case hexadecimal digits, alpha first";
            return false;
        }
    } else if (view.button && key.find('~') != std::string::npos) {
        if (view.button_type != "check" || view.look.empty() || std::count(key.begin(), key.end(), '~') != 1 ||
            !joined_words(key, false)) {
            error = "two captions joined by '~' are a check button's with a look, unchecked then checked";
            return false;
        }
    } else if (key.size() > 1 && key[0] == '=') {
        if (!(view.button || (common && common->value)) || !template_name(key.substr(1))) {
            error = "a value written as it stands ('=' and lower-case letters, digits, '_' and '.') is a button's or "
                    "a look-driven view's";
            return false;
        }
    } else if (key != "-" && (group || view.historyline || view.logview || view.vehicle || view.map || (common && !common->value) ||
                                !plain_word(key))) {
        error = "the text is '-' or a key of lower-case letters, digits and '_' (a group, a history line and a "
                "log view have none)";
        return false;
    }
    view.key = key == "-" ? "" : key;
    const size_t index = script.views.size();
    if (view.parent == 0) {
        script.top_views.push_back(index);
    } else {
        const auto parent = script.groups.find(view.parent);
        if (parent == script.groups.end()) {
            error = "the parent is no group named before in this window";
            return false;
        }
        script.views[parent->second].children.push_back(index);
    }
    if (group) {
        if (view.id == 0 || !script.groups.emplace(view.id, index).second) {
            error = "a group needs an id of its own in its window";
            return false;
        }
    }
    script.views.push_back(view);
    return true;
}

bool parse_handler(std::istringstream& in, script_t& script, std::string& error)
{
    std::string type;
    std::string rest;
    if (!(in >> type) || (in >> rest)) {
        error = "expected: handler <type name>";
        return false;
    }
    for (char c : type)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':')) {
            error = "a handler's type name is lower-case letters, digits, '_' and ':'";
            return false;
        }
    if (!script.handler.empty()) {
        error = "a window has one handler";
        return false;
    }
    script.handler = type;
    return true;
}

void rectangle(std::string& text, long left, long right, long top, long bottom)
{
    text += "\tcoords_l: " + std::to_string(left) + "\n\tcoords_r: " + std::to_string(right) +
            "\n\tcoords_t: " + std::to_string(top) + "\n\tcoords_b: " + std::to_string(bottom) + "\n";
}

// The frame kind's look: the sample frame images, a little translucent.
const char* const frame_images = "\tcolor: 0xe0ffffff\n"
                                 "\tcorner: \"/system/ui/default/frame_corner.mat\"\n"
                                 "\tvline: \"/system/ui/default/frame_vline.mat\"\n"
                                 "\thline: \"/system/ui/default/frame_hline.mat\"\n";

// Local names (a leading dot): a script may be loaded more than once.
std::string local_name(size_t index) { return ".v" + std::to_string(index); }

std::string unit_text(const script_t& s)
{
    std::string text = "KulNunit\n{\n";
    text += "ui::window : .window {\n";
    rectangle(text, s.left, s.left + s.width, s.bottom + s.height, s.bottom);
    text += "\tkeep_aspect: " + s.keep_aspect + "\n";
    if (!s.handler.empty())
        text += "\twindow_handler: .handler\n";
    for (size_t child : s.top_views)
        text += "\tmy_children[]: " + local_name(child) + "\n";
    text += "}\n";
    if (!s.handler.empty())
        text += s.handler + " : .handler {\n}\n";
    for (size_t i = 0; i < s.views.size(); ++i) {
        const view_line_t& v = s.views[i];
        const char* type = !v.common_type.empty() ? v.common_type.c_str()
                           : v.group         ? "ui::group"
                           : v.buttonrow     ? "ui::button_row"
                           : v.video         ? "ui::video"
                           : v.portal        ? "ui::portal"
                           : v.gauge         ? "ui_gauge"
                           : v.vehicle       ? "ui_vehicle"
                           : v.map           ? "ui_map"
                           : v.drum          ? "ui_drum"
                           : v.mirror        ? "ui_pip"
                           : v.button      ? "ui::button_common"
                           : v.frame       ? "ui::frame"
                           : v.historyline ? "ui::historyline"
                           : v.logview     ? "ui::logview"
                                           : "ui::text";
        text += std::string(type) + " : " + local_name(i) + " {\n";
        text += "\tid: " + std::to_string(v.id) + "\n";
        rectangle(text, s.left + v.left, s.left + v.right, s.bottom + v.top, s.bottom + v.bottom);
        if (v.layer != 0)
            text += "\tlayer: " + std::to_string(v.layer) + "\n";
        if (v.frame)
            text += frame_images;
        if (v.tab >= 0 && !v.group && !v.frame && !v.logview && !v.video && !v.portal && !v.gauge && !v.vehicle &&
            !v.map && !v.image && !v.drum && !v.mirror)
            text += "\ttab: " + std::to_string(v.tab) + "\n";
        for (size_t child : v.children)
            text += "\tmy_children[]: " + local_name(child) + "\n";
        const std::string shown = v.image ? "<img src=" + v.key + " xscale=stretch yscale=stretch>"
                                  : v.shade        ? "<img src=/system/ui/default/uidefault.mat xscale=repeat "
                                                     "yscale=repeat color=" + v.key + ">"
                                  : v.key.empty()  ? std::string()
                                  : v.key[0] == '=' ? v.key.substr(1)
                                                    : "@@" + v.key + "@@";
        if (!v.look.empty())
            text += "\tlook_template: " + v.look + "\n";
        if (v.buttonrow) {
            std::string labels;
            std::istringstream keys(v.key);
            for (std::string entry; std::getline(keys, entry, '~');)
                labels += (labels.empty() ? "@@" : "~@@") + entry + "@@";
            text += "\tvalue_list: \"" + labels + "\"\n\tid_list: \"" + v.extra + "\"\n";
        } else if (v.video) {
            text += "\tvideo_stream: \"" + v.key + "\"\n\tkeep_aspect: center\n";
            if (!v.extra.empty())
                text += "\tmask: \"" + v.extra + "\"\n";
        } else if (v.portal) {
            text += "\tchild_path: \"" + v.key + "\"\n";
        } else if (v.gauge) {
            std::string angles = "0:360:360";
            if (!v.extra.empty())
                angles = v.extra;
            std::istringstream parts(angles);
            std::string min, max, range;
            std::getline(parts, min, ':');
            std::getline(parts, max, ':');
            std::getline(parts, range, ':');
            text += "\tmaterial: \"" + v.key + "\"\n\tmin: " + min + "\n\tmax: " + max + "\n\trange: " + range + "\n";
            text += "\txref_pos: 4\n\tyref_pos: 28\n";
        } else if (v.drum) {
            // The HUD writes the drum's turn; it shows nothing before.
            text += "\tmaterial: \"" + v.key + "\"\n";
        } else if (v.mirror) {
            text += std::string("\tleft_mirror: ") + (v.key == "left" ? "true" : "false") + "\n";
        } else if (v.vehicle || v.map) {
            // A preview shows a job, never a text.
        } else if (v.button) {
            if (v.button_type != "normal")
                text += "\tbutton_type: " + v.button_type + "\n";
            if (const size_t joint = v.key.find('~'); joint != std::string::npos)
                text += "\tvalue: \"@@" + v.key.substr(0, joint) + "@@\"\n\tvalue2: \"@@" + v.key.substr(joint + 1) +
                        "@@\"\n";
            else
                text += "\tvalue: \"" + shown + "\"\n";
        } else if (!v.common_type.empty()) {
            if (v.has_value)
                text += "\tvalue: \"" + shown + "\"\n";
        } else if (!v.group && !v.historyline && !v.logview) {
            text += "\ttext: \"" + shown + "\"\n";
        }
        text += "}\n";
    }
    text += "}\n";
    return text;
}

bool write_script(const script_t& script, const char* out_folder)
{
    const std::filesystem::path out = std::filesystem::path(out_folder) / script.path.substr(1);
    std::error_code failed;
    std::filesystem::create_directories(out.parent_path(), failed);
    const std::string text = unit_text(script);
    return !failed &&
           write_bytes_file("make_ui_scripts", out.c_str(), std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_ui_scripts <source file> <out folder>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "make_ui_scripts: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<script_t> scripts;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::string error;
        bool ok = false;
        if (kind == "window") {
            scripts.emplace_back();
            ok = parse_window(words, scripts.back(), error);
        } else if (kind == "handler") {
            if (scripts.empty())
                error = "a handler line comes after its window line";
            else
                ok = parse_handler(words, scripts.back(), error);
        } else if (kind == "group" || kind == "text" || kind == "button" || kind == "frame" ||
                   kind == "historyline" || kind == "logview" || kind == "shade" || kind == "buttonrow" ||
                   kind == "video" || kind == "portal" || kind == "gauge" || kind == "vehicle" ||
                   kind == "image" || kind == "map" || kind == "drum" || kind == "mirror" || find_common_kind(kind)) {
            if (scripts.empty())
                error = "a view line comes after its window line";
            else
                ok = parse_view(words, kind, scripts.back(), error);
        } else {
            error = "a line starts with window, handler, group, text, button, frame, historyline, logview, shade, "
                    "buttonrow, video, portal, gauge, image, drum, mirror, map, vehicle or a template-driven kind (faded, text_common, frame_common, "
                    "slider_common, inputline_common, list_common, droplist_common)";
        }
        if (!ok) {
            std::fprintf(stderr, "make_ui_scripts: %s:%d: %s\n", argv[1], number, error.c_str());
            return 1;
        }
    }
    for (const script_t& script : scripts)
        if (!write_script(script, argv[2]))
            return 1;
    return 0;
}
