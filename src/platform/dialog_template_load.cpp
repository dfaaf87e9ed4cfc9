// Apart from the reader so that the data tool, which cannot link the engine's
// log, builds the reader alone.
#include "platform/dialog_template.h"
#include "system/log.h"

namespace zarel {

bool load_dialog_template(std::string_view text, const char* file_name, dialog_template_t& out)
{
    std::string error;
    if (read_dialog_template(text, out, error))
        return true;
    log_error("[Editor] Dialog template '%s' refused: %s.", file_name ? file_name : "?", error.c_str());
    return false;
}

}  // namespace zarel
