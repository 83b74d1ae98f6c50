// Animated GIF recordings: the file's structure (header, extensions) written
// by giflib, the frames coded by FrameCoder (frame_coder.h).
//
// The stream is produced frame by frame into memory and appended to the
// file over its trailer byte, with a new trailer after it: between frames
// the file is always a complete GIF.  A failed write cuts the file back to
// the last complete frame and puts the trailer back (in space the file
// already had, so it needs no new space on a full disk).  The global colour
// table's entries that a frame is the first to use are written into the
// header (space the file has) before the frame.
//
// A file is made as saves make one (vpc/files.h): the GIF's start is written
// to a new file beside the name, which is then renamed into place and
// written on, so an older file of that name is only replaced by a recording
// that has begun, and whatever cannot be written is left as it was.  A pipe
// or a device is written as a stream, its trailer once at the end.
#include "vpc/gif.h"

#include <fcntl.h>
#ifdef __EMSCRIPTEN__
#include "gif_blocks.h"
#else
#include <gif_lib.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "frame_coder.h"
#include "vpc/capture.h"
#include "vpc/files.h"

namespace vpc {

#ifdef __EMSCRIPTEN__
using namespace gif_blocks;
#endif

int64_t frame_centiseconds(int64_t frame) {
    // Frame n begins at n * 14,368,000,000 / 1007 ns (800 x 449 dots at
    // 25.175 MHz), that is n * 14368 / 10070 centiseconds.
    if (frame <= 0) return 0;
    return (frame * 2 * 14368 + 10070) / (2 * 10070);
}

namespace {

constexpr int MIN_DELAY_CS = 2;
constexpr int MAX_DELAY_CS = 65535;

// Where the global colour table lies in the file: after the signature (6
// bytes) and the logical screen descriptor (7).
constexpr off_t GLOBAL_TABLE_AT = 13;

} // namespace

struct GifRecorder::State {
    FileReplacement file;
    bool stream = false;             // a pipe or device: no seeking back
    bool trailer_due = false;        // a stream's trailer, owed at the end
    std::string path;
    int width = 0, height = 0;
    CaptureShape shape = CaptureShape::Raw;
    std::vector<uint32_t> pending;   // the picture to be written next
    // In the monitor's shape: the frame last given (pending is brought up to
    // date from it, scaled, when a picture is written).
    Frame raw;
    // The part that changed since the last picture written: of `raw` in the
    // monitor's shape, else of `pending`; empty when none.
    FrameCoder::Area dirty;
    FrameCoder::Area changed;        // of `pending`, as the coder is told
    std::vector<uint32_t> fitted;    // a picture of another size, fitted
    int64_t pending_cs = 0;
    uint64_t file_size = 0;          // bytes in the file, trailer included
    int frames = 0;
    GifFileType* gif = nullptr;
    std::vector<uint8_t> out;        // encoded bytes not yet in the file
    FrameCoder coder;
    FrameCoder::Image image;

    static int sink(GifFileType* g, const GifByteType* bytes, int n) {
        auto* s = static_cast<State*>(g->UserData);
        s->out.insert(s->out.end(), bytes, bytes + n);
        return n;
    }

    ~State() { close_quietly(); }

    // Ends the file: a stream gets its trailer; a new file not yet in its
    // place is removed, nothing else ever is.
    void close_quietly() {
        if (gif) {
            int err = 0;
            EGifCloseFile(gif, &err);   // its trailer goes to `out`, unused
            gif = nullptr;
        }
        if (stream && trailer_due && file.fd() >= 0) {
            const char trailer = ';';
            write_all(file.fd(), &trailer, 1);
        }
        trailer_due = false;
        file.abandon();
    }

    // The picture in the recording's size: as it is, or with whole rows and
    // columns repeated or skipped.
    const uint32_t* fit(const Frame& f) {
        if (f.width == width && f.height == height) return f.rgba.data();
        fitted.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            const int sy = static_cast<int>(static_cast<int64_t>(y) * f.height / height);
            const uint32_t* src = f.rgba.data() + static_cast<size_t>(sy) * f.width;
            uint32_t* dst = fitted.data() + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) dst[x] = src[static_cast<int64_t>(x) * f.width / width];
        }
        return fitted.data();
    }

    // Appends what `out` holds to the file, over the old trailer, and a new
    // trailer after it.  On failure the file is cut back to what it was.  A
    // stream is written on, its trailer owed (counted in file_size).
    bool flush(std::string* error) {
        if (stream) {
            const int err = write_all(file.fd(), out.data(), out.size());
            if (err == 0) file_size += out.size() + (trailer_due ? 0 : 1);
            trailer_due = err == 0;
            out.clear();
            if (err == 0) return true;
            if (error) {
                *error = path + ": " + file_error_text(err, true);
                if (frames > 0)
                    *error += "; the recording ends here, with the " + std::to_string(frames) +
                              (frames == 1 ? " frame" : " frames") + " written before";
            }
            return false;
        }
        const int fd = file.fd();
        out.push_back(';');
        const uint64_t at = file_size ? file_size - 1 : 0;
        size_t done = 0;
        int err = 0;
        while (done < out.size()) {
            const ssize_t w = ::pwrite(fd, out.data() + done, out.size() - done, static_cast<off_t>(at + done));
            if (w < 0) {
                if (errno == EINTR) continue;
                err = errno;
                break;
            }
            if (w == 0) {
                err = ENOSPC;
                break;
            }
            done += static_cast<size_t>(w);
        }
        out.clear();
        if (err == 0) {
            file_size = at + done;
            return true;
        }
        if (file_size > 0) {
            // Back to the last complete frame, its trailer restored.
            if (::ftruncate(fd, static_cast<off_t>(file_size)) == 0) {
                const char trailer = ';';
                while (::pwrite(fd, &trailer, 1, static_cast<off_t>(file_size - 1)) < 0 && errno == EINTR) {
                }
            }
        }
        write_failed(err, error);
        return false;
    }

    void write_failed(int err, std::string* error) const {
        if (!error) return;
        *error = path + ": " + std::strerror(err);
        if (frames > 0)
            *error += "; the recording ends here, with the " + std::to_string(frames) +
                      (frames == 1 ? " frame" : " frames") + " written before";
    }

    // Puts global entry `i`, colour `c`, into the file's header.
    bool patch_global(int i, uint32_t c, std::string* error) {
        const uint8_t rgb[3] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                                static_cast<uint8_t>((c >> 16) & 0xFF)};
        for (;;) {
            const ssize_t w = ::pwrite(file.fd(), rgb, 3, GLOBAL_TABLE_AT + 3 * i);
            if (w == 3) return true;
            if (w < 0 && errno == EINTR) continue;
            write_failed(w < 0 ? errno : EIO, error);
            return false;
        }
    }

    bool put_gce(int delay, int transparent) {
        GraphicsControlBlock gcb;
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = delay;
        gcb.TransparentColor = transparent;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
    }

    bool encoder_failed(std::string* error) {
        out.clear();
        if (error) *error = path + ": the GIF encoder failed (giflib error " + std::to_string(gif ? gif->Error : 0) + ")";
        return false;
    }

    // Writes `pic` (the recording's size) as the next frame, shown for
    // `delay` centiseconds: its new global entries, its control block, its
    // image.
    bool write_frame(const uint32_t* pic, int delay, std::string* error, const FrameCoder::Area* changed) {
        coder.code(pic, image, changed);
        for (const auto& [entry, colour] : image.new_entries)
            if (!patch_global(entry, colour, error)) return false;
        if (!put_gce(delay, image.transparent < 0 ? NO_TRANSPARENT_COLOR : image.transparent))
            return encoder_failed(error);
        out.insert(out.end(), image.bytes.begin(), image.bytes.end());
        if (!flush(error)) return false;
        ++frames;
        return true;
    }

    // The pending picture, shown for `delay` centiseconds (split into
    // frames of the longest delay a GIF holds when it is longer).
    bool write_pending(int64_t delay, std::string* error) {
        // Only what changed is searched for changes (and in the monitor's
        // shape scaled again first).
        changed = dirty;
        if (shape == CaptureShape::Monitor && dirty.w > 0) {
            const CapturePart part = scale_part(raw, dirty.x, dirty.y, dirty.w, dirty.h, width, height, pending.data());
            changed = FrameCoder::Area{part.x, part.y, part.w, part.h};
        }
        dirty = FrameCoder::Area{};
        const FrameCoder::Area nothing;
        const int first = static_cast<int>(std::min<int64_t>(delay, MAX_DELAY_CS));
        if (!write_frame(pending.data(), first, error, &changed)) return false;
        delay -= first;
        while (delay > 0) {
            const int d = static_cast<int>(std::min<int64_t>(delay, MAX_DELAY_CS));
            // Changes nothing: one transparent pixel.
            if (!write_frame(pending.data(), d, error, &nothing)) return false;
            delay -= d;
        }
        return true;
    }

    // The part of a picture of w x h pixels that differs from another.
    static FrameCoder::Area change_between(const uint32_t* a, const uint32_t* b, int w, int h) {
        const size_t row_bytes = static_cast<size_t>(w) * 4;
        int y0 = -1, y1 = -1;
        for (int y = 0; y < h; ++y) {
            const size_t o = static_cast<size_t>(y) * w;
            if (std::memcmp(a + o, b + o, row_bytes) != 0) {
                if (y0 < 0) y0 = y;
                y1 = y;
            }
        }
        if (y0 < 0) return FrameCoder::Area{};
        int x0 = w, x1 = -1;
        for (int y = y0; y <= y1; ++y) {
            const uint32_t* p = a + static_cast<size_t>(y) * w;
            const uint32_t* q = b + static_cast<size_t>(y) * w;
            int l = 0;
            while (l < x0 && p[l] == q[l]) ++l;
            if (l < x0) x0 = l;
            int r = w - 1;
            while (r > x1 && p[r] == q[r]) --r;
            if (r > x1) x1 = r;
        }
        return FrameCoder::Area{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    // The part of a picture `f` (given, or fitted: `pic`) that differs from
    // the one before: of `raw` in the monitor's shape (all of it when its
    // size differs), else of `pending`.
    FrameCoder::Area change(const Frame& f, const uint32_t* pic) const {
        if (shape == CaptureShape::Raw) return change_between(pic, pending.data(), width, height);
        if (f.width != raw.width || f.height != raw.height) return FrameCoder::Area{0, 0, f.width, f.height};
        return change_between(f.rgba.data(), raw.rgba.data(), f.width, f.height);
    }

    // Takes part `a` (change) of the picture in, and counts it changed.
    void take(const Frame& f, const uint32_t* pic, const FrameCoder::Area& a) {
        uint32_t* dst = pending.data();
        const uint32_t* src = pic;
        int w = width;
        if (shape == CaptureShape::Monitor) {
            if (f.width != raw.width || f.height != raw.height) raw = f;
            dst = raw.rgba.data();
            src = f.rgba.data();
            w = f.width;
        }
        if (src != dst)
            for (int y = a.y; y < a.y + a.h; ++y) {
                const size_t o = static_cast<size_t>(y) * w + a.x;
                std::memcpy(dst + o, src + o, static_cast<size_t>(a.w) * 4);
            }
        if (dirty.w == 0) {
            dirty = a;
            return;
        }
        const int x1 = std::max(dirty.x + dirty.w, a.x + a.w), y1 = std::max(dirty.y + dirty.h, a.y + a.h);
        dirty.x = std::min(dirty.x, a.x);
        dirty.y = std::min(dirty.y, a.y);
        dirty.w = x1 - dirty.x;
        dirty.h = y1 - dirty.y;
    }
};

GifRecorder::GifRecorder() = default;

GifRecorder::~GifRecorder() {
    if (active()) finish(-1, nullptr);
}

bool GifRecorder::start(const std::string& path, const Frame& given, int64_t frame, std::string* error,
                        CaptureShape shape) {
    if (active()) finish(frame, nullptr);
    shape_ = shape;
    Frame scaled;
    const Frame& first = shape_frame(given, shape_, &scaled);
    if (first.width <= 0 || first.height <= 0 || first.width > 65535 || first.height > 65535 ||
        first.rgba.size() != static_cast<size_t>(first.width) * first.height) {
        if (error) *error = path + ": no picture to record";
        return false;
    }
    auto st = std::make_unique<State>();
    st->path = path;
    if (const int err = st->file.open(path)) {
        if (error) *error = path + ": " + file_error_text(err, true);
        return false;
    }
    st->stream = st->file.direct();
    st->width = first.width;
    st->height = first.height;
    st->pending.assign(first.rgba.begin(), first.rgba.end());
    st->shape = shape_;
    if (shape_ == CaptureShape::Monitor) {
        st->raw = given;
        st->dirty = FrameCoder::Area{0, 0, given.width, given.height};
    } else {
        st->dirty = FrameCoder::Area{0, 0, first.width, first.height};
    }
    st->pending_cs = frame_centiseconds(frame);
    int err = 0;
    st->gif = EGifOpen(st.get(), &State::sink, &err);
    bool ok = st->gif != nullptr;
    if (ok) {
        EGifSetGifVersion(st->gif, true);
        const std::vector<uint32_t> table = st->coder.start(first.rgba.data(), st->width, st->height, !st->stream);
        std::vector<GifColorType> cs;
        for (const uint32_t c : table)
            cs.push_back(GifColorType{static_cast<GifByteType>(c & 0xFF), static_cast<GifByteType>((c >> 8) & 0xFF),
                                      static_cast<GifByteType>((c >> 16) & 0xFF)});
        ColorMapObject* map = GifMakeMapObject(static_cast<int>(cs.size()), cs.data());
        ok = map && EGifPutScreenDesc(st->gif, st->width, st->height, 8, 0, map) == GIF_OK;
        if (map) GifFreeMapObject(map);
    }
    if (ok) {
        // Played in a loop.
        static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType loop[] = {1, 0, 0};
        ok = EGifPutExtensionLeader(st->gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(st->gif, sizeof netscape, netscape) == GIF_OK &&
             EGifPutExtensionBlock(st->gif, sizeof loop, loop) == GIF_OK &&
             EGifPutExtensionTrailer(st->gif) == GIF_OK;
    }
    if (!ok) {
        if (error) *error = path + ": the GIF encoder could not start";
        st->close_quietly();
        return false;
    }
    if (!st->flush(error)) {
        st->close_quietly();
        return false;
    }
    // The GIF begun, the new file takes the name (a stream is there already).
    if (const int failed = st->file.commit(true)) {
        if (error) *error = path + ": " + file_error_text(failed, true);
        st->close_quietly();
        return false;
    }
    st_ = std::move(st);
    last_frames_ = 0;
    last_bytes_ = 0;
    return true;
}

bool GifRecorder::add(const Frame& given, int64_t frame, std::string* error) {
    if (!active()) return true;
    if (given.width <= 0 || given.height <= 0 || given.rgba.size() != static_cast<size_t>(given.width) * given.height)
        return true;
    State& s = *st_;
    // In the monitor's shape the frames are compared as they are given; the
    // part that changed is scaled when a picture is written.
    const uint32_t* pic = shape_ == CaptureShape::Raw ? s.fit(given) : given.rgba.data();
    const FrameCoder::Area change = s.change(given, pic);
    if (change.w == 0) return true;
    const int64_t cs = frame_centiseconds(frame);
    if (cs - s.pending_cs >= MIN_DELAY_CS) {
        if (!s.write_pending(cs - s.pending_cs, error)) {
            end();
            return false;
        }
        s.pending_cs = cs;
    }
    s.take(given, pic, change);
    return true;
}

bool GifRecorder::finish(int64_t frame, std::string* error) {
    if (!active()) return true;
    State& s = *st_;
    const int64_t cs = frame < 0 ? s.pending_cs : frame_centiseconds(frame);
    const bool ok = s.write_pending(std::max<int64_t>(cs - s.pending_cs, MIN_DELAY_CS), error);
    end();
    return ok;
}

void GifRecorder::end() {
    last_frames_ = st_->frames;
    last_bytes_ = st_->file_size;
    st_.reset();
}

bool GifRecorder::active() const { return st_ != nullptr; }

const std::string& GifRecorder::path() const {
    static const std::string none;
    return st_ ? st_->path : none;
}

int GifRecorder::frames_written() const { return st_ ? st_->frames : last_frames_; }
uint64_t GifRecorder::bytes_written() const { return st_ ? st_->file_size : last_bytes_; }

} // namespace vpc
