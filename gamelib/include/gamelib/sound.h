/// \file
/// Sound effects through the sound card: samples loaded from WAV or VOC
/// files (or made in memory), played on several voices at once, mixed in
/// software.
///
/// `sound_open` finds the card where "BLASTER" says it is (see blaster.h),
/// resets its DSP, installs a handler for its interrupt and starts
/// auto-initialised DMA output from a buffer of two halves of
/// `SOUND_HALF_BYTES` each, in one 64 KiB page of a far-heap block.  The card
/// plays the halves in turn, for ever; each time one has played, the card's
/// interrupt mixes the voices' next samples into it while the other plays.
/// A sound started with `play_sound` is mixed at once into what is already
/// mixed ahead of the card: from `SOUND_START_AHEAD` samples past the byte
/// the card takes next (read back from the DMA controller's count) to the
/// end of what has been mixed, so it is heard that many samples after the
/// call (0.7 ms at 22,222 Hz), not a half or two later.  The mixer keeps the
/// buffer's sums before clipping, so a voice added this way is clipped with
/// the others exactly as if they had been mixed together.
///
/// The mixer works in unsigned 8-bit samples, 80h the silence.  Each voice
/// adds (sample - 128) * volume / 255 (the division truncating towards 0) to
/// 128, and the sum is clipped to 0..255, never wrapped.  A sound at a rate
/// other than the mixer's is resampled by the nearest earlier sample (no
/// filtering): output sample j of a voice plays the sound's sample
/// floor(j * step / 65536), step = 65536 * the sound's rate / `sound_rate()`
/// (truncated), so a sound at exactly `sound_rate()` plays every sample once.
///
/// A program that uses these routines touches no port itself.  Every
/// routine but `sound_open` may be called while the system is off: it then
/// does nothing and reports so.
///
/// Example: share/doc/tintorvanel/examples/sound_mixer/sound_mixer.cpp plays the library's
/// sample and a tone made in memory at once.
#pragma once

/// How many sounds play at once: voices 0 to SOUND_VOICES - 1.
constexpr int SOUND_VOICES = 8;
/// Bytes (samples) in each of the DMA buffer's two halves.
constexpr int SOUND_HALF_BYTES = 1024;
/// How many samples past the card's position a sound started by
/// `play_sound` begins: the time the call may take before the card reaches
/// what it mixed.
constexpr int SOUND_START_AHEAD = 16;
/// The highest mixer rate, in samples a second: the card's 8-bit output
/// limit (time constant D4h, a sample every 44 microseconds).
constexpr unsigned SOUND_MAX_RATE = 22727;
/// The lowest mixer rate `sound_open` takes, in samples a second; lower
/// ones are raised to it.  The card then plays a sample every 256
/// microseconds (time constant 0), which `sound_rate` gives as 3,906.
constexpr unsigned SOUND_MIN_RATE = 3907;
/// The full volume of a voice (`play_sound`, `set_voice_volume`): every
/// sample as it is.  0 is silence.
constexpr int SOUND_FULL_VOLUME = 255;

/// What the loading and starting routines report.
enum SoundResult {
    SOUND_OK = 0,            ///< done
    SOUND_NO_FILE = 1,       ///< the file cannot be opened or read
    SOUND_NOT_A_SOUND = 2,   ///< neither a RIFF WAVE nor a Creative Voice file
    SOUND_NOT_8BIT_MONO = 3, ///< not unsigned 8-bit mono PCM (16 bits, stereo, compressed, packed)
    SOUND_BAD_RATE = 4,      ///< a rate of 0, or one above 1,000,000 samples a second
    SOUND_NO_DATA = 5,       ///< no samples at all, or a file cut short in its format
    SOUND_NO_MEMORY = 6,     ///< the samples or the DMA buffer cannot be allocated
    SOUND_NO_SETTINGS = 7,   ///< "BLASTER" is missing or lacks A, I or D
    SOUND_BAD_SETTINGS = 8,  ///< an interrupt other than 2 to 7, or a DMA channel other than 0 to 3
    SOUND_NO_CARD = 9,       ///< no DSP answers the reset at the base address
    SOUND_ALREADY_OPEN = 10  ///< `sound_open` while the system is on
};

/// A sound: unsigned 8-bit mono samples (80h silence) and their rate.
///
/// `load_sound` fills one with samples it allocates (`free_sound` returns
/// them).  A program may fill one itself with samples of its own (a tone
/// made in memory); it must then not give it to `free_sound`.  The samples
/// must stay as they are, and where they are, while a voice plays them.
struct Sound {
    unsigned char* data = nullptr;   ///< the samples
    unsigned long length = 0;        ///< how many, 0 for none
    unsigned rate = 0;               ///< samples a second, 1 to 1,000,000
};

/// Reads a sound from a file's bytes: a RIFF WAVE of PCM, one channel,
/// 8 bits a sample, or a Creative Voice (VOC) file of 8-bit sound data
/// (blocks 1, unpacked, and 2 that go on with it; other blocks are skipped,
/// the rate is the first block 1's, 1,000,000 / (256 - its time constant)).
/// A chunk or block that claims more bytes than the file holds gives what
/// is there.
/// \param bytes the file's contents (not kept)
/// \param size how many bytes
/// \param sound receives the samples (allocated, for `free_sound`) and
///        their rate; left empty (no data, length 0, rate 0) on a failure
/// \return SOUND_OK; SOUND_NOT_A_SOUND, SOUND_NOT_8BIT_MONO, SOUND_BAD_RATE,
///         SOUND_NO_DATA or SOUND_NO_MEMORY
int parse_sound(const unsigned char* bytes, unsigned long size, Sound* sound);

/// Loads a sound from a WAV or VOC file (see `parse_sound`); at most 4 MiB
/// of the file are read.
/// \param path the file's name
/// \param sound receives the samples and their rate; left empty on a failure
/// \return SOUND_OK, SOUND_NO_FILE, or what `parse_sound` reports
int load_sound(const char* path, Sound* sound);

/// Returns the samples `load_sound` or `parse_sound` allocated and empties
/// the sound.  Stop the voices that play it first.  An empty sound is left
/// as it is.
/// \param sound the sound
void free_sound(Sound* sound);

/// A line of text for a result of these routines ("not unsigned 8-bit mono
/// PCM"), for messages.
/// \param result a SoundResult
/// \return the text, "unknown result" for a value that is none
const char* sound_result_text(int result);

/// Starts the sound system: reads "BLASTER" (`detect_settings`), resets
/// the DSP, allocates the DMA buffer, installs the handler of the card's
/// interrupt (vector 08h + IRQ, unmasked at the interrupt controller),
/// turns the speaker on and starts auto-initialised DMA output of silence
/// at the rate asked for.
/// \param rate the mixer's rate in samples a second; clamped to
///        SOUND_MIN_RATE..SOUND_MAX_RATE, then taken to the nearest the
///        card can play (`sound_rate` tells which: 22,050 gives 22,222)
/// \return SOUND_OK; SOUND_ALREADY_OPEN, SOUND_NO_SETTINGS,
///         SOUND_BAD_SETTINGS, SOUND_NO_CARD or SOUND_NO_MEMORY, with
///         nothing changed
int sound_open(unsigned rate);

/// Stops the sound system: every voice stops, the DSP's output ends, the
/// speaker is turned off, the DMA channel masked, the interrupt controller's
/// mask and the vector put back as they were, the buffer freed.  Nothing
/// when the system is off.
void sound_close();

/// Whether the system is on.
/// \return 1 between a successful `sound_open` and `sound_close`, 0 otherwise
int sound_is_open();

/// The mixer's rate: 1,000,000 / (256 - the card's time constant), rounded.
/// \return samples a second, 0 when the system is off
unsigned sound_rate();

/// Halves of the DMA buffer mixed since `sound_open` (each by the card's
/// interrupt, but the first two, mixed by `sound_open`).
/// \return the count, 0 when the system is off
unsigned long sound_halves_mixed();

/// Starts a sound on the lowest-numbered free voice, heard
/// `SOUND_START_AHEAD` samples after the call.
/// \param sound the sound (kept by pointer: it must stay while it plays);
///        one of no samples or of rate 0 is refused
/// \param volume 0 (silent) to SOUND_FULL_VOLUME (255, as it is); values
///        outside are clamped
/// \param loop not 0: the sound starts again after its last sample until
///        stopped
/// \return the voice, 0 to SOUND_VOICES - 1; -1 when every voice plays, the
///         sound is refused or the system is off
int play_sound(const Sound* sound, int volume, int loop);

/// Stops a voice at once (from the next half mixed).
/// \param voice 0 to SOUND_VOICES - 1; others are ignored
void stop_voice(int voice);

/// Stops every voice.
void stop_all_voices();

/// Changes a playing voice's volume, from the next half mixed.
/// \param voice 0 to SOUND_VOICES - 1; others, or a voice not playing, are
///        ignored
/// \param volume 0 to 255, clamped
void set_voice_volume(int voice, int volume);

/// Makes a playing voice loop or not: a voice that stops looping ends at
/// its sound's last sample.
/// \param voice 0 to SOUND_VOICES - 1; others, or a voice not playing, are
///        ignored
/// \param loop not 0: loop
void set_voice_loop(int voice, int loop);

/// Whether a voice plays.
/// \param voice 0 to SOUND_VOICES - 1
/// \return 1 while it plays (unless it loops, it ends once the card has
///         played the half of the buffer that holds its last sample), 0
///         otherwise and for a voice out of range
int voice_playing(int voice);

/// A playing voice's volume.
/// \param voice 0 to SOUND_VOICES - 1
/// \return 0 to 255, or -1 for a voice that does not play or is out of range
int voice_volume(int voice);

/// Whether a playing voice loops.
/// \param voice 0 to SOUND_VOICES - 1
/// \return 1 when it loops, 0 when not, or when it does not play
int voice_looping(int voice);

/// How far a playing voice has got through its sound.
/// \param voice 0 to SOUND_VOICES - 1
/// \return the index of the sound's next sample to mix, 0 to its length - 1
///         (the last once every sample is mixed and the voice plays them
///         out), or -1 for a voice that does not play
long voice_position(int voice);
