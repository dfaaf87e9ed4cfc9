// The memory server, process "mm": owner of the resource memory. Every library
// guard keeps it alive, so it is the last service to stop.
#pragma once

#include "system/process.h"

namespace zarel {

class memory_server_t : public vprocess {
public:
    memory_server_t();
    ~memory_server_t() override;
};

memory_server_t* current_memory_server();

}  // namespace zarel
