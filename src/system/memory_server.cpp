#include "system/memory_server.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {
memory_server_t* current = nullptr;
}  // namespace

memory_server_t::memory_server_t() : vprocess(0), bank_(new unit_bank_t), units_(new unit_system_t(*bank_))
{
    set_name("mm");
    current = this;
}

memory_server_t::~memory_server_t()
{
    if (current == this)
        current = nullptr;
    delete units_;
    delete bank_;
}

memory_server_t* current_memory_server() { return current; }

}  // namespace zarel
