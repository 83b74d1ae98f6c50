// sound_dma: a sample played by the sound card through DMA and its interrupt.
//
// The card's settings come from BLASTER (detect_settings), its DSP is
// driven through its ports, and the sample is double-buffered by
// auto-initialised DMA: the buffer's two halves lie in one 64 KiB page of a
// far-heap block (FP_SEG and FP_OFF give its address), and each half is
// refilled by the card's interrupt handler (setvect on 08h + IRQ, the
// controller's mask at 21h, the end of the interrupt at 20h) while the other
// half plays.  The sample is unsigned 8-bit mono, WAV or Creative Voice
// (VOC), such as the one tvsound makes: the library installs it beside its
// pictures (sample.wav), and another may be named first on the command
// line:
//
//   sound_dma [SAMPLE.wav|SAMPLE.voc] [--script FILE]
//
// Keys: Space plays it again, Q or Esc quits.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gamelib/blaster.h>
#include <gamelib/graph1.h>
#include <gamelib/graph2.h>
#include <gamelib/graph3.h>
#include <vpc/dos.h>

#include "../launch.h"

namespace {

std::string sample_file;   // the sample to play

// --- the sample file -----------------------------------------------------------------
struct Sample {
    std::vector<unsigned char> data;   // unsigned 8-bit, 80h silence
    unsigned char time_constant = 0;   // 256 - 1,000,000 / rate
    unsigned rate = 0;
};

unsigned le16(const unsigned char* p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); }
unsigned long le32(const unsigned char* p) { return le16(p) | (static_cast<unsigned long>(le16(p + 2)) << 16); }

// A WAV file of 8-bit mono PCM: its "fmt " and "data" chunks.
bool read_wav(const std::vector<unsigned char>& f, Sample* s, std::string* why) {
    bool format = false;
    for (size_t at = 12; at + 8 <= f.size();) {
        const unsigned long size = le32(&f[at + 4]);
        const size_t body = at + 8;
        const size_t have = static_cast<size_t>(std::min<unsigned long>(size, f.size() - body));
        if (!std::memcmp(&f[at], "fmt ", 4) && have >= 16) {
            if (le16(&f[body]) != 1 || le16(&f[body + 2]) != 1 || le16(&f[body + 14]) != 8) {
                *why = "not unsigned 8-bit mono PCM";
                return false;
            }
            s->rate = static_cast<unsigned>(le32(&f[body + 4]));
            format = true;
        } else if (!std::memcmp(&f[at], "data", 4) && format) {
            s->data.assign(f.begin() + static_cast<long>(body), f.begin() + static_cast<long>(body + have));
            break;
        }
        at = body + size + (size & 1);
    }
    if (!format || s->rate < 3907 || s->rate > 45000) {
        *why = format ? "a rate the card cannot play (3,907 to 45,000 Hz)" : "no format chunk";
        return false;
    }
    s->time_constant = static_cast<unsigned char>(256 - (1000000 + s->rate / 2) / s->rate);
    return true;
}

// A VOC file: its blocks of 8-bit sound data (type 1, then type 2 to go on),
// up to the terminator.
bool read_voc(const std::vector<unsigned char>& f, Sample* s, std::string* why) {
    size_t at = le16(&f[20]);
    while (at + 4 <= f.size() && f[at] != 0) {
        const size_t size = f[at + 1] | (f[at + 2] << 8) | (static_cast<size_t>(f[at + 3]) << 16);
        const size_t body = at + 4, end = std::min(body + size, f.size());
        if (f[at] == 1 && end >= body + 2) {
            if (f[body + 1] != 0) {
                *why = "packed sound data";
                return false;
            }
            s->time_constant = f[body];
            s->data.insert(s->data.end(), f.begin() + static_cast<long>(body + 2), f.begin() + static_cast<long>(end));
        } else if (f[at] == 2) {
            s->data.insert(s->data.end(), f.begin() + static_cast<long>(body), f.begin() + static_cast<long>(end));
        }
        at = body + size;
    }
    if (s->time_constant == 0) {
        *why = "no sound data";
        return false;
    }
    s->rate = 1000000u / (256u - s->time_constant);
    return true;
}

bool load_sample(const std::string& path, Sample* s, std::string* why) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        *why = "cannot open it";
        return false;
    }
    std::vector<unsigned char> f;
    unsigned char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0 && f.size() < (1u << 22);) f.insert(f.end(), buf, buf + n);
    std::fclose(in);
    if (f.size() >= 12 && !std::memcmp(f.data(), "RIFF", 4) && !std::memcmp(f.data() + 8, "WAVE", 4))
        return read_wav(f, s, why);
    if (f.size() >= 26 && !std::memcmp(f.data(), "Creative Voice File\x1A", 20)) return read_voc(f, s, why);
    *why = "neither a WAV nor a VOC file";
    return false;
}

// --- the card ------------------------------------------------------------------------------
constexpr unsigned HALF = 2048;   // bytes a half of the DMA buffer plays
constexpr unsigned short DMA_PAGE[4] = {0x87, 0x83, 0x81, 0x82};

struct Card {
    unsigned short base = 0;
    int irq = 0, dma = 0;
    vpc::far_ptr<unsigned char> buffer;   // two halves, in one 64 KiB page
    const Sample* sample = nullptr;
    size_t next = 0;                       // the next byte of the sample to put in a half
    int blocks = 0;                        // halves to play in all
    volatile int played = 0;               // halves played
    dos::interrupt_handler old_handler = nullptr;
    unsigned char old_mask = 0;
} card;

void dsp(unsigned char v) {
    while (dos::inp(card.base + 0xC) & 0x80) {
    }
    dos::outp(card.base + 0xC, v);
}

bool dsp_reset() {
    dos::outp(card.base + 6, 1);
    dos::outp(card.base + 6, 0);
    for (int i = 0; i < 1000; ++i)
        if (dos::inp(card.base + 0xE) & 0x80) return dos::inp(card.base + 0xA) == 0xAA;
    return false;
}

// The next part of the sample into half `h`, silence after its end.
void fill_half(int h) {
    for (unsigned i = 0; i < HALF; ++i, ++card.next)
        card.buffer[h * HALF + i] = card.next < card.sample->data.size() ? card.sample->data[card.next] : 0x80;
}

// The card's interrupt: a half has played.  It is refilled with what comes
// after the other half; when the half now playing is the last, the DSP is
// told to end there.
void card_interrupt() {
    dos::inp(card.base + 0xE);   // acknowledges the card
    const int done = card.played;
    card.played = done + 1;
    if (done + 2 < card.blocks) fill_half(done % 2);
    if (done + 2 == card.blocks) dsp(0xDA);
    dos::outp(0x20, 0x20);
}

void play(const Sample& s) {
    card.sample = &s;
    card.next = 0;
    card.played = 0;
    card.blocks = static_cast<int>((s.data.size() + HALF - 1) / HALF);
    if (card.blocks < 2) card.blocks = 2;   // the buffer's two halves at least
    fill_half(0);
    fill_half(1);
    const unsigned long at = static_cast<unsigned long>(dos::FP_SEG(card.buffer)) * 16 + dos::FP_OFF(card.buffer);
    const unsigned count = 2 * HALF - 1;
    dos::outp(0x0A, static_cast<unsigned char>(0x04 | card.dma));   // mask the channel
    dos::outp(0x0C, 0);                                             // the flip-flop
    dos::outp(0x0B, static_cast<unsigned char>(0x58 | card.dma));   // auto-init, memory to the card
    dos::outp(card.dma * 2, at & 0xFF);
    dos::outp(card.dma * 2, (at >> 8) & 0xFF);
    dos::outp(DMA_PAGE[card.dma], (at >> 16) & 0xFF);
    dos::outp(card.dma * 2 + 1, count & 0xFF);
    dos::outp(card.dma * 2 + 1, count >> 8);
    dos::outp(0x0A, static_cast<unsigned char>(card.dma));          // unmask
    dsp(0x40);
    dsp(s.time_constant);
    dsp(0x48);                                                      // a block is half the buffer
    dsp((HALF - 1) & 0xFF);
    dsp((HALF - 1) >> 8);
    dsp(0x1C);                                                      // auto-initialised output
}

// The card at the settings BLASTER gives; a message and false when there is none.
bool open_card() {
    int base = 0, irq = 0, dma = 0, dma16 = 0;
    if (!detect_settings(&base, &irq, &dma, &dma16)) {
        dos::printf("BLASTER does not say where the card is\n(try BLASTER=\"%s\")\n", vpc::default_blaster);
        return false;
    }
    card.base = static_cast<unsigned short>(base);
    card.irq = irq;
    card.dma = dma;
    if (irq < 2 || irq > 7 || dma < 0 || dma > 3) {
        dos::printf("This example takes IRQ 2 to 7 and DMA 0 to 3\n");
        return false;
    }
    if (!dsp_reset()) {
        dos::printf("No sound card answers at %Xh\n", base);
        return false;
    }
    // Twice the buffer, of which a half is inside one 64 KiB page.
    card.buffer = dos::farmalloc(4ul * HALF);
    const unsigned long at = static_cast<unsigned long>(dos::FP_SEG(card.buffer)) * 16 + dos::FP_OFF(card.buffer);
    if ((at & 0xFFFF) + 2 * HALF > 0x10000) card.buffer += 2 * HALF;
    card.old_handler = dos::getvect(0x08 + irq);
    dos::setvect(0x08 + irq, card_interrupt);
    card.old_mask = dos::inp(0x21);
    dos::outp(0x21, static_cast<unsigned char>(card.old_mask & ~(1 << irq)));
    dsp(0xD1);   // speaker on
    return true;
}

void close_card() {
    dsp(0xD0);
    dsp_reset();
    dos::outp(0x0A, static_cast<unsigned char>(0x04 | card.dma));
    dos::outp(0x21, card.old_mask);
    dos::setvect(0x08 + card.irq, card.old_handler);
}

// --- the screen ----------------------------------------------------------------------------
// The sample's shape across the screen, and under it how much has played.
void draw_wave(const Sample& s) {
    fill_screen(0);
    const size_t n = s.data.size();
    for (int x = 0; x < 320 && n > 0; ++x) {
        int lo = 255, hi = 0;
        for (size_t k = n * x / 320; k < n * (x + 1) / 320 && k < n; ++k) {
            lo = std::min<int>(lo, s.data[k]);
            hi = std::max<int>(hi, s.data[k]);
        }
        if (lo > hi) lo = hi = 128;
        bline(x, 100 - (hi - 128) / 3, x, 100 - (lo - 128) / 3, 11);
    }
    char line[41];
    std::snprintf(line, sizeof line, "%u samples at %u Hz", static_cast<unsigned>(n), s.rate);
    blit_string(8, 8, 15, line, 0);
    std::snprintf(line, sizeof line, "card %Xh, IRQ %d, DMA %d", card.base, card.irq, card.dma);
    blit_string(8, 18, 15, line, 0);
    blit_string(8, 190, 15, "Space plays it again, Q quits.", 0);
}

void draw_progress() {
    const int blocks = card.blocks, played = card.played, done = std::min(played, blocks);
    const int w = blocks > 0 ? 300 * done / blocks : 0;
    for (int y = 160; y < 168; ++y) {
        for (int x = 10; x < 310; ++x) put_pixel(x, y, x - 10 < w ? 10 : 8);
    }
}

int sound_program() {
    Sample s;
    std::string why;
    if (!load_sample(sample_file, &s, &why)) {
        dos::printf("%s: %s\n", sample_file.c_str(), why.c_str());
        return 1;
    }
    if (!open_card()) return 1;
    setvmode(0x13);
    draw_wave(s);
    play(s);
    for (;;) {
        vretrace();
        draw_progress();
        if (!dos::kbhit()) continue;
        const int key = dos::getch();
        if (key == 0) {
            dos::getch();
            continue;
        }
        if (key == ' ' && card.played >= card.blocks) play(s);
        else if (key == 'q' || key == 'Q' || key == 27) break;
    }
    close_card();
    setvmode(3);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The card, unless the user says where it is; a sample named first, the
    // library's own otherwise.
    vpc::use_default_blaster();
    sample_file = example_sound("sample.wav");
    if (argc >= 2 && argv[1][0] != '-') {
        sample_file = argv[1];
        argv[1] = argv[0];
        return launch(argc - 1, argv + 1, "sound_dma", sound_program);
    }
    return launch(argc, argv, "sound_dma", sound_program);
}
