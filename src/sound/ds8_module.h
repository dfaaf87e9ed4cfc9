// The sound library: its module, the guard process that owns the "ds8"
// device, and the device's console variables.
#pragma once

#include "system/library_module.h"

namespace zarel {
class ds8_device_t;
}  // namespace zarel

namespace zarel::sound {

zarel::library_module_t& get_ds8_module();
// The device the running guard owns; null when there is none.
zarel::ds8_device_t* ds8_device();

}  // namespace zarel::sound

namespace zarel {
using sound::get_ds8_module;
// Phase 1 registers ds8_reverse_stereo, ds8_mix_rate, ds8_mix_depth and
// ds8_mix_channels, phase 2 removes them.
void ds8_register_cvars(int phase);
}  // namespace zarel
