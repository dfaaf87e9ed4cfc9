// An open file as the readers and writers of the engine see it: sequential
// reads and writes of whole blocks. The devices provide the implementations.
#pragma once

#include <cstdint>

namespace zarel {

class file_t {
public:
    virtual ~file_t() = default;

    // A null buffer skips the bytes: they are read and thrown away, so a
    // reader can step over a record it does not want.
    virtual bool read(void* buffer, uint64_t size) = 0;
    virtual bool write(const void* buffer, uint64_t size) = 0;
};

}  // namespace zarel
