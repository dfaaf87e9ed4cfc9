// Stand-in until the canvas hands out its 2D camera packets: the compiled
// prototypes then carry no packet array. Replace the body by the canvas's
// packet array and delete this note when it lands.
#include "render/zml_bin_buffer.h"

namespace zarel {

const array_t<link_ptr_t<parameter_packet_u>>* zml_bin_packets() { return nullptr; }

}  // namespace zarel
