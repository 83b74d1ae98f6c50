// WAV recordings: a RIFF file with one "fmt " chunk (PCM, one channel, 8
// bits) and one "data" chunk, written as the samples come; the sizes in the
// header are filled in when the recording ends (or fails).
#include "vpc/wav.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vpc {

namespace {

constexpr uint8_t SILENCE = 0x80;
constexpr int64_t DEFAULT_PERIOD_NS = 90000;            // time constant A6h
constexpr uint64_t MAX_DATA = 0xFFFFFFFFull - 36 - 1;   // what the RIFF sizes can hold
constexpr size_t WRITE_CHUNK = 65536;

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

void header(uint8_t h[44], uint32_t rate, uint64_t data) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, static_cast<uint32_t>(36 + data + (data & 1)));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);      // PCM
    put16(h + 22, 1);      // mono
    put32(h + 24, rate);
    put32(h + 28, rate);   // bytes a second
    put16(h + 32, 1);      // bytes a sample frame
    put16(h + 34, 8);      // bits a sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, static_cast<uint32_t>(data));
}

} // namespace

struct WavRecorder::State {
    std::FILE* file = nullptr;
    std::string path;
    std::string error;
    int64_t start = 0;
    int64_t period = 0;       // 0 until the first sound
    uint64_t written = 0;     // samples in the file
    uint64_t next = 0;        // the next sample of the file to decide
    std::vector<uint8_t> pending;
    uint32_t rate = 0;

    int64_t time_of(uint64_t i) const { return start + static_cast<int64_t>(i) * period; }

    void fail(const char* what) {
        if (error.empty()) error = path + ": " + what + " (" + std::strerror(errno) + ")";
    }

    void put(uint8_t v) {
        pending.push_back(v);
        if (pending.size() >= WRITE_CHUNK) drain();
    }

    void drain() {
        if (pending.empty() || !file) return;
        if (written + pending.size() > MAX_DATA) {
            if (error.empty()) error = path + ": the recording is as long as a WAV file can be";
            pending.clear();
            return;
        }
        if (std::fwrite(pending.data(), 1, pending.size(), file) != pending.size()) fail("cannot write the sound");
        else written += pending.size();
        pending.clear();
    }

    // The file's samples before `t` that no block covers: silence.
    void silence_until(int64_t t) {
        while (time_of(next) < t && error.empty()) {
            put(SILENCE);
            ++next;
        }
    }

    void fix_period(int64_t p) {
        period = p;
        rate = static_cast<uint32_t>((1000000000LL + p / 2) / p);
    }

    // Writes the sizes into the header and closes the file.
    bool close() {
        drain();
        if (!file) return error.empty();
        if (rate == 0) fix_period(DEFAULT_PERIOD_NS);
        uint8_t h[44];
        header(h, rate, written);
        if (written & 1) {
            const uint8_t pad = 0;
            if (std::fwrite(&pad, 1, 1, file) != 1) fail("cannot write the sound");
        }
        if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file) != sizeof h)
            fail("cannot write the header");
        if (std::fclose(file) != 0) fail("cannot write the sound");
        file = nullptr;
        return error.empty();
    }
};

WavRecorder::WavRecorder() : st_(std::make_unique<State>()) {}

WavRecorder::~WavRecorder() {
    if (active()) {
        State& s = *st_;
        s.close();
    }
}

bool WavRecorder::start(const std::string& path, int64_t start_ns, std::string* error) {
    if (active()) finish(start_ns, nullptr);
    State& s = *st_;
    s = State{};
    s.path = path;
    s.start = start_ns;
    s.file = std::fopen(path.c_str(), "wb");
    if (!s.file) {
        if (error) *error = path + ": cannot create the file (" + std::strerror(errno) + ")";
        return false;
    }
    uint8_t h[44];
    header(h, 0, 0);
    if (std::fwrite(h, 1, sizeof h, s.file) != sizeof h) {
        if (error) *error = path + ": cannot write the file (" + std::strerror(errno) + ")";
        std::fclose(s.file);
        s.file = nullptr;
        return false;
    }
    return true;
}

void WavRecorder::add(const SoundBlock& b) {
    State& s = *st_;
    if (!s.file || !s.error.empty() || b.period_ns <= 0) return;
    const int64_t end = b.start_ns + static_cast<int64_t>(b.count) * b.period_ns;
    if (end <= s.start) return;
    if (s.period == 0) {
        if (b.count == 0) return;
        s.fix_period(b.period_ns);
    }
    s.silence_until(b.start_ns);
    for (int64_t t; s.error.empty() && (t = s.time_of(s.next)) < end; ++s.next)
        s.put(b.samples[(t - b.start_ns) / b.period_ns]);
    if (!s.error.empty()) s.close();
}

bool WavRecorder::finish(int64_t end_ns, std::string* error) {
    State& s = *st_;
    if (s.file && s.error.empty()) {
        if (s.period == 0) s.fix_period(DEFAULT_PERIOD_NS);
        s.silence_until(end_ns);
    }
    const bool ok = s.close();
    if (!ok && error) *error = s.error;
    return ok;
}

bool WavRecorder::active() const { return st_->file != nullptr; }
const std::string& WavRecorder::path() const { return st_->path; }
uint64_t WavRecorder::samples_written() const { return st_->written + st_->pending.size(); }
uint32_t WavRecorder::rate() const { return st_->rate; }

} // namespace vpc
