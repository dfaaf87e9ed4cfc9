/*
 * Logs one error on construction; the header defines every other member inline.
 */
#include "platform/null_dialog_backend.h"

#include "system/log.h"

namespace zarel {

null_dialog_backend_t::null_dialog_backend_t()
{
    log_error("[Editor] No display for the editor's dialogs: every dialog answers Cancel and every question No.");
}

}  // namespace zarel
