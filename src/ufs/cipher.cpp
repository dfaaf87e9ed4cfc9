/*
 * Turns a file, scrambled or plain, into a text block with its length in front. The file is read
 * whole, its header is looked for, and what follows is copied behind the length and descrambled in
 * place there, so the source buffer stays unchanged. Failures come back as null or -1, with a
 * message only from the whole-file reader.
 */
#include "ufs/cipher.h"

#include <cstring>
#include <new>

#include "system/log.h"
#include "ufs/fs.h"

namespace zarel {

cipher_text_t cipher_decode(const void* payload, size_t length, const cipher_header_t* header)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    cipher_header_t found;
    if (!header) {
        uint32_t skip = cipher_check_header(bytes, length, &found);
        bytes += skip;
        length -= skip;
        header = &found;
    }
    // The block's length field has 32 bits, so a longer payload cannot be described.
    if (length > UINT32_MAX)
        return nullptr;
    cipher_text_t block(new (std::nothrow) uint8_t[length + 4]);
    if (!block)
        return nullptr;
    for (int i = 0; i < 4; ++i)
        block[i] = uint8_t(length >> (8 * i));
    if (length)
        std::memcpy(block.get() + 4, bytes, length);
    if (header->mode == CIPHER_MODE_SCRAMBLED)
        cipher_apply(block.get() + 4, length, header->parameter);
    return block;
}

int64_t cipher_read_whole_file(const char* path, std::unique_ptr<uint8_t[]>& out)
{
    std::unique_ptr<file_t> file = fs_open_read(path);
    if (!file) {
        log_error("[cipher_read_file] cannot open : %s", path);
        return -1;
    }
    uint64_t size = file->get_size();
    if (size >= (1ull << 32)) {
        log_error("[cipher_read_file] failed to open : %s (Size %llu too big!)", path, (unsigned long long)size);
        return -1;
    }
    // One byte more than needed, so that an empty file still has a buffer.
    out.reset(new (std::nothrow) uint8_t[size_t(size) + 1]);
    if (!out) {
        log_error("[cipher_file_read] failed to allocate buffer memory (%zu bytes)", size_t(size));
        return -1;
    }
    if (size && !read_at_position(file.get(), out.get(), size, 0)) {
        log_error("[cipher_file_read] failed to read %s", path);
        return -1;
    }
    return int64_t(size);
}

cipher_text_t cipher_read_file(const char* path)
{
    std::unique_ptr<uint8_t[]> buffer;
    int64_t length = cipher_read_whole_file(path, buffer);
    if (length < 0)
        return nullptr;
    cipher_header_t header;
    uint32_t skip = cipher_check_header(buffer.get(), size_t(length), &header);
    // The header found here is passed on, so cipher_decode does not look for a second one in the
    // payload. A scrambled file of 20 bytes gives a payload of 14 and a block of 18.
    return cipher_decode(buffer.get() + skip, size_t(length) - skip, &header);
}

}  // namespace zarel
