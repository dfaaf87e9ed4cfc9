// Reading text files that may be stored scrambled: a file with the header is
// turned back into its plain text, any other file is plain text already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ufs/cipher_stream.h"

namespace zarel {

// A text block: a 32-bit length followed by that many plain bytes, no
// terminating zero; one heap array owned by the caller.
using cipher_text_t = std::unique_ptr<uint8_t[]>;
inline uint32_t cipher_text_length(const uint8_t* block)
{
    return uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24;
}
inline const char* cipher_text_data(const uint8_t* block) { return reinterpret_cast<const char*>(block + 4); }

// A text block of the payload's length: a plain header copies the payload, a
// scrambled one descrambles it. Without a header the data's own header is
// looked for first and skipped. Null when the memory cannot be had.
cipher_text_t cipher_decode(const void* payload, size_t length, const cipher_header_t* header);

// Reads the whole file through the root device into a new buffer (replacing
// out); its length, or -1 after a message.
int64_t cipher_read_whole_file(const char* path, std::unique_ptr<uint8_t[]>& out);
// The plain text of a file as a text block, or null.
cipher_text_t cipher_read_file(const char* path);

}  // namespace zarel
