// PCX pictures: 320 x 200, 8 bits per pixel, run-length coded, with a
// 256-colour palette in the last 768 bytes of the file.
//
// A picture is decoded into a 64,001-byte far-heap block laid out like the
// mode 13h screen, so that showing it is one block copy and cutting sprite
// frames out of it is plain row arithmetic.

#include <cstdio>

#include "gamelib/graph2.h"
#include "vpc/dos.h"

namespace {

constexpr long PICTURE_PIXELS = 64000L;        // 320 x 200
constexpr long PICTURE_BLOCK = PICTURE_PIXELS + 1;
constexpr long PALETTE_BYTES = 768;

// What a picture that cannot be had comes to: the message, a key, the end
// of the program.
[[noreturn]] void no_picture() {
    dos::printf("\n Couldn't find file!");
    dos::getch();
    // A missing picture is a failed run.
    dos::exit(1);
}

// One byte of the stream; the end of the file reads as 255, the value the
// decoder has always seen there (a run code of 63).  A read that fails (a
// directory, an I/O error) is no end of file: the picture cannot be had.
// The stream belongs to this routine alone, so it is read without taking
// its lock for every byte (once a process has started a thread, a locked
// read costs several times the decoding).
unsigned char next_byte(std::FILE* fp) {
    const int c = getc_unlocked(fp);
    if (c == EOF && std::ferror(fp)) {
        std::fclose(fp);
        no_picture();
    }
    return static_cast<unsigned char>(c);
}

int16_t next_word(std::FILE* fp) {
    const unsigned lo = next_byte(fp);
    const unsigned hi = next_byte(fp);
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

void read_chars(std::FILE* fp, char* dst, int count) {
    for (int i = 0; i < count; ++i) dst[i] = static_cast<char>(next_byte(fp));
}

// The 128-byte header, byte for byte in file order.
void read_header(std::FILE* fp, pcx_header& h) {
    h.manufacture = static_cast<char>(next_byte(fp));
    h.version = static_cast<char>(next_byte(fp));
    h.encoding = static_cast<char>(next_byte(fp));
    h.bits_per_pixel = static_cast<char>(next_byte(fp));
    h.x = next_word(fp);
    h.y = next_word(fp);
    h.width = next_word(fp);
    h.height = next_word(fp);
    h.horz_res = next_word(fp);
    h.vert_res = next_word(fp);
    read_chars(fp, h.ega_palette, static_cast<int>(sizeof h.ega_palette));
    h.reserved = static_cast<char>(next_byte(fp));
    h.num_color_planes = static_cast<char>(next_byte(fp));
    h.bytes_per_line = next_word(fp);
    h.palette_type = next_word(fp);
    read_chars(fp, h.padding, static_cast<int>(sizeof h.padding));
}

// Run-length decoding into the picture block.  The loop runs while the
// counter is at most 64,000 and never splits a run; copies that would land
// past the block's last byte (a damaged or truncated file) are dropped.
void decode_pixels(std::FILE* fp, vpc::far_ptr<char> block) {
    long count = 0;
    while (count <= PICTURE_PIXELS) {
        const unsigned char data = next_byte(fp);
        if (data >= 192) {
            const long run = data - 192;
            const unsigned char value = next_byte(fp);
            const long room = PICTURE_BLOCK - count;   // at least 1 here
            if (block)
                vpc::far_memset(block + count, value,
                                static_cast<unsigned long>(run < room ? run : room));
            count += run;
        } else {
            if (block) block[count] = static_cast<char>(data);
            ++count;
        }
    }
}

// The palette is the last 768 bytes of the file.  A file shorter than that
// has no such position; the read then starts at the beginning of the file,
// and entries past its end read as 255 (component 63).
void read_palette_block(std::FILE* fp, RGB_color* palette) {
    if (std::fseek(fp, 0, SEEK_END) == 0) {
        const long size = std::ftell(fp);
        const long start = size >= PALETTE_BYTES ? size - PALETTE_BYTES : 0;
        std::fseek(fp, start, SEEK_SET);
    }
    for (int i = 0; i < 256; ++i) {
        palette[i].red = static_cast<unsigned char>(next_byte(fp) >> 2);
        palette[i].green = static_cast<unsigned char>(next_byte(fp) >> 2);
        palette[i].blue = static_cast<unsigned char>(next_byte(fp) >> 2);
    }
}

} // namespace

int PCX_init(pcx_picture_ptr image) {
    image->buffer = dos::farmalloc(static_cast<unsigned long>(PICTURE_BLOCK));
    if (!image->buffer) {
        dos::printf("during PCX_init(): ");
        dos::printf("\ncouldn't allocate screen buffer");
        dos::getch();
        // A picture that could not be prepared is a failed run.
        dos::exit(1);
    }
    return 1;
}

int PCX_load(const char* filename, pcx_picture_ptr image, int enable_palette) {
    std::FILE* fp = std::fopen(filename, "rb");
    if (!fp) no_picture();

    read_header(fp, image->header);
    decode_pixels(fp, image->buffer);
    read_palette_block(fp, image->palette);
    std::fclose(fp);

    if (enable_palette) {
        for (int index = 0; index < 256; ++index)
            set_palette_register(index, &image->palette[index]);
    }
    return 1;
}

void PCX_delete(pcx_picture_ptr image) {
    dos::farfree(image->buffer);
}

void PCX_show_buffer(pcx_picture_ptr image) {
    if (!image->buffer) return;
    vpc::far_memcpy(video_buffer, image->buffer, static_cast<unsigned long>(PICTURE_PIXELS));
}

int PCX_loadfile(const char* filename, int enab_pal) {
    pcx_picture picture;
    PCX_init(&picture);
    PCX_load(filename, &picture, enab_pal);
    PCX_show_buffer(&picture);
    PCX_delete(&picture);
    return 1;
}
