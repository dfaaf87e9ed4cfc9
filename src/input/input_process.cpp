/*
 * Runs the input update on each tick and, on a quit request, releases the device before the
 * dependant chain.
 */
#include "input/input_process.h"

#include "input/input_manager.h"

namespace zarel {

input_process_t::input_process_t() : vprocess(input_process_priority) { set_name("__inp_proc"); }

void input_process_t::tick() { input_update(); }

void input_process_t::system()
{
    if (state != PROCESS_QUIT_REQUESTED || released_)
        return;
    // Set first, so that later calls in the quit state return early.
    released_ = true;
    input_release_device();
    release_dependant_chain(this);
}

input_process_t* spawn_input_process()
{
    auto* process = new input_process_t;
    spawn_process(process);
    vprocess::add_dependant_chain(process);
    return process;
}

}  // namespace zarel
