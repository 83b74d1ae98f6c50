// Animated GIF recordings, encoded by giflib.
//
// The stream is produced frame by frame into memory and appended to the
// file over its trailer byte, with a new trailer after it: between frames
// the file is always a complete GIF.  A failed write cuts the file back to
// the last complete frame and puts the trailer back (in space the file
// already had, so it needs no new space on a full disk).
//
// A file is made as saves make one (vpc/files.h): the GIF's start is written
// to a new file beside the name, which is then renamed into place and
// written on, so an older file of that name is only replaced by a recording
// that has begun, and whatever cannot be written is left as it was.  A pipe
// or a device is written as a stream, its trailer once at the end.
#include "vpc/gif.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "vpc/files.h"

namespace vpc {

int64_t frame_centiseconds(int64_t frame) {
    // Frame n begins at n * 14,368,000,000 / 1007 ns (800 x 449 dots at
    // 25.175 MHz), that is n * 14368 / 10070 centiseconds.
    if (frame <= 0) return 0;
    return (frame * 2 * 14368 + 10070) / (2 * 10070);
}

namespace {

constexpr int MIN_DELAY_CS = 2;
constexpr int MAX_DELAY_CS = 65535;

// Palette indices of the colours of one frame: a small open-addressing table
// that is cleared entry by entry, so that small frames stay cheap.
class ColourTable {
public:
    ColourTable() { std::fill(std::begin(slot_), std::end(slot_), static_cast<int16_t>(-1)); }
    void clear() {
        for (int i = 0; i < n_; ++i) slot_[slot_of_[i]] = -1;
        n_ = 0;
        last_ = 0;
        last_index_ = -1;
    }
    // Index of `c`, added if new; -1 when `limit` colours are taken already.
    int index(uint32_t c, int limit) {
        if (c == last_ && last_index_ >= 0) return last_index_;
        unsigned h = (c * 2654435761u) >> (32 - BITS);
        for (;;) {
            const int s = slot_[h];
            if (s < 0) break;
            if (colours_[s] == c) {
                last_ = c;
                return last_index_ = s;
            }
            h = (h + 1) & (SIZE - 1);
        }
        if (n_ >= limit) return -1;
        slot_[h] = static_cast<int16_t>(n_);
        slot_of_[n_] = static_cast<uint16_t>(h);
        colours_[n_] = c;
        last_ = c;
        return last_index_ = n_++;
    }
    int size() const { return n_; }
    uint32_t colour(int i) const { return colours_[i]; }

private:
    static constexpr int BITS = 10;
    static constexpr unsigned SIZE = 1u << BITS;
    int16_t slot_[SIZE] = {};
    uint16_t slot_of_[256] = {};
    uint32_t colours_[256] = {};
    int n_ = 0;
    uint32_t last_ = 0;
    int last_index_ = -1;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

int bits_for(int colours) {
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    return bits;
}

} // namespace

struct GifRecorder::State {
    FileReplacement file;
    bool stream = false;             // a pipe or device: no seeking back
    bool trailer_due = false;        // a stream's trailer, owed at the end
    std::string path;
    int width = 0, height = 0;
    std::vector<uint32_t> shown;     // what a decoder shows after the frames written
    std::vector<uint32_t> pending;   // the picture to be written next
    std::vector<uint32_t> fitted;    // a picture of another size, fitted
    int64_t pending_cs = 0;
    uint64_t file_size = 0;          // bytes in the file, trailer included
    int frames = 0;
    GifFileType* gif = nullptr;
    std::vector<uint8_t> out;        // encoded bytes not yet in the file
    ColourTable table;
    std::vector<uint8_t> row;
    std::unordered_map<uint32_t, int> spill;   // rare: frames of more than 256 colours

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
        if (error) {
            *error = path + ": " + std::strerror(err);
            if (frames > 0)
                *error += "; the recording ends here, with the " + std::to_string(frames) +
                          (frames == 1 ? " frame" : " frames") + " written before";
        }
        return false;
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

    bool put_image(const Rect& r, const std::vector<uint32_t>& colours, const std::vector<uint8_t>& pixels) {
        const int count = 1 << bits_for(static_cast<int>(colours.size()));
        std::vector<GifColorType> cs(static_cast<size_t>(count), GifColorType{0, 0, 0});
        for (size_t i = 0; i < colours.size(); ++i)
            cs[i] = GifColorType{static_cast<GifByteType>(colours[i] & 0xFF),
                                 static_cast<GifByteType>((colours[i] >> 8) & 0xFF),
                                 static_cast<GifByteType>((colours[i] >> 16) & 0xFF)};
        ColorMapObject* map = GifMakeMapObject(count, cs.data());
        if (!map) return false;
        const bool ok = EGifPutImageDesc(gif, r.x, r.y, r.w, r.h, false, map) == GIF_OK;
        GifFreeMapObject(map);
        if (!ok) return false;
        for (int y = 0; y < r.h; ++y)
            if (EGifPutLine(gif, const_cast<GifPixelType*>(pixels.data() + static_cast<size_t>(y) * r.w), r.w) != GIF_OK)
                return false;
        return true;
    }

    // A frame that changes nothing, to carry time.
    bool write_still(int delay, std::string* error) {
        std::vector<uint32_t> colours{0xFF000000u, 0xFF000000u};
        std::vector<uint8_t> pixels{0};
        if (!put_gce(delay, 0) || !put_image(Rect{0, 0, 1, 1}, colours, pixels)) return encoder_failed(error);
        if (!flush(error)) return false;
        ++frames;
        return true;
    }

    bool encoder_failed(std::string* error) {
        out.clear();
        if (error) *error = path + ": the GIF encoder failed (giflib error " + std::to_string(gif ? gif->Error : 0) + ")";
        return false;
    }

    Rect changed_rect(const uint32_t* pic) const {
        int y0 = -1, y1 = -1;
        for (int y = 0; y < height; ++y) {
            const size_t o = static_cast<size_t>(y) * width;
            if (std::memcmp(pic + o, shown.data() + o, static_cast<size_t>(width) * 4) != 0) {
                if (y0 < 0) y0 = y;
                y1 = y;
            }
        }
        if (y0 < 0) return Rect{};
        int x0 = width, x1 = -1;
        for (int y = y0; y <= y1; ++y) {
            const uint32_t* a = pic + static_cast<size_t>(y) * width;
            const uint32_t* b = shown.data() + static_cast<size_t>(y) * width;
            int l = 0;
            while (l < x0 && a[l] == b[l]) ++l;
            if (l < x0) x0 = l;
            int r = width - 1;
            while (r > x1 && a[r] == b[r]) --r;
            if (r > x1) x1 = r;
        }
        return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    // Indices of the pixels of `r` for a table with more than 256 colours:
    // the 256 most frequent exactly, the others by their nearest.
    void crowded_indices(const uint32_t* pic, const Rect& r, std::vector<uint32_t>& colours,
                         std::vector<uint8_t>& pixels) {
        spill.clear();
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) ++spill[pic[static_cast<size_t>(y) * width + x]];
        std::vector<std::pair<int, uint32_t>> by_count;
        for (const auto& [c, n] : spill) by_count.emplace_back(-n, c);
        std::sort(by_count.begin(), by_count.end());
        colours.clear();
        for (size_t i = 0; i < by_count.size() && i < 256; ++i) colours.push_back(by_count[i].second);
        for (auto& [c, idx] : spill) {
            int best = 0;
            long best_d = -1;
            for (int i = 0; i < static_cast<int>(colours.size()); ++i) {
                const long dr = static_cast<long>(c & 0xFF) - static_cast<long>(colours[i] & 0xFF);
                const long dg = static_cast<long>((c >> 8) & 0xFF) - static_cast<long>((colours[i] >> 8) & 0xFF);
                const long db = static_cast<long>((c >> 16) & 0xFF) - static_cast<long>((colours[i] >> 16) & 0xFF);
                const long d = dr * dr + dg * dg + db * db;
                if (best_d < 0 || d < best_d) {
                    best_d = d;
                    best = i;
                }
            }
            idx = best;
        }
        pixels.resize(static_cast<size_t>(r.w) * r.h);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                pixels[static_cast<size_t>(y) * r.w + x] =
                    static_cast<uint8_t>(spill[pic[static_cast<size_t>(y + r.y) * width + x + r.x]]);
    }

    // Writes `pic` (the recording's size) as the next frame, shown for
    // `delay` centiseconds.
    bool write_frame(const uint32_t* pic, int delay, std::string* error) {
        const Rect r = changed_rect(pic);
        if (r.w == 0) return write_still(delay, error);
        std::vector<uint32_t> colours;
        std::vector<uint8_t>& pixels = row;
        pixels.resize(static_cast<size_t>(r.w) * r.h);
        // The changed pixels' colours, the others transparent; or, when that
        // leaves no index free, every pixel of the rectangle opaque.
        table.clear();
        bool fits = true;
        for (int y = 0; y < r.h && fits; ++y) {
            const size_t o = static_cast<size_t>(y + r.y) * width + r.x;
            for (int x = 0; x < r.w; ++x) {
                if (pic[o + x] == shown[o + x]) continue;
                if (table.index(pic[o + x], 255) < 0) {
                    fits = false;
                    break;
                }
            }
        }
        int transparent = NO_TRANSPARENT_COLOR;
        bool crowded = false;
        if (fits) {
            transparent = table.size();
            for (int y = 0; y < r.h; ++y) {
                const size_t o = static_cast<size_t>(y + r.y) * width + r.x;
                uint8_t* p = pixels.data() + static_cast<size_t>(y) * r.w;
                for (int x = 0; x < r.w; ++x)
                    p[x] = pic[o + x] == shown[o + x] ? static_cast<uint8_t>(transparent)
                                                      : static_cast<uint8_t>(table.index(pic[o + x], 255));
            }
            for (int i = 0; i < table.size(); ++i) colours.push_back(table.colour(i));
            colours.push_back(0xFF000000u);   // the transparent index
        } else {
            table.clear();
            bool all = true;
            for (int y = 0; y < r.h && all; ++y) {
                const size_t o = static_cast<size_t>(y + r.y) * width + r.x;
                uint8_t* p = pixels.data() + static_cast<size_t>(y) * r.w;
                for (int x = 0; x < r.w; ++x) {
                    const int i = table.index(pic[o + x], 256);
                    if (i < 0) {
                        all = false;
                        break;
                    }
                    p[x] = static_cast<uint8_t>(i);
                }
            }
            if (all) {
                for (int i = 0; i < table.size(); ++i) colours.push_back(table.colour(i));
            } else {
                crowded_indices(pic, r, colours, pixels);
                crowded = true;
            }
        }
        if (!put_gce(delay, transparent) || !put_image(r, colours, pixels)) return encoder_failed(error);
        if (!flush(error)) return false;
        ++frames;
        // What a decoder shows now: the picture, or where colours had to be
        // taken from their nearest, those (so that a later frame puts the
        // true ones there as soon as its table has room).
        for (int y = r.y; y < r.y + r.h; ++y) {
            uint32_t* dst = shown.data() + static_cast<size_t>(y) * width + r.x;
            if (!crowded) {
                std::memcpy(dst, pic + static_cast<size_t>(y) * width + r.x, static_cast<size_t>(r.w) * 4);
                continue;
            }
            const uint8_t* p = pixels.data() + static_cast<size_t>(y - r.y) * r.w;
            for (int x = 0; x < r.w; ++x) dst[x] = colours[p[x]];
        }
        return true;
    }

    // The pending picture, shown for `delay` centiseconds (split into
    // frames of the longest delay a GIF holds when it is longer).
    bool write_pending(int64_t delay, std::string* error) {
        const int first = static_cast<int>(std::min<int64_t>(delay, MAX_DELAY_CS));
        if (!write_frame(pending.data(), first, error)) return false;
        delay -= first;
        while (delay > 0) {
            const int d = static_cast<int>(std::min<int64_t>(delay, MAX_DELAY_CS));
            if (!write_still(d, error)) return false;
            delay -= d;
        }
        return true;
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
    scaler_ = MonitorScaler();
    const Frame& first = shape_ == CaptureShape::Raw ? given : scaler_.scale(given);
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
    st->shown.assign(static_cast<size_t>(first.width) * first.height, 0);   // no colour of a picture
    st->pending.assign(first.rgba.begin(), first.rgba.end());
    st->pending_cs = frame_centiseconds(frame);
    int err = 0;
    st->gif = EGifOpen(st.get(), &State::sink, &err);
    bool ok = st->gif != nullptr;
    if (ok) {
        EGifSetGifVersion(st->gif, true);
        ok = EGifPutScreenDesc(st->gif, st->width, st->height, 8, 0, nullptr) == GIF_OK;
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
    const Frame& picture = shape_ == CaptureShape::Raw ? given : scaler_.scale(given);
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height)
        return true;
    State& s = *st_;
    const uint32_t* pic = s.fit(picture);
    const size_t n = s.pending.size();
    if (std::memcmp(pic, s.pending.data(), n * 4) == 0) return true;
    const int64_t cs = frame_centiseconds(frame);
    if (cs - s.pending_cs >= MIN_DELAY_CS) {
        if (!s.write_pending(cs - s.pending_cs, error)) {
            end();
            return false;
        }
        s.pending_cs = cs;
    }
    std::memcpy(s.pending.data(), pic, n * 4);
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
