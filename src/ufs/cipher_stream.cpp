#include "ufs/cipher_stream.h"

#include <cstring>

namespace zarel {

namespace {
uint8_t rotate_left(uint8_t value, unsigned count) { return uint8_t((value << count) | (value >> (8 - count))); }
}  // namespace

// A byte permutation-like mix: a multiply by an odd constant spreads the low
// bits upward, the rotations and the xor fold the high bits back down.
uint8_t cipher_key_byte(uint8_t running)
{
    uint8_t k = uint8_t(running * 0xA7u + 0x3Du);
    k ^= rotate_left(k, 3);
    k = uint8_t(k * 0x1Bu) ^ rotate_left(running, 5);
    return uint8_t(k ^ 0xC6u);
}

void cipher_apply(uint8_t* bytes, size_t length, uint8_t parameter)
{
    uint8_t running = parameter;
    for (size_t i = 0; i < length; ++i, ++running)
        bytes[i] ^= cipher_key_byte(running);
}

uint32_t cipher_check_header(const void* buffer, size_t length, cipher_header_t* out)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    cipher_header_t header;
    uint32_t result = 0;
    // The parameter byte must be there as well: a 5-byte buffer is plain.
    if (bytes && length >= cipher_header_size && std::memcmp(bytes, cipher_signature, sizeof cipher_signature) == 0 &&
        uint16_t(bytes[3] | (bytes[4] << 8)) == cipher_version) {
        header.mode = CIPHER_MODE_SCRAMBLED;
        header.parameter = bytes[5];
        result = cipher_header_size;
    }
    if (out)
        *out = header;
    return result;
}

std::string cipher_scramble(const std::string& plain, uint8_t parameter)
{
    std::string out(reinterpret_cast<const char*>(cipher_signature), sizeof cipher_signature);
    out += char(cipher_version & 0xFF);
    out += char(cipher_version >> 8);
    out += char(parameter);
    size_t start = out.size();
    out += plain;
    cipher_apply(reinterpret_cast<uint8_t*>(out.data()) + start, plain.size(), parameter);
    return out;
}

std::string cipher_unscramble(const std::string& data)
{
    cipher_header_t header;
    uint32_t skip = cipher_check_header(data.data(), data.size(), &header);
    std::string out = data.substr(skip);
    if (header.mode == CIPHER_MODE_SCRAMBLED)
        cipher_apply(reinterpret_cast<uint8_t*>(out.data()), out.size(), header.parameter);
    return out;
}

}  // namespace zarel
