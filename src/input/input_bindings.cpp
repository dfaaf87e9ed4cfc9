#include "input/input_bindings.h"

#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {

namespace {
const char* const default_bindings_path = "/home/controls.def";

bool has_path(const char* path) { return path && *path; }
}  // namespace

bool input_load_bindings(const char* profile_path)
{
    if (!game_bindings_document)
        game_bindings_document = new def_document_t(false);
    if (has_path(profile_path) && fs_file_exists(profile_path)) {
        if (game_bindings_document->load_file(profile_path))
            return true;
        log_warning("[inp] Can not read game bindings '%s'. Will fall back to the default location '%s'.",
                    profile_path, default_bindings_path);
    }
    if (fs_file_exists(default_bindings_path) && !game_bindings_document->load_file(default_bindings_path)) {
        log_error("[inp] Can not read game bindings '%s'", default_bindings_path);
        return false;
    }
    return true;
}

bool input_save_bindings(const char* profile_path)
{
    if (!game_bindings_document)
        return true;
    const char* path = has_path(profile_path) ? profile_path : default_bindings_path;
    const bool saved = game_bindings_document->save(path);
    if (!saved)
        log_error("[inp] Cannot save '%s'", path);
    delete game_bindings_document;
    game_bindings_document = nullptr;
    return saved;
}

}  // namespace zarel
