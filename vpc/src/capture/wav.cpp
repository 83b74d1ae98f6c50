// WAV recordings: a RIFF file with one "fmt " chunk (PCM, one channel, 8
// or 16 bits) and one "data" chunk, written as the samples come; the sizes in the
// header are filled in when the recording ends (or fails).
//
// A file is made as saves make one (vpc/files.h): the header is written to a
// new file beside the name, which is then renamed into place and written on.
// A pipe or a device cannot be written back: its header waits until the
// rate is known, and then says sizes as large as they go unless the whole
// sound is already at hand.
#include "vpc/wav.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "vpc/files.h"

namespace vpc {

namespace {

constexpr uint8_t SILENCE = 0x80;
constexpr int64_t DEFAULT_PERIOD_NS = 90000;            // time constant A6h
constexpr uint64_t MAX_DATA = 0xFFFFFFFFull - 36 - 1;   // what the RIFF sizes can hold
constexpr size_t WRITE_CHUNK = 65536;

} // namespace

std::array<uint8_t, WAV_HEADER_BYTES> wav_header(uint32_t rate, uint64_t data_bytes, int bits) {
    const uint32_t bytes = bits == 16 ? 2 : 1;
    std::array<uint8_t, WAV_HEADER_BYTES> h{};
    auto put16 = [&h](size_t at, uint32_t v) {
        h[at] = static_cast<uint8_t>(v);
        h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&put16](size_t at, uint32_t v) {
        put16(at, v);
        put16(at + 2, v >> 16);
    };
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, static_cast<uint32_t>(36 + data_bytes + (data_bytes & 1)));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);      // PCM
    put16(22, 1);      // mono
    put32(24, rate);
    put32(28, rate * bytes);   // bytes a second
    put16(32, bytes);          // bytes a sample frame
    put16(34, bytes * 8);      // bits a sample
    std::memcpy(h.data() + 36, "data", 4);
    put32(40, static_cast<uint32_t>(data_bytes));
    return h;
}

namespace {

int pwrite_all(int fd, const uint8_t* data, size_t size, off_t at) {
    size_t done = 0;
    while (done < size) {
        const ssize_t w = ::pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return ENOSPC;
        done += static_cast<size_t>(w);
    }
    return 0;
}

} // namespace

struct WavRecorder::State {
    FileReplacement file;
    bool open = false;
    bool stream = false;          // a pipe or device: no writing back
    bool stream_header = false;   // a stream's header written
    WavSource source = WavSource::Mix;
    std::string path;
    std::string error;
    int64_t start = 0;
    int64_t first_frame = 0;  // the mix: the output's frame of sample 0
    int64_t period = 0;       // a channel: 0 until the first sound
    int bits = 8;
    uint64_t written = 0;     // bytes in the file
    uint64_t next = 0;        // the next sample of the file to decide
    std::vector<uint8_t> pending;
    uint32_t rate = 0;

    size_t bytes_a_sample() const { return bits == 16 ? 2 : 1; }
    int silence() const { return bits == 16 ? 0 : SILENCE; }
    int64_t time_of(uint64_t i) const {
        return source == WavSource::Mix ? sound_frame_time(first_frame + static_cast<int64_t>(i))
                                        : start + static_cast<int64_t>(i) * period;
    }

    void fail(int err) {
        if (error.empty()) error = path + ": " + file_error_text(err, true);
    }

    void put(int v) {
        pending.push_back(static_cast<uint8_t>(v));
        if (bits == 16) pending.push_back(static_cast<uint8_t>(static_cast<unsigned>(v) >> 8));
        if (pending.size() >= WRITE_CHUNK) drain(false);
    }

    // Writes the pending samples.  A stream gets its header first, with the
    // sizes known at the end or, before it, the largest.
    void drain(bool last) {
        if (!open || !error.empty()) return;
        if (written + pending.size() > MAX_DATA) {
            error = path + ": the recording is as long as a WAV file can be";
            pending.clear();
            return;
        }
        if (stream && !stream_header) {
            const auto h = wav_header(rate, last ? pending.size() : MAX_DATA, bits);
            if (const int err = write_all(file.fd(), h.data(), h.size())) return fail(err);
            stream_header = true;
        }
        if (pending.empty()) return;
        if (const int err = write_all(file.fd(), pending.data(), pending.size())) {
            fail(err);
            keep_what_was_written();
        } else {
            written += pending.size();
        }
        pending.clear();
    }

    // A write that failed part of the way (a disk that filled up) has still
    // put samples in the file: the header counts them, whole samples in an
    // even number of bytes (no pad byte needed), and the file ends there.
    void keep_what_was_written() {
        if (stream) return;
        const off_t at = ::lseek(file.fd(), 0, SEEK_CUR);
        if (at < static_cast<off_t>(WAV_HEADER_BYTES)) return;
        uint64_t bytes = static_cast<uint64_t>(at) - WAV_HEADER_BYTES;
        bytes -= bytes % (2 * bytes_a_sample());
        if (bytes <= written) return;
        written = bytes;
        // (Should the file not shorten, the bytes after the counted ones are
        // never read as sound.)
        if (::ftruncate(file.fd(), static_cast<off_t>(WAV_HEADER_BYTES + written)) != 0) return;
    }

    void fix_period(int64_t p, int b) {
        period = p;
        bits = b;
        rate = static_cast<uint32_t>((1000000000LL + p / 2) / p);
    }

    // The file's samples before `t` that no block covers: silence.
    void silence_until(int64_t t) {
        while (time_of(next) < t && error.empty()) {
            put(silence());
            ++next;
        }
    }

    // Writes the sizes into the header (a file) and closes it.
    bool close() {
        if (!open) return error.empty();
        if (rate == 0) fix_period(DEFAULT_PERIOD_NS, 8);
        drain(true);
        if (written & 1) {
            const uint8_t pad = 0;
            if (error.empty())
                if (const int err = write_all(file.fd(), &pad, 1)) fail(err);
        }
        if (!stream) {
            const auto h = wav_header(rate, written, bits);
            if (const int err = pwrite_all(file.fd(), h.data(), h.size(), 0)) fail(err);
        }
        if (const int err = file.close()) fail(err);
        open = false;
        return error.empty();
    }
};

WavRecorder::WavRecorder() : st_(std::make_unique<State>()) {}

WavRecorder::~WavRecorder() {
    if (active()) st_->close();
}

bool WavRecorder::start(const std::string& path, int64_t start_ns, std::string* error, WavSource source) {
    if (active()) finish(start_ns, nullptr);
    auto st = std::make_unique<State>();
    st->path = path;
    st->start = start_ns;
    st->source = source;
    if (source == WavSource::Mix) {
        st->first_frame = sound_frame_at(start_ns);
        st->bits = 16;
        st->rate = SOUND_RATE;
    }
    if (const int err = st->file.open(path)) {
        if (error) *error = path + ": " + file_error_text(err, true);
        st_ = std::move(st);
        return false;
    }
    st->stream = st->file.direct();
    if (!st->stream) {
        // The header's place, and the new file takes the name.
        const auto h = wav_header(0, 0);
        int err = write_all(st->file.fd(), h.data(), h.size());
        if (err == 0) err = st->file.commit(true);
        if (err) {
            if (error) *error = path + ": " + file_error_text(err, true);
            st->file.abandon();
            st_ = std::move(st);
            return false;
        }
    }
    st->open = true;
    st_ = std::move(st);
    return true;
}

void WavRecorder::add(const SoundBlock& b) {
    State& s = *st_;
    if (!s.open || !s.error.empty() || s.source != WavSource::Mix) return;
    const int64_t end = b.first_frame + static_cast<int64_t>(b.count);
    if (end <= s.first_frame) return;
    s.silence_until(b.start_ns);
    for (int64_t f; s.error.empty() && (f = s.first_frame + static_cast<int64_t>(s.next)) < end; ++s.next)
        s.put(b.frames[static_cast<size_t>(f - b.first_frame) * static_cast<size_t>(b.channels)]);
    if (!s.error.empty()) s.close();
}

void WavRecorder::add(const ChannelBlock& b) {
    State& s = *st_;
    if (!s.open || !s.error.empty() || s.source != WavSource::Channel || b.period_ns <= 0) return;
    const int64_t end = b.start_ns + static_cast<int64_t>(b.count) * b.period_ns;
    if (end <= s.start) return;
    if (s.period == 0) {
        if (b.count == 0) return;
        s.fix_period(b.period_ns, b.bits == 16 ? 16 : 8);
    }
    s.silence_until(b.start_ns);
    for (int64_t t; s.error.empty() && (t = s.time_of(s.next)) < end; ++s.next) {
        const size_t i = static_cast<size_t>((t - b.start_ns) / b.period_ns);
        const int v = b.bits == 16 ? b.samples16[i] : b.samples8[i];
        // A channel of the other width is taken to the file's.
        if (s.bits == 16) s.put(b.bits == 16 ? v : (b.is_signed ? v * 256 : (v - 128) * 256));
        else s.put(b.bits == 16 ? (v >> 8) + 128 : (b.is_signed ? v + 128 : v));
    }
    if (!s.error.empty()) s.close();
}

bool WavRecorder::finish(int64_t end_ns, std::string* error) {
    State& s = *st_;
    if (s.open && s.error.empty()) {
        if (s.rate == 0) s.fix_period(DEFAULT_PERIOD_NS, 8);
        s.silence_until(end_ns);
    }
    const bool ok = s.close();
    if (!ok && error) *error = s.error;
    return ok;
}

bool WavRecorder::active() const { return st_->open; }
const std::string& WavRecorder::path() const { return st_->path; }
uint64_t WavRecorder::samples_written() const {
    return (st_->written + st_->pending.size()) / st_->bytes_a_sample();
}
uint32_t WavRecorder::rate() const { return st_->rate; }

} // namespace vpc
