// The language window "/ui/language.kul", which offers the language folders
// when there is more than one to choose from.
#pragma once

#include <cstdint>

namespace zarel {

constexpr const char* language_script_path = "/ui/language.kul";
constexpr const char* language_window_name = "selection";
constexpr const char* language_window_class = "language";
constexpr uint32_t language_show_flags = 8;

}  // namespace zarel
