// Reads arbitrary bytes as the map maker's list of places ("/home/pois.txt"
// of the Find dialog). Every place taken must have a name and a finite
// position within reach of the map, y 0; no more places than lines; the
// reader's work must stay linear in the input (one pass), so a long input
// of separators or line ends is as quick as any.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "gamesup/management/editor/dialog/tool_dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<poi_t> pois = read_pois(text);
    size_t lines = 1;
    for (char c : text)
        lines += c == '\r' || c == '\n';
    if (pois.size() > lines) {
        std::fprintf(stderr, "%zu places from %zu lines\n", pois.size(), lines);
        std::abort();
    }
    for (const poi_t& poi : pois) {
        const bool sound = !poi.name.empty() && poi.name.find(';') == std::string::npos && poi.position.y == 0.0f &&
                           map_metres_in_range(poi.position.x) && map_metres_in_range(poi.position.z);
        if (!sound) {
            std::fprintf(stderr, "a place out of reach: '%s' %f %f\n", poi.name.c_str(), double(poi.position.x),
                         double(poi.position.z));
            std::abort();
        }
    }
    return 0;
}
