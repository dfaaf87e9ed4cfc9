/*
 * Finds the user's documents folder from the environment and the user-dirs settings, and builds
 * the game's folder path below it. The two find functions only compute paths, while the build
 * creates the folders and keeps the result in one shared string. That string is what the plain
 * accessor hands out, so it is empty until a build has succeeded in making the documents folder.
 */
#include "system/home_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "zlcore/strings/mstring.h"

namespace zarel {

namespace {

constinit string_dyn_t home;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents". The value
// is either "$HOME/..." or an absolute path; anything else is ignored, as
// xdg-user-dirs itself does.
bool documents_from_line(const std::string& line, const std::string& user_home, std::string& folder)
{
    static const char key[] = "XDG_DOCUMENTS_DIR";
    size_t at = line.find_first_not_of(" \t");
    // A "#" comment line fails here, since the key must be the first thing after the blanks. A
    // longer name that starts with the key passes and fails at the "=" test.
    if (at == std::string::npos || line.compare(at, sizeof key - 1, key) != 0)
        return false;
    at = line.find_first_not_of(" \t", at + sizeof key - 1);
    if (at == std::string::npos || line[at] != '=')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line[at] != '"')
        return false;
    size_t close = line.find('"', at + 1);
    if (close == std::string::npos)
        return false;
    std::string value = line.substr(at + 1, close - at - 1);
    // The character after $HOME is tested so that "$HOMEWORK/x" is not taken for the home folder;
    // a bare "$HOME" is accepted.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
        value = user_home + value.substr(5);
    else if (value.empty() || value[0] != '/')
        return false;
    // "/data/docs//" becomes "/data/docs", so that appending "/" and a name gives one slash; a
    // lone "/" is kept.
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    folder = value;
    return true;
}

bool make_folder(const std::string& path)
{
    // Creates one level only, so the parent must exist. When the path already exists mkdir fails,
    // and the stat below accepts it if it is a directory.
    if (mkdir(path.c_str(), 0755) == 0)
        return true;
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string find_documents_folder()
{
    std::string user_home = environment("HOME");
    if (user_home.empty())
        return {};
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty())
        config = user_home + "/.config";
    std::ifstream settings(config + "/user-dirs.dirs");
    std::string line;
    std::string folder;
    // The last setting wins, as when the file is read as shell assignments.
    while (std::getline(settings, line))
        documents_from_line(line, user_home, folder);
    return folder.empty() ? user_home + "/Documents" : folder;
}

std::string find_home_path()
{
    std::string documents = find_documents_folder();
    return documents.empty() ? documents : documents + "/" + game_title;
}

const char* build_home_path()
{
    // Cleared first, so that an early return leaves an empty path and not the one of an earlier
    // call.
    home.assign_cstr("");
    std::string documents = find_documents_folder();
    if (documents.empty() || !make_folder(documents))
        return home.c_str();
    const std::string folder = documents + "/" + game_title;
    home.assign_cstr(folder.c_str());
    make_folder(folder);
    return home.c_str();
}

const char* home_path() { return home.c_str(); }

}  // namespace zarel
