/*
 * Reads PNG data from a file or from memory through libpng into a png_picture, and writes pictures
 * back as PNG files. Both readers check the eight signature bytes themselves, describe the rest as
 * a source and hand it to read_png, which owns the libpng structures while decode makes the calls
 * that can fail. A libpng error goes through on_error, which stores the text in a failure and
 * jumps back into decode. The failure and the row buffers therefore live in read_png, outside the
 * frame jumped into. Writing uses libpng's simplified interface and passes the finished bytes to
 * write_file.
 */
#include "pngio.h"

#include "pcxwrite.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace tvtools {

namespace {

// libpng leaves its reason in img.message; the fallback covers a failure that left this text
// empty.
std::string png_message(const png_image& img, const char* fallback)
{
    return img.message[0] ? std::string(img.message) : std::string(fallback);
}

// The callers consume this many bytes before libpng starts, so the start of a source and
// png_set_sig_bytes must both use this number.
constexpr size_t SIGNATURE_BYTES = 8;
// Ancillary chunks the tools have no use for: skipped unread (their data
// is only checked against its CRC), so none can cost time or memory.
constexpr png_byte SKIPPED_CHUNKS[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0";
// Must match the names in SKIPPED_CHUNKS, which libpng reads as five-byte entries: four letters
// and a zero.
constexpr int SKIPPED_CHUNK_COUNT = 6;
// Largest ancillary chunk libpng may allocate, and how many it may keep.
constexpr png_alloc_size_t MAX_CHUNK_BYTES = 1 << 20;
constexpr png_uint_32 MAX_CHUNKS = 64;

// Where the bytes come from: an open file, or a block of memory.
struct source {
    // When set, bytes come from this stream, already positioned behind the signature, and the
    // three fields below are not used.
    std::FILE* file = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Never exceeds size: it starts at 8 once the size has been checked, and grows only by counts
    // that fit.
    size_t pos = 0;
};

// libpng's read callback must deliver exactly count bytes or not return at all. A short read
// therefore ends in png_error, which leaves through on_error's jump.
void read_bytes(png_structp png, png_bytep out, size_t count)
{
    source* src = static_cast<source*>(png_get_io_ptr(png));
    if (src->file) {
        if (std::fread(out, 1, count, src->file) != count)
            png_error(png, std::ferror(src->file) ? "read error" : "the file ends early");
        return;
    }
    // Comparing with the bytes left avoids a sum that could wrap. With size 20 and pos 8, a count
    // of 12 passes and 13 fails; the copy below is then not reached.
    if (count > src->size - src->pos) png_error(png, "the file ends early");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

// Starts out zeroed, so an empty message after a failed read means that no reason was recorded.
struct failure {
    char message[200] = {};
};

// libpng requires its error handler not to return. The text is copied before the jump, cut to 199
// characters and a terminating zero.
void on_error(png_structp png, png_const_charp message)
{
    failure* f = static_cast<failure*>(png_get_error_ptr(png));
    std::snprintf(f->message, sizeof f->message, "%s", message);
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints to stderr; after a warning the read simply goes
// on.
void on_warning(png_structp, png_const_charp) {}

// Row buffers, owned by the caller so that no object with a destructor
// lives in the frame that libpng may jump back into.
struct buffers {
    std::vector<uint8_t> rows;   // the kept rows, full width (interlaced), or one row
};

// The kept part of one decoded row into the picture.
void keep_row(png_picture* pic, const uint8_t* row, int y)
{
    // The row holds the file's full width, but only its first pic->width pixels are copied; this
    // is where the crop on the right happens. The target vectors must already have their full
    // size.
    const size_t w = static_cast<size_t>(pic->width);
    if (pic->paletted) std::memcpy(&pic->indices[y * w], row, w);
    else std::memcpy(&pic->rgba[y * w * 4], row, w * 4);
}

// Every libpng call of a read.  On a libpng error control comes back to the
// setjmp here; nothing in this frame needs destroying, and nothing set after
// the setjmp is read after the jump.
bool decode(png_structp png, png_infop info, const png_read_options& opt, png_picture* pic,
            buffers* buf, failure* f)
{
    // Gives 0 on the direct call and 1 when on_error jumps back, so an error in any call below
    // ends here as false with f->message filled. It has to stay ahead of those calls.
    if (setjmp(png_jmpbuf(png))) return false;
    // png_read_info then fails for any side above the limit, so the casts to int and the products
    // of sides below cannot overflow.
    png_set_user_limits(png, PNG_MAX_SIDE, PNG_MAX_SIDE);
    png_set_chunk_malloc_max(png, MAX_CHUNK_BYTES);
    png_set_chunk_cache_max(png, MAX_CHUNKS);
    // With a count of 0 this sets the default for chunks libpng does not know. The listed ones
    // need the second call, as libpng would otherwise parse them itself. Both must precede
    // png_read_info, which already meets such chunks.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, SKIPPED_CHUNKS, SKIPPED_CHUNK_COUNT);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
    // Stored before the checks, because read_png passes the size on even when the picture is
    // refused.
    pic->file_width = static_cast<int>(w);
    pic->file_height = static_cast<int>(h);
    if (opt.exact && (w != static_cast<png_uint_32>(opt.keep_width) ||
                      h != static_cast<png_uint_32>(opt.keep_height))) {
        std::snprintf(f->message, sizeof f->message, "the picture is %u x %u; it must be %d x %d",
                      static_cast<unsigned>(w), static_cast<unsigned>(h), opt.keep_width,
                      opt.keep_height);
        return false;
    }
    // A negative keep size counts as 0 and is refused below. A 500-pixel row with keep_width 320
    // keeps 320; a 200-pixel row keeps all 200.
    const long kept_w = std::min<long>(w, std::max(opt.keep_width, 0));
    const long kept_h = std::min<long>(h, std::max(opt.keep_height, 0));
    if (kept_w == 0 || kept_h == 0) {
        std::snprintf(f->message, sizeof f->message, "nothing of the picture is kept");
        return false;
    }
    // The limit is 1,048,576: 1024 x 1024 passes and 1024 x 1025 does not. It applies to the kept
    // part, so a larger picture can still be read cropped.
    if (kept_w * kept_h > PNG_MAX_KEPT_PIXELS) {
        std::snprintf(f->message, sizeof f->message,
                      "the picture is %u x %u, more than the %ld pixels read at most",
                      static_cast<unsigned>(w), static_cast<unsigned>(h), PNG_MAX_KEPT_PIXELS);
        return false;
    }
    const bool interlaced = interlace != PNG_INTERLACE_NONE;
    // Interlaced rows must be buffered at full width until the last pass, so the width counts here
    // even if little of it is kept. A 2048 x 2048 picture just passes the first test, and then at
    // most 512 of its rows may be kept.
    if (interlaced && (static_cast<long>(w) * h > PNG_MAX_INTERLACED_PIXELS ||
                       static_cast<long>(w) * kept_h > PNG_MAX_KEPT_PIXELS)) {
        std::snprintf(f->message, sizeof f->message,
                      "the picture is %u x %u and interlaced: too large to crop cheaply (save it "
                      "without interlacing)",
                      static_cast<unsigned>(w), static_cast<unsigned>(h));
        return false;
    }

    // One byte a pixel for a palette's indices, else 8-bit RGBA.
    const bool paletted = type == PNG_COLOR_TYPE_PALETTE;
    if (paletted) {
        // Spreads packed indices to one per byte without scaling them, so a 4-bit index 15 stays
        // 15.
        if (depth < 8) png_set_packing(png);
    } else {
        // Brings grey below 8 bits up to 8 and turns a tRNS chunk into an alpha channel. That is
        // why the opaque filler below is added only when neither the colour type nor a tRNS chunk
        // supplies alpha.
        png_set_expand(png);
        if (depth == 16) png_set_scale_16(png);
        if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
        if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Gives 7 passes for an interlaced picture and 1 otherwise. It must come before
    // png_read_update_info, which fixes the output layout that png_get_rowbytes then reports.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t pixel_bytes = paletted ? 1 : 4;
    const size_t row_bytes = png_get_rowbytes(png, info);
    // keep_row and the row buffer rely on this layout: 320 pixels must give 320 bytes of indices
    // or 1280 bytes of RGBA.
    if (row_bytes != w * pixel_bytes) {
        std::snprintf(f->message, sizeof f->message, "unexpected row layout");
        return false;
    }

    pic->paletted = paletted;
    pic->width = static_cast<int>(kept_w);
    pic->height = static_cast<int>(kept_h);
    const size_t count = static_cast<size_t>(kept_w) * kept_h;
    pic->indices.assign(paletted ? count : 0, 0);
    pic->rgba.assign(count * 4, 0);
    pic->palette.clear();
    pic->palette_size = 0;
    if (paletted) {
        png_colorp plte = nullptr;
        int entries = 0;
        png_get_PLTE(png, info, &plte, &entries);
        png_bytep alpha = nullptr;
        int alphas = 0;
        png_get_tRNS(png, info, &alpha, &alphas, nullptr);
        pic->palette_size = entries;
        // Starting at 255 makes entries without their own alpha opaque, since tRNS may be shorter
        // than the palette. With 16 entries and 3 alphas, entries 3 to 15 keep 255.
        pic->palette.assign(static_cast<size_t>(entries) * 4, 255);
        for (int i = 0; i < entries; ++i) {
            pic->palette[i * 4] = plte[i].red;
            pic->palette[i * 4 + 1] = plte[i].green;
            pic->palette[i * 4 + 2] = plte[i].blue;
            if (i < alphas) pic->palette[i * 4 + 3] = alpha[i];
        }
    }

    // Rows beyond the kept ones are decoded only where an interlaced picture
    // needs them to reach its next pass.
    buf->rows.assign((interlaced ? static_cast<size_t>(kept_h) + 1 : 1) * row_bytes, 0);
    // For an interlaced picture this is the extra row behind the kept ones, which takes everything
    // below them. Otherwise it is the only row. The vector must not be resized while this pointer
    // is in use.
    uint8_t* scratch = buf->rows.data() + (interlaced ? static_cast<size_t>(kept_h) * row_bytes : 0);
    for (int pass = 0; pass < passes; ++pass) {
        const bool last = pass == passes - 1;
        for (png_uint_32 y = 0; y < h; ++y) {
            // Each pass follows the previous one in the data, so earlier passes must be read to
            // the bottom. With 100 rows and 20 kept, six passes read 100 rows and the seventh
            // stops after 20.
            if (y >= static_cast<png_uint_32>(kept_h) && (!interlaced || last)) break;
            uint8_t* row = interlaced && y < static_cast<png_uint_32>(kept_h)
                               ? buf->rows.data() + y * row_bytes
                               : scratch;
            // In an interlaced picture a pass writes only its own pixels, so the same y must get
            // the same buffer each time. Such rows are complete, and copied out, only after the
            // last pass.
            png_read_row(png, row, nullptr);
            if (!interlaced) keep_row(pic, row, static_cast<int>(y));
        }
    }
    if (interlaced)
        for (long y = 0; y < kept_h; ++y) keep_row(pic, buf->rows.data() + y * row_bytes, static_cast<int>(y));

    if (paletted) {
        for (size_t i = 0; i < count; ++i) {
            const int k = pic->indices[i];
            // An index beyond the palette leaves its pixel at the zeros assigned earlier,
            // transparent black, while indices keeps the file's value.
            if (k < pic->palette_size) std::memcpy(&pic->rgba[i * 4], &pic->palette[k * 4], 4);
        }
    }
    return true;
}

// Expects src to stand just behind the signature. Whatever the outcome, the libpng structures are
// freed here and the caller keeps ownership of the source.
bool read_png(source* src, png_picture* pic, std::string* error, const png_read_options& options)
{
    *pic = png_picture{};
    failure f;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &f, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = "out of memory";
        return false;
    }
    png_set_read_fn(png, src, read_bytes);
    // Without this libpng would look for the signature in the bytes that follow it.
    png_set_sig_bytes(png, SIGNATURE_BYTES);
    buffers buf;
    const bool ok = decode(png, info, options, pic, &buf, &f);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        *error = f.message[0] ? f.message : "broken PNG data";
        // Carries the header's size over the reset, so a refused picture comes back empty but with
        // its dimensions; they are 0 if the header was not reached.
        const int fw = pic->file_width, fh = pic->file_height;
        *pic = png_picture{};
        pic->file_width = fw;
        pic->file_height = fh;
    }
    return ok;
}

bool is_signature(const uint8_t* sig) { return png_sig_cmp(sig, 0, SIGNATURE_BYTES) == 0; }

} // namespace

bool png_decode(const uint8_t* data, size_t size, png_picture* pic, std::string* error,
                const png_read_options& options)
{
    // The length is tested first so that the comparison never reads past a short block.
    if (size < SIGNATURE_BYTES || !is_signature(data)) {
        *pic = png_picture{};
        *error = "not a PNG file";
        return false;
    }
    source src;
    src.data = data;
    src.size = size;
    src.pos = SIGNATURE_BYTES;
    return read_png(&src, pic, error, options);
}

bool png_load(const std::string& path, png_picture* pic, std::string* error,
              const png_read_options& options)
{
    *pic = png_picture{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t sig[SIGNATURE_BYTES] = {};
    const size_t n = std::fread(sig, 1, sizeof sig, file);
    // Only a real read error is reported here. A file shorter than eight bytes falls through to
    // the signature test and is reported as not a PNG.
    if (n != sizeof sig && std::ferror(file)) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        std::fclose(file);
        return false;
    }
    if (n != sizeof sig || !is_signature(sig)) {
        std::fclose(file);
        *error = path + " is not a PNG file";
        return false;
    }
    source src;
    src.file = file;
    // Collects the reason separately so that the path can be put in front of it.
    std::string why;
    const bool ok = read_png(&src, pic, &why, options);
    std::fclose(file);
    if (!ok) *error = path + ": " + why;
    return ok;
}

namespace {

// Encodes in memory first, so that a failure leaves no file behind and an
// existing file is only replaced by a complete picture.
bool save(const std::string& path, png_image& img, const void* pixels, const void* colormap,
          std::string* error)
{
    // The first call has no buffer and only works out the size; the second encodes into a buffer
    // of that size. The row stride of 0 tells libpng that rows are packed without gaps.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, pixels, 0, colormap)) {
        *error = "cannot encode " + path + ": " + png_message(img, "PNG encoding failed");
        return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&img, bytes.data(), &size, 0, pixels, 0, colormap)) {
        *error = "cannot encode " + path + ": " + png_message(img, "PNG encoding failed");
        return false;
    }
    // The second call sets size to the bytes actually written, so no unused tail reaches the file.
    bytes.resize(size);
    return write_file(path, bytes, error);
}

} // namespace

bool png_save_indexed(const std::string& path, int width, int height, const uint8_t* indices,
                      const uint8_t* palette, std::string* error)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width);
    img.height = static_cast<png_uint_32>(height);
    img.format = PNG_FORMAT_RGB_COLORMAP;
    // The colour map is handed over as 256 entries of three bytes, so the caller must supply all
    // 768 bytes even if fewer colours occur.
    img.colormap_entries = 256;
    return save(path, img, indices, palette, error);
}

bool png_save_rgba(const std::string& path, int width, int height, const uint8_t* rgba,
                   std::string* error)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width);
    img.height = static_cast<png_uint_32>(height);
    img.format = PNG_FORMAT_RGBA;
    return save(path, img, rgba, nullptr, error);
}

} // namespace tvtools
