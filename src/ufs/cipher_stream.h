// The scrambled form of text files: the header and the key stream. The data
// tools (vkp_cipher) and the engine's readers share this one definition, so
// the two can never disagree on the signature or the mixing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zarel {

constexpr uint8_t cipher_signature[3] = {0x9D, 'T', 'v'};
constexpr uint16_t cipher_version = 1;
constexpr uint32_t cipher_header_size = 6;

enum cipher_mode_t : uint8_t {
    CIPHER_MODE_SCRAMBLED = 2,
    CIPHER_MODE_PLAIN = 255,
};

struct cipher_header_t {
    uint8_t mode = CIPHER_MODE_PLAIN;
    uint8_t parameter = 0;
};

// The key byte for one running value.
uint8_t cipher_key_byte(uint8_t running);
// Combines the bytes in place with the key stream that starts at the
// parameter; applied twice it gives the bytes back.
void cipher_apply(uint8_t* bytes, size_t length, uint8_t parameter);

// The header length of a scrambled buffer (6) with the mode and parameter
// set, or 0 for a plain one.
uint32_t cipher_check_header(const void* buffer, size_t length, cipher_header_t* out);

// The scrambled form of plain bytes: header, then the scrambled payload.
std::string cipher_scramble(const std::string& plain, uint8_t parameter);
// The plain bytes of a buffer; a buffer without the header comes back as it is.
std::string cipher_unscramble(const std::string& data);

}  // namespace zarel
