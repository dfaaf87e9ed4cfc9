// make_dialog_templates <folder>
// make_dialog_templates --editor <source-folder> <data-root>
// make_dialog_templates --fill-resources <root>
//
// The second form makes the editor's templates: every "<number>.dlg" of the
// source folder is read by the editor's own reader, so a source that breaks
// a rule stops the build, and written through its writer to
// "<data-root>/def/editor/dialog/<number>.dlg", in number order.
//
// The first form writes the two test templates of the editor's dialog framework through the
// reader's own writer: "test_modeless.dlg" (template 100, a property dialog
// as an item opens it beside the game) and "test_modal.dlg" (template 111, a
// settings dialog run to its end), between them every kind of control and
// every flag. The tests of the dialog back ends and the template fuzz target
// start from them. Fixed values, so the same bytes at every run.
//
// With --fill-resources it writes, below a data root, the small world
// definitions the dialogs' combo fills are tried on:
// "def/world/terrain_material.kul" (three materials after the default the
// list's loading puts first, one of them the "notfound.mat" fallback by
// name), "def/world/terrain_profile.kul" (two profiles, one without a name)
// and "def/world/vegetation.kul" (two vegetation entries).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialog_template.h"
#include "write_bytes_file.h"

namespace {

using namespace zarel;
using kind = dialog_control_kind_t;

dialog_control_t control(kind k, int id, const char* label, int x, int y, int w, int h, uint32_t flags = 0,
                         int group = 0)
{
    dialog_control_t c;
    c.kind = k;
    c.id = id;
    c.label = label;
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    c.flags = flags;
    c.radio_group = group;
    return c;
}

dialog_template_t modeless_template()
{
    dialog_template_t d;
    d.id = 100;
    d.caption = "Test \"Road\" Properties";
    d.width = 300;
    d.height = 220;
    d.controls = {
        control(kind::group, -1, "Look", 4, 4, 292, 80),
        control(kind::label, -1, "Material:", 10, 16, 40, 10),
        control(kind::combo, 1020, "", 52, 14, 120, 100, dialog_flag_sorted),
        control(kind::combo, 1021, "", 52, 30, 120, 100),
        control(kind::combo, 1022, "", 52, 46, 120, 100, dialog_flag_sorted | dialog_flag_owner_draw),
        control(kind::label, 900, "Width:", 180, 16, 40, 10),
        control(kind::edit, 1000, "", 222, 14, 60, 12),
        control(kind::edit, 1001, "", 222, 30, 60, 12, dialog_flag_digits),
        control(kind::check, 1130, "Bridge", 10, 66, 60, 10, dialog_flag_three_state),
        control(kind::check, 1131, "Hidden", 80, 66, 60, 10, dialog_flag_three_state | dialog_flag_disabled),
        control(kind::list, 1070, "", 10, 90, 140, 80, dialog_flag_sorted | dialog_flag_multi),
        control(kind::radio, 1090, "Left", 160, 90, 50, 10, 0, 1),
        control(kind::radio, 1091, "Right", 160, 102, 50, 10, 0, 1),
        control(kind::button, 1050, "Pick...", 220, 90, 60, 14),
        control(kind::trackbar, 1120, "", 160, 120, 120, 12),
        control(kind::button, 890, "Set as Defaults", 10, 196, 70, 14),
        control(kind::button, 891, "Use Defaults", 84, 196, 70, 14),
        control(kind::button, 1, "OK", 170, 196, 60, 14, dialog_flag_default),
        control(kind::button, 2, "Cancel", 234, 196, 60, 14),
    };
    return d;
}

dialog_template_t modal_template()
{
    dialog_template_t d;
    d.id = 111;
    d.caption = "Test Settings";
    d.width = 248;
    d.height = 180;
    d.controls = {
        control(kind::group, 901, "Sun", 4, 4, 240, 60),
        control(kind::label, 902, "", 10, 16, 109, 30, dialog_flag_owner_draw),
        control(kind::trackbar, 1120, "", 124, 16, 110, 12),
        control(kind::trackbar, 1121, "", 124, 32, 110, 12, dialog_flag_disabled),
        control(kind::trackbar, 1122, "", 236, 8, 8, 50),
        control(kind::list, 1071, "", 10, 70, 110, 60, dialog_flag_sorted | dialog_flag_owner_draw),
        control(kind::radio, 1092, "Day", 130, 70, 50, 10, 0, 2),
        control(kind::radio, 1093, "Night", 130, 82, 50, 10, 0, 2),
        control(kind::radio, 1094, "Dawn", 130, 94, 50, 10, dialog_flag_disabled, 2),
        control(kind::check, 1132, "Drop to ground", 130, 110, 100, 10),
        control(kind::button, 1051, "Colour", 130, 124, 60, 14, dialog_flag_owner_draw),
        control(kind::button, 892, "Apply", 10, 160, 60, 14),
        control(kind::button, 1, "Save And Close", 80, 160, 80, 14, dialog_flag_default),
        control(kind::button, 2, "Cancel", 170, 160, 70, 14),
    };
    return d;
}

bool write_template(const std::string& folder, const char* name, const dialog_template_t& dialog)
{
    std::string error;
    const std::string text = write_dialog_template(dialog, error);
    if (text.empty()) {
        std::fprintf(stderr, "make_dialog_templates: %s breaks a rule: %s\n", name, error.c_str());
        return false;
    }
    return write_bytes_file("make_dialog_templates", (folder + "/" + name).c_str(),
                            std::vector<unsigned char>(text.begin(), text.end()));
}

// The editor's templates from their sources; false at the first that
// cannot be read, breaks a rule or holds another number than its name.
bool make_editor_templates(const std::string& sources, const std::string& root)
{
    namespace fs = std::filesystem;
    std::error_code failed;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(sources, failed))
        if (entry.is_regular_file() && entry.path().extension() == ".dlg")
            files.push_back(entry.path());
    if (failed) {
        std::fprintf(stderr, "make_dialog_templates: cannot list %s: %s\n", sources.c_str(), failed.message().c_str());
        return false;
    }
    std::sort(files.begin(), files.end());
    const std::string folder = root + "/def/editor/dialog";
    fs::create_directories(folder, failed);
    if (failed) {
        std::fprintf(stderr, "make_dialog_templates: cannot make %s: %s\n", folder.c_str(), failed.message().c_str());
        return false;
    }
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        dialog_template_t dialog;
        std::string error;
        if (!in || !read_dialog_template(text.str(), dialog, error)) {
            std::fprintf(stderr, "make_dialog_templates: %s: %s\n", file.c_str(), error.c_str());
            return false;
        }
        if (file.stem().string() != std::to_string(dialog.id)) {
            std::fprintf(stderr, "make_dialog_templates: %s holds dialog %d\n", file.c_str(), dialog.id);
            return false;
        }
        if (!write_template(folder, file.filename().c_str(), dialog))
            return false;
    }
    return true;
}

bool write_text(const std::string& path, const std::string& text)
{
    return write_bytes_file("make_dialog_templates", path.c_str(),
                            std::vector<unsigned char>(text.begin(), text.end()));
}

bool write_fill_resources(const std::string& root)
{
    const std::string folder = root + "/def/world/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "make_dialog_templates: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return false;
    }
    return write_text(folder + "terrain_material.kul",
                      "KulNunit {\n"
                      "terrain_materials : terrain {\n"
                      " material[]: \"/model/test/cube.mat\"\n"
                      " material[]: \"/model/test/skin.mat\"\n"
                      " material[]: \"/system/notfound/notfound.mat\"\n"
                      " material[]: \"/model/test/body.mat\"\n"
                      "}\n}\n") &&
           write_text(folder + "terrain_profile.kul",
                      "KulNunit {\n"
                      "terrain_profile : t_hill {\n name: \"Hill\"\n height[]: 1\n step[]: 1\n}\n"
                      "terrain_profile : t_plain {\n height[]: 0\n step[]: 1\n}\n"
                      "}\n") &&
           write_text(folder + "vegetation.kul",
                      "KulNunit {\n"
                      "vegetation_data : v_a {\n name: \"Trees\"\n wrap_size: 10\n}\n"
                      "vegetation_data : v_b {\n name: \"Bushes\"\n wrap_size: 10\n}\n"
                      "}\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--editor")
        return make_editor_templates(argv[2], argv[3]) ? 0 : 1;
    if (argc == 3 && std::string(argv[1]) == "--fill-resources")
        return write_fill_resources(argv[2]) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_dialog_templates <folder>\n"
                             "       make_dialog_templates --editor <source-folder> <data-root>\n"
                             "       make_dialog_templates --fill-resources <root>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = write_template(folder, "test_modeless.dlg", modeless_template()) &&
                    write_template(folder, "test_modal.dlg", modal_template());
    return ok ? 0 : 1;
}
