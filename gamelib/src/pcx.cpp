// PCX pictures: 320 x 200, 8 bits per pixel, run-length coded, with a
// 256-colour palette in the last 768 bytes of the file.
//
// A picture is decoded into a 64,001-byte far-heap block laid out like the
// mode 13h screen, so that showing it is one block copy and cutting sprite
// frames out of it is plain row arithmetic.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

// The file, read in blocks into a buffer of this routine's own (the stream
// itself is left unbuffered, so that every byte is copied once).  The end of
// the file reads as 255, the value the decoder has always seen there (a run
// code of 63), for as many bytes as are asked for.  A read that fails (a
// directory, an I/O error) is no end of file: the picture cannot be had.
class Stream {
public:
    explicit Stream(std::FILE* fp) : fp_(fp) { std::setvbuf(fp_, nullptr, _IONBF, 0); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() {
        if (fp_) std::fclose(fp_);
    }

    unsigned char next() { return pos_ < end_ ? buf_[pos_++] : refill(); }

    // The next `n` bytes, 255 for each past the end of the file.
    void read(unsigned char* dst, size_t n) {
        while (n > 0) {
            if (pos_ == end_) {
                *dst++ = refill();
                --n;
                continue;
            }
            const size_t k = end_ - pos_ < n ? end_ - pos_ : n;
            std::memcpy(dst, buf_ + pos_, k);
            pos_ += k;
            dst += k;
            n -= k;
        }
    }

    // Whether every byte from here on reads as 255.
    bool at_end() const { return at_end_; }

    // The bytes read ahead and not yet taken, as a span the caller may
    // consume from the front (give back what is left with `taken`).
    const unsigned char* ahead() const { return buf_ + pos_; }
    size_t ahead_size() const { return end_ - pos_; }
    void taken(size_t n) { pos_ += n; }

    // Moves the file position; what was read ahead is forgotten, and a read
    // after the move is a real read again.  False where the file cannot move
    // (a pipe), and then the stream goes on where it was.
    bool seek(long offset, int whence) {
        if (std::fseek(fp_, offset, whence) != 0) return false;
        pos_ = end_ = 0;
        at_end_ = false;
        return true;
    }
    long tell() { return std::ftell(fp_); }

private:
    unsigned char refill() {
        if (at_end_) return 255;
        const size_t got = std::fread(buf_, 1, sizeof buf_, fp_);
        if (got == 0) {
            if (std::ferror(fp_)) {
                std::fclose(fp_);
                fp_ = nullptr;
                no_picture();
            }
            at_end_ = true;
            return 255;
        }
        pos_ = 1;
        end_ = got;
        return buf_[0];
    }

    std::FILE* fp_;
    size_t pos_ = 0, end_ = 0;
    bool at_end_ = false;
    unsigned char buf_[8192];
};

int16_t word_at(const unsigned char* b) {
    return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

// The 128-byte header, byte for byte in file order.
void read_header(Stream& in, pcx_header& h) {
    static_assert(sizeof h.ega_palette == 48 && sizeof h.padding == 58, "the header's layout");
    unsigned char b[128];
    in.read(b, sizeof b);
    h.manufacture = static_cast<char>(b[0]);
    h.version = static_cast<char>(b[1]);
    h.encoding = static_cast<char>(b[2]);
    h.bits_per_pixel = static_cast<char>(b[3]);
    h.x = word_at(b + 4);
    h.y = word_at(b + 6);
    h.width = word_at(b + 8);
    h.height = word_at(b + 10);
    h.horz_res = word_at(b + 12);
    h.vert_res = word_at(b + 14);
    std::memcpy(h.ega_palette, b + 16, sizeof h.ega_palette);
    h.reserved = static_cast<char>(b[64]);
    h.num_color_planes = static_cast<char>(b[65]);
    h.bytes_per_line = word_at(b + 66);
    h.palette_type = word_at(b + 68);
    std::memcpy(h.padding, b + 70, sizeof h.padding);
}

// Where the picture's bytes go: straight into host memory when the block is
// plain memory in one piece (a far-heap block always is), else through the
// far pointer, wrapping inside its segment.
class Target {
public:
    explicit Target(vpc::far_ptr<char> block) : block_(block) {
        vpc::Segment* seg = block.segment();
        if (seg && seg->wr && block.offset() + PICTURE_BLOCK <= 65536L) host_ = seg->wr + block.offset();
    }
    unsigned char* host() const { return host_; }
    void put(long at, unsigned char v) {
        if (host_) host_[at] = v;
        else if (block_) block_[at] = static_cast<char>(v);
    }
    void fill(long at, unsigned char v, long n) {
        if (host_) std::memset(host_ + at, v, static_cast<size_t>(n));
        else if (block_) vpc::far_memset(block_ + at, v, static_cast<unsigned long>(n));
    }

private:
    vpc::far_ptr<char> block_;
    unsigned char* host_ = nullptr;
};

// Run-length decoding into the picture block.  The loop runs while the
// counter is at most 64,000 and never splits a run; copies that would land
// past the block's last byte (a damaged or truncated file) are dropped.
constexpr long SHORT_RUN = 16;

static_assert(std::endian::native == std::endian::little, "the decoder reads codes eight at a time, first byte lowest");

// One bit for each of the 64 codes from `p` on, set where the byte has its
// top two bits set (192 and over: a run code, or a run's value byte).
uint64_t high_bytes(const unsigned char* p) {
    constexpr uint64_t TOP = 0x8080808080808080ull;
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) {
        uint64_t w;
        std::memcpy(&w, p + k * 8, 8);
        // The flags at bits 0, 8, .. 56 gathered into the top byte, byte i
        // at bit 56 + i.
        const uint64_t flags = (w & (w << 1) & TOP) >> 7;
        bits |= ((flags * 0x0102040810204080ull) >> 56) << (k * 8);
    }
    return bits;
}

// `n` literal codes from `src` to `dst`, in stores of 16 bytes (at least
// two, whatever `n` is).
void copy_literals(unsigned char* dst, const unsigned char* src, long n) {
    std::memcpy(dst, src, 16);
    std::memcpy(dst + 16, src + 16, 16);
    for (long k = 32; k < n; k += 16) std::memcpy(dst + k, src + k, 16);
}

// The codes read ahead, in windows of 64, as long as a window and the 32
// bytes after it are there and the block has room for a code's stores.  The
// run codes of a window are found from a mask of its bytes of 192 and over
// (a bit per byte, made with arithmetic); the walk then goes from one run
// code to the next, the literal codes between them copied in stores of 16
// bytes.  Where the next code starts depends only on that mask, not on the
// branch predictor guessing each byte's kind, so the loop runs at the same
// speed wherever the compiler or the linker places it (a loop of a branch
// per byte, whose guesses depend on where its branch lies, ran twice as fast
// at one place as at another), and it takes a turn per run code, not per
// byte.  Stores that reach past a code's pixels are written again by the
// codes that follow, which cover every byte of the block before the loop
// ends.  Returns the codes taken; `count` moves on by their pixels.
size_t decode_windows(const unsigned char* codes, size_t size, unsigned char* host, long& count) {
    constexpr long CODE_ROOM = 64 + SHORT_RUN;   // the most one code's stores reach
    long n = count;
    size_t p = 0;      // the next code
    size_t base = 0;   // the window
    while (base + 96 <= size) {
        uint64_t runs = high_bytes(codes + base);
        if (p > base) runs &= ~1ull;   // the value byte of a run code that ended the last window
        while (runs) {
            if (n + CODE_ROOM > PICTURE_BLOCK) {
                count = n;
                return p;
            }
            const int at = std::countr_zero(runs);
            const size_t q = base + static_cast<size_t>(at);
            const long literals = static_cast<long>(q - p);
            copy_literals(host + n, codes + p, literals);
            n += literals;
            const long run = codes[q] - 192;
            const unsigned char value = codes[q + 1];
            if (run <= SHORT_RUN) {
                std::memset(host + n, value, SHORT_RUN);
            } else {
                const long room = PICTURE_BLOCK - n;
                std::memset(host + n, value, static_cast<size_t>(run < room ? run : room));
            }
            n += run;
            p = q + 2;
            // The run code and its value byte are taken (a value at bit 64
            // belongs to the next window).
            runs &= at < 63 ? ~(3ull << at) : ~(1ull << at);
            if (n > PICTURE_PIXELS) {
                count = n;
                return p;
            }
        }
        // The window's last literal codes.
        if (p < base + 64) {
            if (n + CODE_ROOM > PICTURE_BLOCK) break;
            const long literals = static_cast<long>(base + 64 - p);
            copy_literals(host + n, codes + p, literals);
            n += literals;
            p = base + 64;
        }
        base += 64;
    }
    count = n;
    return p;
}

void decode_pixels(Stream& in, vpc::far_ptr<char> block) {
    Target out(block);
    long count = 0;
    while (count <= PICTURE_PIXELS) {
        if (in.at_end()) {
            // Every code from here is a run of 63 pixels of 255: together
            // they fill the rest of the block.
            out.fill(count, 255, PICTURE_BLOCK - count);
            return;
        }
        if (unsigned char* host = out.host(); host && in.ahead_size() >= 2) {
            if (const size_t taken = decode_windows(in.ahead(), in.ahead_size(), host, count)) {
                in.taken(taken);
                continue;
            }
            // The last codes of the buffer or of the block, one at a time.
            const unsigned char* const first = in.ahead();
            const unsigned char* p = first;
            const unsigned char* const last = first + in.ahead_size() - 1;
            while (p < last && count <= PICTURE_PIXELS) {
                const unsigned char data = *p++;
                if (data >= 192) {
                    const long run = data - 192;
                    const long room = PICTURE_BLOCK - count;   // at least 1 here
                    if (run <= SHORT_RUN && room >= SHORT_RUN) {
                        // Most runs are short (every pixel of 192 and over is
                        // coded as one); one store of fixed size is far cheaper
                        // than a fill of variable length, above all in the
                        // browser build.
                        std::memset(host + count, *p++, SHORT_RUN);
                    } else {
                        std::memset(host + count, *p++, static_cast<size_t>(run < room ? run : room));
                    }
                    count += run;
                } else {
                    host[count++] = data;
                }
            }
            in.taken(static_cast<size_t>(p - first));
            continue;
        }
        const unsigned char data = in.next();
        if (data >= 192) {
            const long run = data - 192;
            const unsigned char value = in.next();
            const long room = PICTURE_BLOCK - count;
            out.fill(count, value, run < room ? run : room);
            count += run;
        } else {
            out.put(count, data);
            ++count;
        }
    }
}

// The palette is the last 768 bytes of the file.  A file shorter than that
// has no such position; the read then starts at the beginning of the file,
// and entries past its end read as 255 (component 63).
void read_palette_block(Stream& in, RGB_color* palette) {
    if (in.seek(0, SEEK_END)) {
        const long size = in.tell();
        const long start = size >= PALETTE_BYTES ? size - PALETTE_BYTES : 0;
        in.seek(start, SEEK_SET);
    }
    unsigned char b[PALETTE_BYTES];
    in.read(b, sizeof b);
    for (int i = 0; i < 256; ++i) {
        palette[i].red = static_cast<unsigned char>(b[i * 3] >> 2);
        palette[i].green = static_cast<unsigned char>(b[i * 3 + 1] >> 2);
        palette[i].blue = static_cast<unsigned char>(b[i * 3 + 2] >> 2);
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
    std::FILE* fp = dos::fopen(filename, "rb");
    if (!fp) no_picture();
    {
        Stream in(fp);
        read_header(in, image->header);
        decode_pixels(in, image->buffer);
        read_palette_block(in, image->palette);
    }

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
