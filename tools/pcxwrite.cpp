// PCX writer and a strict reader for the tools.
#include "pcxwrite.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "vpc/files.h"

namespace tvtools {

namespace {

void put16(std::vector<uint8_t>& out, size_t at, int v)
{
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

int get16(const std::vector<uint8_t>& in, size_t at)
{
    return static_cast<int16_t>(in[at] | (in[at + 1] << 8));
}

// How many bytes from p[0] on equal p[0], counting at most `most`: eight
// bytes at a time while eight more may belong to the run.
int run_length(const uint8_t* p, int most)
{
    const uint64_t same = 0x0101010101010101ull * p[0];
    int n = 1;
    for (; n + 8 <= most; n += 8) {
        uint64_t w;
        std::memcpy(&w, p + n, 8);
        if (const uint64_t diff = w ^ same) {
            // The first byte in memory that differs.
            const int bits = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                         : std::countl_zero(diff);
            return n + bits / 8;
        }
    }
    while (n < most && p[n] == p[0]) ++n;
    return n;
}

// One row: runs of up to 63 equal bytes become a count code (192 + n) and the
// byte; a single byte below 192 stands for itself.  Writes at most two bytes
// a pixel from `out` on and returns the end of what it wrote.
uint8_t* encode_row(const uint8_t* row, uint8_t* out)
{
    int x = 0;
    while (x < PIC_WIDTH) {
        const uint8_t v = row[x];
        const int n = run_length(row + x, PIC_WIDTH - x < 63 ? PIC_WIDTH - x : 63);
        if (n > 1 || v >= 192) *out++ = static_cast<uint8_t>(192 + n);
        *out++ = v;
        x += n;
    }
    return out;
}

std::string os_error()
{
    return std::strerror(errno);
}

} // namespace

std::vector<uint8_t> pcx_encode(const uint8_t* pixels, const uint8_t* palette)
{
    // The rows are coded into room for the widest coding (two bytes a
    // pixel), and the file takes what they came to.
    static thread_local std::vector<uint8_t> rows(2 * static_cast<size_t>(PIC_PIXELS));
    uint8_t* end = rows.data();
    for (int y = 0; y < PIC_HEIGHT; ++y) end = encode_row(pixels + y * PIC_WIDTH, end);

    std::vector<uint8_t> out;
    out.reserve(PCX_HEADER_SIZE + static_cast<size_t>(end - rows.data()) + 1 + PCX_PALETTE_SIZE);
    out.assign(PCX_HEADER_SIZE, 0);
    out[0] = 10;   // maker mark
    out[1] = 5;    // version with a 256-colour palette at the end
    out[2] = 1;    // run-length coded
    out[3] = 8;    // bits per pixel
    put16(out, 4, 0);
    put16(out, 6, 0);
    put16(out, 8, PIC_WIDTH - 1);
    put16(out, 10, PIC_HEIGHT - 1);
    put16(out, 12, PIC_WIDTH);
    put16(out, 14, PIC_HEIGHT);
    std::memcpy(&out[16], palette, 48);   // the first 16 colours for 16-colour readers
    out[64] = 0;
    out[65] = 1;   // one plane
    put16(out, 66, PIC_WIDTH);
    put16(out, 68, 1);   // colour
    out.insert(out.end(), rows.data(), end);
    out.push_back(PCX_PALETTE_MARKER);
    out.insert(out.end(), palette, palette + PCX_PALETTE_SIZE);
    return out;
}

bool pcx_write(const std::string& path, const uint8_t* pixels, const uint8_t* palette,
               std::string* error)
{
    return write_file(path, pcx_encode(pixels, palette), error);
}

bool pcx_decode(const std::vector<uint8_t>& data, uint8_t* pixels, uint8_t* palette,
                std::string* error)
{
    if (data.size() < PCX_HEADER_SIZE + 1 + PCX_PALETTE_SIZE) {
        *error = "too short for a PCX picture (" + std::to_string(data.size()) + " bytes)";
        return false;
    }
    if (data[0] != 10 || data[2] != 1) {
        *error = "not a run-length coded PCX picture";
        return false;
    }
    if (data[3] != 8 || data[65] != 1) {
        *error = "not an 8-bit picture in one plane (bits " + std::to_string(data[3]) +
                 ", planes " + std::to_string(data[65]) + ")";
        return false;
    }
    const int w = get16(data, 8) - get16(data, 4) + 1;
    const int h = get16(data, 10) - get16(data, 6) + 1;
    if (w != PIC_WIDTH || h != PIC_HEIGHT) {
        *error = "picture is " + std::to_string(w) + " x " + std::to_string(h) +
                 ", not 320 x 200";
        return false;
    }
    const int bpl = get16(data, 66);
    if (bpl < PIC_WIDTH) {
        *error = "bad bytes-per-line field " + std::to_string(bpl);
        return false;
    }
    const size_t pal_at = data.size() - PCX_PALETTE_SIZE;
    if (data[pal_at - 1] != PCX_PALETTE_MARKER) {
        *error = "no 256-colour palette at the end of the file";
        return false;
    }
    // The coded rows: bpl bytes each, of which the first 320 are pixels.
    const uint8_t* const bytes = data.data();
    size_t pos = PCX_HEADER_SIZE;
    const size_t end = pal_at - 1;
    const long total = static_cast<long>(bpl) * PIC_HEIGHT;
    // Pixel n of the rows is (x, y) = (n % bpl, n / bpl), followed as a
    // position in the row and the row; a run may go on into the next rows.
    long n = 0;
    long x = 0;
    uint8_t* row = pixels;
    while (n < total) {
        if (pos >= end) {
            *error = "pixel data ends early";
            return false;
        }
        long count = 1;
        uint8_t v = bytes[pos++];
        if (v >= 192) {
            count = v - 192;
            if (pos >= end) {
                *error = "pixel data ends early";
                return false;
            }
            v = bytes[pos++];
        }
        if (count == 1 && x < PIC_WIDTH) {
            row[x] = v;
            ++n;
            if (++x == bpl) {
                x = 0;
                row += PIC_WIDTH;
            }
            continue;
        }
        if (count > total - n) count = total - n;
        n += count;
        while (count > 0) {
            const long here = count < bpl - x ? count : bpl - x;
            if (x < PIC_WIDTH) std::memset(row + x, v, static_cast<size_t>(here < PIC_WIDTH - x ? here : PIC_WIDTH - x));
            count -= here;
            x += here;
            if (x == bpl) {
                x = 0;
                row += PIC_WIDTH;
            }
        }
    }
    std::memcpy(palette, &data[pal_at], PCX_PALETTE_SIZE);
    return true;
}

bool pcx_read(const std::string& path, uint8_t* pixels, uint8_t* palette, std::string* error)
{
    std::vector<uint8_t> data;
    uint64_t size = 0;
    if (!read_file(path, &data, error, PCX_MAX_FILE, &size)) return false;
    if (size > PCX_MAX_FILE) {
        *error = path + ": " + std::to_string(size) + " bytes, too large for a 320 x 200 picture";
        return false;
    }
    std::string why;
    if (!pcx_decode(data, pixels, palette, &why)) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}

bool read_file(const std::string& path, std::vector<uint8_t>* data, std::string* error,
               size_t limit, uint64_t* size)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path + ": " + os_error();
        return false;
    }
    data->clear();
    struct stat st;
    const bool plain = ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    // One byte past the limit tells a file that is longer.
    const size_t want = limit == SIZE_MAX ? limit : limit + 1;
    uint8_t buf[65536];
    size_t got = 0, total = 0;
    while (total < want && (got = std::fread(buf, 1, std::min(sizeof buf, want - total), f)) > 0) {
        total += got;
        const size_t keep = std::min(got, limit - data->size());
        data->insert(data->end(), buf, buf + keep);
    }
    const bool bad = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (bad) {
        *error = "cannot read " + path + ": " + std::strerror(err);
        return false;
    }
    if (size) *size = plain ? static_cast<uint64_t>(st.st_size) : total;
    return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& data, std::string* error)
{
    const int err = vpc::replace_host_file(path, data.data(), data.size());
    if (err != 0) {
        *error = "cannot write " + path + ": " + vpc::file_error_text(err, true);
        return false;
    }
    return true;
}

} // namespace tvtools
