// Rows of the trigger and impulse tables found by name without walking the
// table: the truck, its cab and its cameras ask for some thirty names a
// frame, and a walk over hundreds of rows each time was a tenth of the
// drive's frame. The index answers exactly what the walk answered, the
// first row whose name equals the asked one ignoring case (strcasecmp), so
// it must be rebuilt whenever a row's name changes.
#pragma once

#include <strings.h>

#include <bit>
#include <cstdint>

namespace zarel {

// Names equal ignoring case hash alike: ASCII letters fold, and every byte
// outside ASCII counts as one value, so the hash never depends on how the
// locale folds them; strcasecmp has the last word.
constexpr uint32_t input_name_hash(const char* name)
{
    uint32_t hash = 2166136261u;
    for (; *name; ++name) {
        auto c = static_cast<unsigned char>(*name);
        if (c >= 0x80)
            c = 0x80;
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + ('a' - 'A'));
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

// Open addressing over row numbers, every named row in table order. Rows of
// one name share their first slot, and a later row always lies further
// along the probe than an earlier one (nothing is ever removed), so the
// first match on the probe is the table's first row of that name.
template <uint32_t Rows>
class input_name_index_t {
public:
    static constexpr uint32_t capacity = std::bit_ceil(Rows * 2);

    // name_of(i) is row i's name; an empty name is never found.
    template <class NameOf>
    constexpr void rebuild(NameOf name_of)
    {
        for (uint16_t& slot : slots_)
            slot = 0;
        for (uint32_t row = 0; row < Rows; ++row) {
            const char* name = name_of(row);
            if (!name[0])
                continue;
            uint32_t at = input_name_hash(name) & (capacity - 1);
            while (slots_[at] != 0)
                at = (at + 1) & (capacity - 1);
            slots_[at] = static_cast<uint16_t>(row + 1);
        }
    }

    // The first row of that name, or -1.
    template <class NameOf>
    int32_t find(const char* name, NameOf name_of) const
    {
        if (!name[0])
            return -1;
        for (uint32_t at = input_name_hash(name) & (capacity - 1); slots_[at] != 0; at = (at + 1) & (capacity - 1)) {
            const uint32_t row = slots_[at] - 1u;
            if (strcasecmp(name_of(row), name) == 0)
                return static_cast<int32_t>(row);
        }
        return -1;
    }

private:
    static_assert(Rows < 0xffff, "rows are kept as 16-bit numbers");
    // Row + 1; 0 is a free slot.
    uint16_t slots_[capacity] = {};
};

}  // namespace zarel
