// WAV recordings of what the sound card plays.
//
// A recording is fed the card's output as the machine hands it to the
// backend (Backend::sound: blocks of unsigned 8-bit samples on the machine's
// clock) and writes it as a WAV file of unsigned 8-bit mono PCM, in the
// machine's time: sample i of the file is what the card played at
// start + i x period, silence (80h) where it played nothing.  The period is
// that of the first sound recorded (the card's time constant: 1,000,000 /
// (256 - TC) samples a second, written to the header rounded to whole
// hertz), so a program that plays at one rate is recorded sample for
// sample, exactly as the card played it; sound at another rate later is
// taken at the file's sample times.  A recording without any sound is
// silence at the card's rate after reset (time constant A6h, 11,111 Hz).
//
// The samples go to the file as they come; its header's sizes are written
// when it ends.  A write that fails (a full disk) ends the recording with a
// message, the file keeping, with its sizes written, what came before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vpc/backend.h"

namespace vpc {

class WavRecorder {
public:
    WavRecorder();
    ~WavRecorder();   // finishes a recording still open, at its last sample
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // Creates `path` and begins a recording at `start_ns` on the machine's
    // clock.  False with a message in `error` when the file cannot be made;
    // nothing is recording then.  A recording already on is finished first.
    bool start(const std::string& path, int64_t start_ns, std::string* error);
    // The card's output (blocks in time order; what lies before the start is
    // left out).  Ignored when not recording.  After a failed write the
    // recording has ended; finish() then gives the message.
    void add(const SoundBlock& block);
    // Ends the recording at `end_ns` (the time up to which add() has had
    // every block): the file then holds ceil((end_ns - start) / period)
    // samples.  False with a message when writing failed, now or before.
    bool finish(int64_t end_ns, std::string* error);

    bool active() const;
    const std::string& path() const;
    // The file so far, or as the last recording left it.
    uint64_t samples_written() const;
    uint32_t rate() const;   // samples a second in the header (0 before the first sound)

private:
    struct State;
    std::unique_ptr<State> st_;
};

} // namespace vpc
