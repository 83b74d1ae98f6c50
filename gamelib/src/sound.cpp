// Sound effects: WAV and VOC loading, and a mixer of several voices feeding
// the sound card's auto-initialised DMA buffer, one half at a time, from the
// card's interrupt.  Everything the card needs goes through its ports, the
// DMA controller's and the interrupt controller's, as a DOS program's did.

#include "gamelib/sound.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gamelib/blaster.h"
#include "vpc/dos.h"

namespace {

// --- files ----------------------------------------------------------------------------
constexpr unsigned long MAX_FILE = 4ul << 20;

unsigned le16(const unsigned char* p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); }
unsigned long le32(const unsigned char* p) { return le16(p) | (static_cast<unsigned long>(le16(p + 2)) << 16); }

void empty(Sound* s) {
    s->data = nullptr;
    s->length = 0;
    s->rate = 0;
}

// Copies `n` samples into a new allocation for `s`.
int keep(Sound* s, const unsigned char* samples, unsigned long n, unsigned rate) {
    if (n == 0) return SOUND_NO_DATA;
    auto* copy = static_cast<unsigned char*>(std::malloc(n));
    if (copy == nullptr) return SOUND_NO_MEMORY;
    std::memcpy(copy, samples, n);
    s->data = copy;
    s->length = n;
    s->rate = rate;
    return SOUND_OK;
}

int parse_wav(const unsigned char* f, unsigned long size, Sound* s) {
    bool format = false;
    unsigned long rate = 0;
    for (unsigned long at = 12; at + 8 <= size;) {
        const unsigned long chunk = le32(f + at + 4);
        const unsigned long body = at + 8;
        const unsigned long have = chunk < size - body ? chunk : size - body;
        if (!std::memcmp(f + at, "fmt ", 4)) {
            if (have < 16) return SOUND_NO_DATA;
            if (le16(f + body) != 1 || le16(f + body + 2) != 1 || le16(f + body + 14) != 8) return SOUND_NOT_8BIT_MONO;
            rate = le32(f + body + 4);
            if (rate == 0 || rate > 1000000) return SOUND_BAD_RATE;
            format = true;
        } else if (!std::memcmp(f + at, "data", 4)) {
            if (!format) return SOUND_NO_DATA;
            return keep(s, f + body, have, static_cast<unsigned>(rate));
        }
        if (chunk > size - body) break;
        at = body + chunk + (chunk & 1);
    }
    return SOUND_NO_DATA;
}

int parse_voc(const unsigned char* f, unsigned long size, Sound* s) {
    unsigned long at = le16(f + 20);
    unsigned char time_constant = 0;
    bool sound = false;
    // Two passes: the first finds the format and the length, the second copies.
    unsigned long total = 0;
    for (unsigned long k = at; k + 4 <= size && f[k] != 0;) {
        const unsigned long block = f[k + 1] | (f[k + 2] << 8) | (static_cast<unsigned long>(f[k + 3]) << 16);
        const unsigned long body = k + 4;
        const unsigned long have = block < size - body ? block : size - body;
        if (f[k] == 1) {
            if (have < 2) return SOUND_NO_DATA;
            if (f[body + 1] != 0) return SOUND_NOT_8BIT_MONO;
            if (!sound) time_constant = f[body];
            sound = true;
            total += have - 2;
        } else if (f[k] == 2 && sound) {
            total += have;
        }
        if (block > size - body) break;
        k = body + block;
    }
    if (!sound || total == 0) return SOUND_NO_DATA;
    auto* data = static_cast<unsigned char*>(std::malloc(total));
    if (data == nullptr) return SOUND_NO_MEMORY;
    unsigned long n = 0;
    sound = false;
    for (unsigned long k = at; k + 4 <= size && f[k] != 0;) {
        const unsigned long block = f[k + 1] | (f[k + 2] << 8) | (static_cast<unsigned long>(f[k + 3]) << 16);
        const unsigned long body = k + 4;
        const unsigned long have = block < size - body ? block : size - body;
        if (f[k] == 1) {
            std::memcpy(data + n, f + body + 2, have - 2);
            n += have - 2;
            sound = true;
        } else if (f[k] == 2 && sound) {
            std::memcpy(data + n, f + body, have);
            n += have;
        }
        if (block > size - body) break;
        k = body + block;
    }
    s->data = data;
    s->length = n;
    s->rate = 1000000u / (256u - time_constant);
    return SOUND_OK;
}

// --- the card -------------------------------------------------------------------------------
constexpr unsigned short DMA_PAGE[4] = {0x87, 0x83, 0x81, 0x82};
constexpr unsigned long FIXED_ONE = 65536;

struct Voice {
    const Sound* sound = nullptr;   // null: free
    unsigned long long position = 0;   // 16.16 fixed point, in the sound's samples
    unsigned long long step = 0;       // advance per mixed sample, 16.16
    int volume = 0;
    bool loop = false;
    bool mixed_out = false;            // every sample mixed: it plays until half `last_half` has played
    int last_half = 0;
};

struct System {
    bool open = false;
    unsigned short base = 0;
    int irq = 0, dma = 0;
    unsigned char time_constant = 0;
    unsigned rate = 0;
    vpc::far_ptr<void> block;            // what farmalloc gave
    vpc::far_ptr<unsigned char> buffer;  // the two halves, in one 64 KiB page
    int next_half = 0;                   // the half to mix at the next interrupt
    unsigned long halves = 0;
    dos::interrupt_handler old_handler = nullptr;
    unsigned char old_mask = 0;
    Voice voices[SOUND_VOICES];
    int sum[2 * SOUND_HALF_BYTES];       // the buffer's samples before clipping, 0 the silence
} sys;

void dsp(unsigned char v) {
    for (int i = 0; i < 10000 && (dos::inp(static_cast<unsigned short>(sys.base + 0xC)) & 0x80); ++i) {
    }
    dos::outp(static_cast<unsigned short>(sys.base + 0xC), v);
}

bool dsp_reset() {
    dos::outp(static_cast<unsigned short>(sys.base + 6), 1);
    dos::outp(static_cast<unsigned short>(sys.base + 6), 0);
    for (int i = 0; i < 1000; ++i)
        if (dos::inp(static_cast<unsigned short>(sys.base + 0xE)) & 0x80)
            return dos::inp(static_cast<unsigned short>(sys.base + 0xA)) == 0xAA;
    return false;
}

// Voice `v`'s next `n` samples added to `sum` (unclipped), part of half
// `half`, the voice advanced past them; a voice that reaches its sound's end
// (and does not loop) is mixed out, and freed once that half has played.
void mix_voice(Voice& v, int* sum, int n, int half) {
    if (v.mixed_out) return;
    const unsigned char* data = v.sound->data;
    const unsigned long long end = static_cast<unsigned long long>(v.sound->length) << 16;
    for (int i = 0; i < n; ++i) {
        if (v.position >= end) {
            if (!v.loop) {
                v.mixed_out = true;
                v.last_half = half;
                return;
            }
            v.position %= end;
        }
        sum[i] += (static_cast<int>(data[v.position >> 16]) - 128) * v.volume / SOUND_FULL_VOLUME;
        v.position += v.step;
    }
    // A voice whose last sample was the part's last ends here too.
    if (!v.loop && v.position >= end) {
        v.mixed_out = true;
        v.last_half = half;
    }
}

// Samples [from, from + n) of the buffer written from their sums, clipped.
void write_out(int from, int n) {
    vpc::far_ptr<unsigned char> out = sys.buffer + static_cast<long>(from);
    for (int i = 0; i < n; ++i) {
        const int s = 128 + sys.sum[from + i];
        out[i] = static_cast<unsigned char>(s < 0 ? 0 : s > 255 ? 255 : s);
    }
}

// The voices' next SOUND_HALF_BYTES samples into half `h`.
void mix_half(int h) {
    int* sum = sys.sum + h * SOUND_HALF_BYTES;
    for (int i = 0; i < SOUND_HALF_BYTES; ++i) sum[i] = 0;
    for (Voice& v : sys.voices)
        if (v.sound != nullptr) mix_voice(v, sum, SOUND_HALF_BYTES, h);
    write_out(h * SOUND_HALF_BYTES, SOUND_HALF_BYTES);
    ++sys.halves;
}

// The next byte the card takes from the buffer, 0 to 2 * SOUND_HALF_BYTES - 1,
// from the DMA controller's current count (bytes left, less one).
int card_position() {
    dos::outp(0x0C, 0);   // the flip-flop: low byte first
    const unsigned lo = dos::inp(static_cast<unsigned short>(sys.dma * 2 + 1));
    const unsigned hi = dos::inp(static_cast<unsigned short>(sys.dma * 2 + 1));
    const long left = static_cast<long>(((hi << 8) | lo) & 0xFFFF) + 1;
    const long at = 2l * SOUND_HALF_BYTES - left;
    return at < 0 || at >= 2l * SOUND_HALF_BYTES ? 0 : static_cast<int>(at);
}

// A voice just started, mixed at once into what is already mixed ahead of
// the card: from SOUND_START_AHEAD samples past its position to the end of
// the half it plays, and the whole other half when that one is mixed and
// waiting (its interrupt has been served).  Called with interrupts off.
void mix_started(Voice& v) {
    const int at = card_position();
    const int playing = at / SOUND_HALF_BYTES;
    // The half that plays next is mixed unless the interrupt of the one
    // just played is still to be served (it then mixes that half, from
    // where the voice has got to).
    const int ready_end = (playing + 1) * SOUND_HALF_BYTES + (sys.next_half == playing ? SOUND_HALF_BYTES : 0);
    int from = at + SOUND_START_AHEAD;
    while (from < ready_end && !v.mixed_out) {
        const int index = from % (2 * SOUND_HALF_BYTES);
        const int n = std::min(ready_end - from, SOUND_HALF_BYTES - index % SOUND_HALF_BYTES);
        mix_voice(v, sys.sum + index, n, index / SOUND_HALF_BYTES);
        write_out(index, n);
        from += n;
    }
}

// The card's interrupt: a half has played; it is mixed again while the other
// plays.
void card_interrupt() {
    dos::inp(static_cast<unsigned short>(sys.base + 0xE));   // acknowledges the card
    // The voices whose last samples were in the half just played end.
    for (Voice& v : sys.voices)
        if (v.sound != nullptr && v.mixed_out && v.last_half == sys.next_half) v.sound = nullptr;
    mix_half(sys.next_half);
    sys.next_half ^= 1;
    dos::outp(0x20, 0x20);
}

unsigned long physical(vpc::far_ptr<unsigned char> p) {
    return static_cast<unsigned long>(dos::FP_SEG(p)) * 16 + dos::FP_OFF(p);
}

bool valid_voice(int voice) { return voice >= 0 && voice < SOUND_VOICES; }

int clamp_volume(int volume) { return volume < 0 ? 0 : volume > SOUND_FULL_VOLUME ? SOUND_FULL_VOLUME : volume; }

} // namespace

int parse_sound(const unsigned char* bytes, unsigned long size, Sound* sound) {
    empty(sound);
    if (bytes != nullptr && size >= 12 && !std::memcmp(bytes, "RIFF", 4) && !std::memcmp(bytes + 8, "WAVE", 4))
        return parse_wav(bytes, size, sound);
    if (bytes != nullptr && size >= 26 && !std::memcmp(bytes, "Creative Voice File\x1A", 20))
        return parse_voc(bytes, size, sound);
    return SOUND_NOT_A_SOUND;
}

int load_sound(const char* path, Sound* sound) {
    empty(sound);
    std::FILE* in = dos::fopen(path, "rb");
    if (in == nullptr) return SOUND_NO_FILE;
    unsigned char* bytes = nullptr;
    unsigned long size = 0, capacity = 0;
    int result = SOUND_OK;
    for (;;) {
        if (size == capacity) {
            if (capacity >= MAX_FILE) break;
            capacity = capacity ? capacity * 2 : 65536;
            auto* more = static_cast<unsigned char*>(std::realloc(bytes, capacity));
            if (more == nullptr) {
                result = SOUND_NO_MEMORY;
                break;
            }
            bytes = more;
        }
        const size_t n = std::fread(bytes + size, 1, capacity - size, in);
        if (n == 0) {
            if (std::ferror(in)) result = SOUND_NO_FILE;
            break;
        }
        size += n;
    }
    std::fclose(in);
    if (result == SOUND_OK) result = parse_sound(bytes, size, sound);
    std::free(bytes);
    return result;
}

void free_sound(Sound* sound) {
    if (sound->data == nullptr) return;
    std::free(sound->data);
    empty(sound);
}

const char* sound_result_text(int result) {
    switch (result) {
    case SOUND_OK: return "done";
    case SOUND_NO_FILE: return "the file cannot be read";
    case SOUND_NOT_A_SOUND: return "neither a WAV nor a VOC file";
    case SOUND_NOT_8BIT_MONO: return "not unsigned 8-bit mono PCM";
    case SOUND_BAD_RATE: return "a rate no card plays";
    case SOUND_NO_DATA: return "no samples";
    case SOUND_NO_MEMORY: return "not enough memory";
    case SOUND_NO_SETTINGS: return "BLASTER does not say where the card is";
    case SOUND_BAD_SETTINGS: return "BLASTER gives an interrupt or DMA channel the library does not take";
    case SOUND_NO_CARD: return "no sound card answers at the base address";
    case SOUND_ALREADY_OPEN: return "the sound system is already on";
    default: return "unknown result";
    }
}

int sound_open(unsigned rate) {
    if (sys.open) return SOUND_ALREADY_OPEN;
    int base = 0, irq = 0, dma = 0, dma16 = 0;
    if (!detect_settings(&base, &irq, &dma, &dma16)) return SOUND_NO_SETTINGS;
    if (irq < 2 || irq > 7 || dma < 0 || dma > 3 || base <= 0) return SOUND_BAD_SETTINGS;
    System s;
    s.base = static_cast<unsigned short>(base);
    s.irq = irq;
    s.dma = dma;
    if (rate < SOUND_MIN_RATE) rate = SOUND_MIN_RATE;
    if (rate > SOUND_MAX_RATE) rate = SOUND_MAX_RATE;
    unsigned period = (1000000u + rate / 2) / rate;   // microseconds a sample
    if (period > 256) period = 256;
    if (period < 44) period = 44;
    s.time_constant = static_cast<unsigned char>(256 - period);
    s.rate = (1000000u + period / 2) / period;
    sys = s;
    if (!dsp_reset()) {
        sys = System{};
        return SOUND_NO_CARD;
    }
    // Twice the buffer, of which one half lies inside one 64 KiB page.
    sys.block = dos::farmalloc(4ul * SOUND_HALF_BYTES);
    if (!sys.block) {
        sys = System{};
        return SOUND_NO_MEMORY;
    }
    sys.buffer = sys.block;
    if ((physical(sys.buffer) & 0xFFFF) + 2ul * SOUND_HALF_BYTES > 0x10000) sys.buffer += 2l * SOUND_HALF_BYTES;
    sys.halves = 0;
    mix_half(0);
    mix_half(1);
    sys.next_half = 0;

    dos::disable();
    sys.old_handler = dos::getvect(0x08 + irq);
    dos::setvect(0x08 + irq, card_interrupt);
    sys.old_mask = dos::inp(0x21);
    dos::outp(0x21, static_cast<unsigned char>(sys.old_mask & ~(1u << irq)));
    dos::enable();

    dsp(0xD1);   // speaker on
    const unsigned long at = physical(sys.buffer);
    const unsigned count = 2 * SOUND_HALF_BYTES - 1;
    dos::outp(0x0A, static_cast<unsigned char>(0x04 | dma));   // mask the channel
    dos::outp(0x0C, 0);                                        // the flip-flop
    dos::outp(0x0B, static_cast<unsigned char>(0x58 | dma));   // auto-init, memory to the card
    dos::outp(static_cast<unsigned short>(dma * 2), at & 0xFF);
    dos::outp(static_cast<unsigned short>(dma * 2), (at >> 8) & 0xFF);
    dos::outp(DMA_PAGE[dma], (at >> 16) & 0xFF);
    dos::outp(static_cast<unsigned short>(dma * 2 + 1), count & 0xFF);
    dos::outp(static_cast<unsigned short>(dma * 2 + 1), count >> 8);
    dos::outp(0x0A, static_cast<unsigned char>(dma));          // unmask
    dsp(0x40);
    dsp(sys.time_constant);
    dsp(0x48);                                                 // a block is a half
    dsp((SOUND_HALF_BYTES - 1) & 0xFF);
    dsp((SOUND_HALF_BYTES - 1) >> 8);
    dsp(0x1C);                                                 // auto-initialised output
    sys.open = true;
    return SOUND_OK;
}

void sound_close() {
    if (!sys.open) return;
    dsp(0xD0);   // halt the output
    dsp(0xD3);   // speaker off
    dsp_reset();
    dos::outp(0x0A, static_cast<unsigned char>(0x04 | sys.dma));
    dos::disable();
    dos::outp(0x21, static_cast<unsigned char>((dos::inp(0x21) & ~(1u << sys.irq)) | (sys.old_mask & (1u << sys.irq))));
    dos::setvect(0x08 + sys.irq, sys.old_handler);
    dos::enable();
    dos::farfree(sys.block);
    sys = System{};
}

int sound_is_open() { return sys.open ? 1 : 0; }

unsigned sound_rate() { return sys.open ? sys.rate : 0; }

unsigned long sound_halves_mixed() { return sys.open ? sys.halves : 0; }

int play_sound(const Sound* sound, int volume, int loop) {
    if (!sys.open || sound == nullptr || sound->data == nullptr || sound->length == 0 || sound->rate == 0) return -1;
    dos::disable();
    int voice = -1;
    for (int v = 0; v < SOUND_VOICES; ++v) {
        if (sys.voices[v].sound == nullptr) {
            voice = v;
            break;
        }
    }
    if (voice >= 0) {
        Voice& v = sys.voices[voice];
        v.sound = sound;
        v.position = 0;
        v.step = (static_cast<unsigned long long>(sound->rate) * FIXED_ONE) / sys.rate;
        if (v.step == 0) v.step = 1;
        v.volume = clamp_volume(volume);
        v.loop = loop != 0;
        v.mixed_out = false;
        mix_started(v);
    }
    dos::enable();
    return voice;
}

void stop_voice(int voice) {
    if (!valid_voice(voice)) return;
    dos::disable();
    sys.voices[voice].sound = nullptr;
    dos::enable();
}

void stop_all_voices() {
    dos::disable();
    for (Voice& v : sys.voices) v.sound = nullptr;
    dos::enable();
}

void set_voice_volume(int voice, int volume) {
    if (!valid_voice(voice) || sys.voices[voice].sound == nullptr) return;
    dos::disable();
    sys.voices[voice].volume = clamp_volume(volume);
    dos::enable();
}

void set_voice_loop(int voice, int loop) {
    if (!valid_voice(voice) || sys.voices[voice].sound == nullptr) return;
    dos::disable();
    sys.voices[voice].loop = loop != 0;
    dos::enable();
}

int voice_playing(int voice) { return valid_voice(voice) && sys.voices[voice].sound != nullptr ? 1 : 0; }

int voice_volume(int voice) { return voice_playing(voice) ? sys.voices[voice].volume : -1; }

int voice_looping(int voice) { return voice_playing(voice) && sys.voices[voice].loop ? 1 : 0; }

long voice_position(int voice) {
    if (!voice_playing(voice)) return -1;
    const Voice& v = sys.voices[voice];
    const long at = static_cast<long>(v.position >> 16);
    const long last = static_cast<long>(v.sound->length) - 1;
    return at < last ? at : last;   // a voice mixed out plays its last samples
}
