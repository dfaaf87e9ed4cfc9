#include "system/memory_server.h"

namespace zarel {

namespace {
memory_server_t* current = nullptr;
}  // namespace

memory_server_t::memory_server_t() : vprocess(0)
{
    set_name("mm");
    current = this;
}

memory_server_t::~memory_server_t()
{
    if (current == this)
        current = nullptr;
}

memory_server_t* current_memory_server() { return current; }

}  // namespace zarel
