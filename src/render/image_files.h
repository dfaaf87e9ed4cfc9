// Image files: the decoders of DDS, PNG and Targa files into the image record,
// and the helpers the render back ends share with them (mip sizes, row flip,
// the Targa writer of preview pictures).
//
// The decoders work on bytes already read (Targa, DDS) or on a byte source
// (PNG) and hand the finished record to an image sink, so the loader units,
// the tools and the fuzz targets all run the same checks. Every size a file
// states is checked against the bytes it holds before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarel {

class file_t;
struct image_record_t;

// Where a decoder puts its image: one block of the asked size, the record at
// its start and the pixels right behind it. Null refuses the image.
class image_sink_t {
public:
    virtual uint8_t* alloc(uint32_t size) = 0;

protected:
    ~image_sink_t() = default;
};

// A byte stream read front to back (the PNG decoder pulls from it).
class image_source_t {
public:
    virtual bool read(void* destination, size_t count) = 0;

protected:
    ~image_source_t() = default;
};

// Byte size of mip level `level` by image_level_bytes: DXT formats count
// whole 4 x 4 blocks, a partial block rounded up.
uint64_t image_mip_size(uint32_t level, const image_record_t& record);
void image_mip_dimensions(const image_record_t& record, uint32_t level, uint32_t& width, uint32_t& height,
                          uint32_t& depth);
// Swaps the rows top to bottom, in place; formats 1 to 5 only.
void flip_image_rows(uint8_t* pixels, uint32_t height, int32_t format, uint32_t width);
// Writes an uncompressed 24-bit Targa, rows top first, from red-green-blue
// pixels; the caller's buffer is swapped for the write and put back. Sizes
// above 65535 are refused (logged), as the file cannot hold them.
bool tga_write(file_t* file, uint8_t* pixels, uint32_t width, uint32_t height);

constexpr uint32_t dds_header_size = 128;

// The fields of a DDS header the loader uses; format 0 when the file's pixel
// layout is not one the engine knows.
struct dds_header_t {
    uint32_t flags, height, width, mip_count, pixel_flags, fourcc, bit_count, red_mask, green_mask, blue_mask,
        alpha_mask;
    int32_t format;
    // 32-bit colour without alpha (X8R8G8B8, X8B8G8R8): read as four bytes a
    // pixel whose unused fourth byte is made opaque.
    bool opaque_fourth_byte;
};
dds_header_t dds_read_header(const uint8_t* header);
// How many levels of the header's count the pixel data holds in full; 0 when
// not even the first does, or the size does not fit the record.
uint32_t dds_levels_present(const dds_header_t& header, uint64_t data_size);
// Reads and checks the header of a file with data_size bytes after it: the
// count of levels the record gets, or 0 when the file is refused (logged with
// the name).
uint32_t dds_accept_header(const uint8_t* header_bytes, uint64_t data_size, const char* name, dds_header_t& header);
// Makes the unused fourth byte of a 32-bit colour file's levels opaque; the
// record's pixels hold the file's data.
void dds_fill_unused_alpha(const dds_header_t& header, image_record_t& record);

// Each decoder logs its own failures with the item name and answers false;
// a block the sink gave stays with the sink's owner to free.
bool dds_decode(const uint8_t* bytes, size_t size, const char* name, image_sink_t& sink);
bool tga_decode(const uint8_t* bytes, size_t size, const char* name, image_sink_t& sink);
// Reads the signature and the image from the source.
bool png_decode(image_source_t& source, const char* name, image_sink_t& sink);

}  // namespace zarel
