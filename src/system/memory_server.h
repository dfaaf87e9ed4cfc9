// The memory server, process "mm": owner of the resource memory. Every library
// guard keeps it alive, so it is the last service to stop.
#pragma once

#include "system/process.h"

namespace zarel {

class unit_bank_t;
class unit_system_t;

// Keeps a unit type registry and a unit system of its own for the resource
// units, made before any other system (slot 0 in a normal run).
class memory_server_t : public vprocess {
public:
    memory_server_t();
    ~memory_server_t() override;

    unit_system_t* unit_system() const { return units_; }
    unit_bank_t* unit_bank() const { return bank_; }

private:
    unit_bank_t* bank_;
    unit_system_t* units_;
};

memory_server_t* current_memory_server();

}  // namespace zarel
