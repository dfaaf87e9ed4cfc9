#include "system/home_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace zarel {

namespace {
std::string home;
}  // namespace

const char* build_home_path()
{
    home.clear();
    const char* user_home = std::getenv("HOME");
    if (!user_home || !*user_home)
        return home.c_str();
    std::string documents = std::string(user_home) + "/Documents";
    mkdir(documents.c_str(), 0755);
    home = documents + "/" + game_title;
    mkdir(home.c_str(), 0755);
    return home.c_str();
}

const char* home_path() { return home.c_str(); }

}  // namespace zarel
