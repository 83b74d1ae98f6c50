/// \file
/// WAV recordings of what the sound card plays: `WavRecorder`.
///
/// A recording is fed the card's output as the machine hands it to the
/// backend (`Backend::sound`: blocks of unsigned 8-bit samples on the
/// machine's clock) and writes it as a WAV file of unsigned 8-bit mono PCM,
/// in the machine's time: sample i of the file is what the card played at
/// start + i x period, silence (80h) where it played nothing.  The period is
/// that of the first sound recorded (the card's time constant: 1,000,000 /
/// (256 - TC) samples a second, written to the header rounded to whole
/// hertz), so a program that plays at one rate is recorded sample for
/// sample, exactly as the card played it; sound at another rate later is
/// taken at the file's sample times.  A recording without any sound is
/// silence at the card's rate after reset (time constant A6h, 11,111 Hz).
///
/// The file is made as saves make one (vpc/files.h): the WAV's header goes
/// to a new file beside the name, which is then renamed into place and
/// written on, so whatever was under the name stays as it was when the
/// recording cannot begin, and nothing is ever removed that the recording
/// did not make.  The samples go to the file as they come; the header's
/// sizes are written when it ends.  A write that fails (a full disk) ends
/// the recording with a message, the file keeping, with its sizes written,
/// what came before.  A pipe or a device is written as a stream: its header
/// once the rate is known (at the first sound, or at the end), with sizes as
/// large as a WAV file holds when the sound is still to come.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "vpc/backend.h"

namespace vpc {

/// Bytes in the header of a WAV file of unsigned 8-bit mono PCM.
inline constexpr size_t WAV_HEADER_BYTES = 44;

/// The header of a WAV file of unsigned 8-bit mono PCM: a RIFF file of one
/// "fmt " chunk and one "data" chunk, the samples right after it.
/// \param rate samples a second (also the bytes a second)
/// \param data_bytes the samples that follow, at most 4,294,967,258; an
///        odd count is followed by one pad byte, which the RIFF size counts
/// \return the header's WAV_HEADER_BYTES bytes
std::array<uint8_t, WAV_HEADER_BYTES> wav_header(uint32_t rate, uint64_t data_bytes);

/// A WAV recording of the sound card's output, as the window's F10 and
/// `Session::record_wav` make them.
class WavRecorder {
public:
    /// A recorder that records nothing yet.
    WavRecorder();
    /// Finishes a recording still open, at its last sample.
    ~WavRecorder();
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    /// Makes the file and begins a recording.  A recording already on is
    /// finished first.
    /// \param path the WAV file
    /// \param start_ns where the recording begins on the machine's clock
    /// \param error receives a message when the file cannot be made (a pipe
    ///        that nothing reads is said at once)
    /// \return true when recording; false leaves nothing recording
    bool start(const std::string& path, int64_t start_ns, std::string* error);
    /// Gives the card's output.  Ignored when not recording; what lies
    /// before the start is left out.  After a failed write the recording
    /// has ended, and `finish` gives the message.
    /// \param block the next block, in time order
    void add(const SoundBlock& block);
    /// Ends the recording.
    /// \param end_ns the time up to which `add` has had every block: the file
    ///        then holds ceil((end_ns - start) / period) samples
    /// \param error receives a message when writing failed
    /// \return false when writing failed, now or before
    bool finish(int64_t end_ns, std::string* error);

    /// Whether a recording is on.
    /// \return true while recording
    bool active() const;
    /// The file being recorded, or the last one.
    /// \return its name as given to `start`
    const std::string& path() const;
    /// Samples in the file so far, or as the last recording left it.
    /// \return the number of samples
    uint64_t samples_written() const;
    /// The header's rate.
    /// \return samples a second (0 before the first sound)
    uint32_t rate() const;

private:
    struct State;
    std::unique_ptr<State> st_;
};

} // namespace vpc
