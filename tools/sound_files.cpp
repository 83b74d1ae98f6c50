/*
 * Synthesises a short four-note sound as unsigned 8-bit samples and stores it as a WAV or VOC
 * file. The ending of the path given to write_sample picks the container; the samples are the same
 * for both. The whole file is built in memory before anything is written, and no state is kept
 * between calls.
 */
#include "sound_files.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cmath>
#include <cstring>

#include "vpc/files.h"
#include "vpc/wav.h"

namespace tvtools {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Text after the last dot of the whole path, with only A to Z lowered, so "A.WAV" gives "wav";
// without a dot it is empty and write_sample refuses the path.
std::string extension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

} // namespace

std::vector<uint8_t> make_sample() {
    // Each note: a square wave with soft edges, struck and fading.
    static constexpr double NOTES[4] = {523.25, 659.26, 783.99, 1046.50};
    static constexpr double LENGTH[4] = {0.15, 0.15, 0.15, 0.45};
    std::vector<uint8_t> out;
    for (int n = 0; n < 4; ++n) {
        const int samples = static_cast<int>(LENGTH[n] * SAMPLE_RATE);
        for (int k = 0; k < samples; ++k) {
            const double t = static_cast<double>(k) / SAMPLE_RATE;
            const double wave = std::tanh(4.0 * std::sin(2.0 * M_PI * NOTES[n] * t));
            // The factor k / 30 raises each note from silence over its first 30 samples, avoiding
            // a click; the last note decays more slowly because it lasts longer.
            const double fade = std::exp(-t * (n == 3 ? 5.0 : 9.0)) * std::min(1.0, k / 30.0);
            // Silence is 128, and fade and wave stay within 1 in size, so values lie in 28..228
            // and the cast cannot wrap.
            out.push_back(static_cast<uint8_t>(std::lround(128.0 + 100.0 * fade * wave)));
        }
    }
    return out;
}

std::vector<uint8_t> wav_file(const std::vector<uint8_t>& samples, uint32_t rate) {
    // The file's whole size at once (the chunk padded to an even size with
    // a zero), then the header and the samples copied in: no buffer grown
    // and moved on the way.
    const auto header = vpc::wav_header(rate, samples.size());
    // The header gets the unpadded count: 3 samples are announced as 3 but take 4 bytes.
    std::vector<uint8_t> out(header.size() + samples.size() + (samples.size() & 1), 0);
    std::copy(header.begin(), header.end(), out.begin());
    std::copy(samples.begin(), samples.end(), out.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return out;
}

std::vector<uint8_t> voc_file(const std::vector<uint8_t>& samples, uint8_t time_constant) {
    static constexpr char SIGNATURE[] = "Creative Voice File\x1A";
    // Dropping the closing NUL leaves 20 bytes; the three words after them make up the 26 of the
    // header size.
    std::vector<uint8_t> out(SIGNATURE, SIGNATURE + sizeof SIGNATURE - 1);
    put16(out, 26);                         // header size
    put16(out, 0x010A);                     // version 1.10
    // ~0x010A + 0x1234 cut to 16 bits is 0x1129, stored as 29 11.
    put16(out, (~0x010Au + 0x1234u) & 0xFFFF);   // its check
    // The block size also counts the two bytes before the samples: 1000 samples give 1002, stored
    // in three bytes as EA 03 00.
    const uint32_t size = static_cast<uint32_t>(samples.size()) + 2;
    out.push_back(1);                       // sound data
    out.push_back(static_cast<uint8_t>(size));
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(size >> 16));
    out.push_back(time_constant);
    out.push_back(0);                       // 8 bits, unpacked
    out.insert(out.end(), samples.begin(), samples.end());
    out.push_back(0);                       // terminator
    return out;
}

bool write_sample(const std::string& path, std::string* error) {
    const std::string ext = extension(path);
    std::vector<uint8_t> bytes;
    if (ext == "wav") bytes = wav_file(make_sample(), SAMPLE_RATE);
    else if (ext == "voc") bytes = voc_file(make_sample(), SAMPLE_TIME_CONSTANT);
    else {
        if (error) *error = path + ": the file's name must end in .wav or .voc";
        return false;
    }
    const int err = vpc::replace_host_file(path, bytes.data(), bytes.size());
    if (err != 0) {
        if (error) *error = path + ": " + std::strerror(err);
        return false;
    }
    return true;
}

} // namespace tvtools
