// The ODE server: ODE's global set-up and tear-down around the layer's
// server. ODE allocates on the engine heap through its hooks, so the heap's
// byte count covers the solver; its error and debug reports end the program
// through the fatal report, its messages are logged.
#include <cstdarg>
#include <cstdio>

#include "gamesup/physics/ode/ode_objects.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "system/log.h"
#include "system/system_memory.h"

namespace zarel {

namespace {

void* ode_alloc(dsizeint size) { return mem_alloc(size); }

void* ode_realloc(void* block, dsizeint, dsizeint size) { return mem_realloc(block, size); }

void ode_free(void* block, dsizeint) { mem_free(block); }

[[noreturn]] void ode_fatal(int number, const char* format, va_list arguments)
{
    char text[512];
    char message[640];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::snprintf(message, sizeof message, "ODE error %d: %s", number, text);
    fatal_report("ode", 0, "ode", message);
}

void ode_message(int number, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    log_warning("[Ode] Message %d: %s", number, text);
}

}  // namespace

ode_server_t::ode_server_t()
{
    log_info("[Ode] Starting physics server: Open Dynamics Engine (svn revision 1119)");
    // The hooks come first: nothing ODE allocates may reach the C heap
    // around them, or a block would be freed by the wrong hand.
    dSetAllocHandler(ode_alloc);
    dSetReallocHandler(ode_realloc);
    dSetFreeHandler(ode_free);
    dSetErrorHandler(ode_fatal);
    dSetDebugHandler(ode_fatal);
    dSetMessageHandler(ode_message);
    if (!dInitODE2(0) || !dAllocateODEDataForThread(dAllocateMaskAll))
        log_error("[Ode] The solver could not set up its data.");
}

ode_server_t::~ode_server_t()
{
    // A scene left over keeps no world to step: it is the layer's report.
    dCloseODE();
}

std::unique_ptr<physics_scene_t> ode_server_t::new_scene() { return std::make_unique<ode_scene_t>(); }

std::unique_ptr<physics_server_t> create_ode_physics_server() { return std::make_unique<ode_server_t>(); }

}  // namespace zarel
