// Sample files for the sound card: the sound tvsound makes, and unsigned
// 8-bit mono files of it, WAV or Creative Voice (VOC), as programs of the
// card's time read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvtools {

// The rate of the sound tvsound makes: the card's time constant A6h, 256 - 90,
// a sample every 90 microseconds.
constexpr uint8_t SAMPLE_TIME_CONSTANT = 0xA6;
constexpr uint32_t SAMPLE_RATE = 11111;

// The sound: a rising arpeggio (C, E, G, then the high C held and fading),
// 0.9 s of unsigned 8-bit samples at SAMPLE_RATE, 80h the silence at rest.
std::vector<uint8_t> make_sample();

// The file's bytes: a RIFF WAVE of PCM, one channel, 8 bits, `rate` samples
// a second; or a VOC file (version 1.10) of one block of 8-bit sound data
// at `time_constant` (256 - 1,000,000 / rate) and its terminator.
std::vector<uint8_t> wav_file(const std::vector<uint8_t>& samples, uint32_t rate);
std::vector<uint8_t> voc_file(const std::vector<uint8_t>& samples, uint8_t time_constant);

// Writes the sound to `path` as WAV or VOC by its extension (.wav or .voc,
// either case); false with a message otherwise or when it cannot be written.
bool write_sample(const std::string& path, std::string* error);

} // namespace tvtools
