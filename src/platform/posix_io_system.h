// The POSIX stand-in for the completion-port back end. Only the test seam is
// public; the system itself comes from create_io_system().
#pragma once

#include <cstdint>

namespace zarel {

// Called on the IO thread as each slice is issued (null turns it off); lets
// tests see how requests are cut and interleaved.
using io_slice_observer_t = void (*)(const void* request, uint64_t bytes, bool write, uint32_t in_flight);
void set_io_slice_observer(io_slice_observer_t observer);

}  // namespace zarel
