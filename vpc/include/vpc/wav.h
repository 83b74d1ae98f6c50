/// \file
/// WAV recordings of what the machine plays: `WavRecorder`.
///
/// A recording is fed the machine's sound output as it is handed to the
/// backend and writes it as a WAV file, in the machine's time.  It records
/// either
/// - the mix (`WavSource::Mix`, `Backend::sound`): 16-bit signed mono PCM at
///   `SOUND_RATE`, sample i of the file the output's frame that begins at
///   `sound_frame_time(f0 + i)`, where f0 is the first frame at or after the
///   start; or
/// - one sound channel's own output (`WavSource::Channel`, `set_sound_tap`):
///   at the channel's own format (8-bit unsigned, or 16-bit signed) and
///   rate, sample i of the file what the channel played at start + i x
///   period.  The period is that of the first sound recorded (the sound
///   card's time constant: 1,000,000 / (256 - TC) samples a second, written
///   to the header rounded to whole hertz), so a program that plays at one
///   rate is recorded sample for sample, exactly as the device played it;
///   sound at another rate later is taken at the file's sample times.  A
///   recording of a channel without any sound is silence at the card's rate
///   after reset (time constant A6h, 11,111 Hz) in 8 bits.
/// Silence is written where nothing played.
///
/// The file is made as saves make one (vpc/files.h): the WAV's header goes
/// to a new file beside the name, which is then renamed into place and
/// written on, so whatever was under the name stays as it was when the
/// recording cannot begin, and nothing is ever removed that the recording
/// did not make.  The samples go to the file as they come; the header's
/// sizes are written when it ends.  A write that fails (a full disk) ends
/// the recording with a message, the file keeping, with its sizes written,
/// what came before.  A pipe or a device is written as a stream: its header
/// once the rate is known (at the start of a mix, at the first sound of a
/// channel, or at the end), with sizes as large as a WAV file holds when the
/// sound is still to come.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "vpc/backend.h"
#include "vpc/machine.h"

namespace vpc {

/// Bytes in the header of a WAV file of PCM.
inline constexpr size_t WAV_HEADER_BYTES = 44;

/// The header of a WAV file of mono PCM: a RIFF file of one "fmt " chunk and
/// one "data" chunk, the samples right after it.
/// \param rate samples a second
/// \param data_bytes the bytes of samples that follow, at most
///        4,294,967,258; an odd count is followed by one pad byte, which the
///        RIFF size counts
/// \param bits bits a sample: 8 (unsigned, 80h silence) or 16 (signed,
///        little-endian)
/// \return the header's WAV_HEADER_BYTES bytes
std::array<uint8_t, WAV_HEADER_BYTES> wav_header(uint32_t rate, uint64_t data_bytes, int bits = 8);

/// What a `WavRecorder` records.
enum class WavSource {
    Mix,       ///< the machine's output, every channel mixed (`Backend::sound`)
    Channel,   ///< one channel's own samples (`set_sound_tap`)
};

/// A WAV recording of the machine's sound, as the window's F10 and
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
    /// \param source the mix (fed with `add(SoundBlock)`) or one channel (fed
    ///        with `add(ChannelBlock)`)
    /// \return true when recording; false leaves nothing recording
    bool start(const std::string& path, int64_t start_ns, std::string* error, WavSource source = WavSource::Mix);
    /// Gives the machine's output, for a recording of the mix (others
    /// ignore it).  Ignored when not recording; what lies before the start is
    /// left out.  After a failed write the recording has ended, and `finish`
    /// gives the message.
    /// \param block the next block, in time order
    void add(const SoundBlock& block);
    /// Gives a channel's output, for a recording of a channel (others ignore
    /// it), as `add(SoundBlock)` does.
    /// \param block the next block, in time order
    void add(const ChannelBlock& block);
    /// Ends the recording.
    /// \param end_ns the time up to which `add` has had every block: the file
    ///        then holds every sample that begins before it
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
