// Writes the sample UI scripts as unit text: each line of the source names a
// script and describes its one window, which holds a group with a text view
// showing a localisation key. The same source always gives the same bytes.
//
//   make_ui_scripts <source file> <out folder>
//
// Source lines (blank lines and "#" comments skipped):
//   <script path> <width> <height> <keep_aspect> <text key>
// e.g. "/ui/pause.kul 320 96 center ui_paused".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "write_bytes_file.h"

namespace {

struct script_t {
    std::string path;
    int width = 0;
    int height = 0;
    std::string keep_aspect;
    std::string key;
};

bool plain_word(const std::string& word)
{
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return !word.empty();
}

bool parse_line(const std::string& line, script_t& out, std::string& error)
{
    std::istringstream in(line);
    std::string rest;
    if (!(in >> out.path >> out.width >> out.height >> out.keep_aspect >> out.key) || (in >> rest)) {
        error = "expected: <path> <width> <height> <keep_aspect> <key>";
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
    if (!plain_word(out.key)) {
        error = "the key is made of lower-case letters, digits and '_'";
        return false;
    }
    return true;
}

void rectangle(std::string& text, int left, int right, int top, int bottom)
{
    text += "\tcoords_l: " + std::to_string(left) + "\n\tcoords_r: " + std::to_string(right) +
            "\n\tcoords_t: " + std::to_string(top) + "\n\tcoords_b: " + std::to_string(bottom) + "\n";
}

// Local names (a leading dot): a script may be loaded more than once.
std::string unit_text(const script_t& s)
{
    const int margin = 8;
    std::string text = "KulNunit\n{\n";
    text += "ui::window : .window {\n";
    rectangle(text, 0, s.width, s.height, 0);
    text += "\tkeep_aspect: " + s.keep_aspect + "\n\tmy_children[]: .group\n}\n";
    text += "ui::group : .group {\n\tid: 1\n";
    rectangle(text, 0, s.width, s.height, 0);
    text += "\tmy_children[]: .text\n}\n";
    text += "ui::text : .text {\n\tid: 2\n";
    rectangle(text, margin, s.width - margin, s.height - margin, margin);
    text += "\ttext: \"@@" + s.key + "@@\"\n}\n}\n";
    return text;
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
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        script_t script;
        std::string error;
        if (!parse_line(line, script, error)) {
            std::fprintf(stderr, "make_ui_scripts: %s:%d: %s\n", argv[1], number, error.c_str());
            return 1;
        }
        const std::filesystem::path out = std::filesystem::path(argv[2]) / script.path.substr(1);
        std::error_code failed;
        std::filesystem::create_directories(out.parent_path(), failed);
        const std::string text = unit_text(script);
        if (failed || !write_bytes_file("make_ui_scripts", out.c_str(),
                                        std::vector<unsigned char>(text.begin(), text.end())))
            return 1;
    }
    return 0;
}
