// sound_mixer: two sound effects at once, mixed by the library on the card's voices.
//
// The library's sound routines (gamelib/sound.h) find the card from
// BLASTER, start its auto-initialised DMA output at 22,222 Hz and mix up to
// eight voices into each half of the buffer as the card's interrupt asks
// for it; the program only says which sound to start, at what volume and
// whether it loops, and never touches a port.  The effects are the sample
// the library installs beside its pictures (sample.wav, 11,111 Hz, played
// at the mixer's rate by taking each sample twice) and a 500 Hz tone made in
// memory.  The screen shows every voice: what it plays, its volume, whether
// it loops, and how far through it is.
//
// Keys: 1 plays the sample, 2 the tone, Space both at once, L a looping tone
// (L again ends its loop), + and - the tone's volume, S stops every voice,
// Q or Esc quits.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gamelib/graph1.h>
#include <gamelib/graph2.h>
#include <gamelib/sound.h>
#include <vpc/dos.h>

#include "../launch.h"

namespace {

constexpr unsigned TONE_HZ = 500;
constexpr int ROW_Y = 48, ROW_H = 16, BAR_X = 200, BAR_W = 110;

Sound sample, tone;
std::vector<unsigned char> tone_samples;
const char* playing_name[SOUND_VOICES] = {};   // what each voice was given
const Sound* playing_sound[SOUND_VOICES] = {};
int tone_volume = 160;
int looping_voice = -1;

// A square wave at TONE_HZ, 0.6 s at the mixer's rate, its edges where the
// wave's phase says, so that its pitch is TONE_HZ on average.
void make_tone(unsigned rate) {
    tone_samples.resize(rate * 6 / 10);
    for (size_t k = 0; k < tone_samples.size(); ++k)
        tone_samples[k] = (k * 2 * TONE_HZ / rate) % 2 ? 0x50 : 0xB0;
    tone.data = tone_samples.data();
    tone.length = tone_samples.size();
    tone.rate = rate;
}

void start(const Sound* s, const char* name, int volume, int loop) {
    const int v = play_sound(s, volume, loop);
    if (v < 0) return;   // every voice is busy
    playing_name[v] = name;
    playing_sound[v] = s;
    if (loop) looping_voice = v;
}

void draw_static() {
    fill_screen(0);
    blit_string(8, 8, 15, "Sound effects, mixed by the library", 0);
    char line[41];
    std::snprintf(line, sizeof line, "%u Hz, %d voices, tone volume %3d", sound_rate(), SOUND_VOICES, tone_volume);
    blit_string(8, 20, 7, line, 0);
    blit_string(16, 34, 8, "#  Sound      Vol Loop", 0);
    blit_string(8, 176, 15, "1 sample  2 tone  Space both  L loop", 0);
    blit_string(8, 188, 15, "+/- tone volume  S stop  Q quits", 0);
}

void draw_voices() {
    char line[41];
    std::snprintf(line, sizeof line, "%u Hz, %d voices, tone volume %3d", sound_rate(), SOUND_VOICES, tone_volume);
    blit_string(8, 20, 7, line, 0);
    for (int v = 0; v < SOUND_VOICES; ++v) {
        const int y = ROW_Y + v * ROW_H;
        const bool on = voice_playing(v);
        if (on) {
            std::snprintf(line, sizeof line, "%d  %-10s %3d %-3s", v, playing_name[v], voice_volume(v),
                          voice_looping(v) ? "yes" : "no ");
        } else {
            std::snprintf(line, sizeof line, "%d  %-10s %3s %-3s", v, "-", "", "");
        }
        blit_string(16, y, on ? 10 : 8, line, 0);
        // How far through its sound the voice is.
        const long at = voice_position(v);
        const long length = on && playing_sound[v] ? static_cast<long>(playing_sound[v]->length) : 1;
        const int w = on ? static_cast<int>(BAR_W * at / length) : 0;
        draw_rectangle(BAR_X, y, BAR_X + BAR_W - 1, y + 7, 8);
        if (w > 0) draw_rectangle(BAR_X, y, BAR_X + w - 1, y + 7, 14);
    }
}

int mixer_program() {
    const std::string path = example_sound("sample.wav");
    int result = load_sound(path.c_str(), &sample);
    if (result != SOUND_OK) {
        dos::printf("%s: %s\n", path.c_str(), sound_result_text(result));
        return 1;
    }
    result = sound_open(22050);
    if (result != SOUND_OK) {
        dos::printf("No sound: %s\n(try BLASTER=\"%s\")\n", sound_result_text(result), vpc::default_blaster);
        free_sound(&sample);
        return 1;
    }
    make_tone(sound_rate());
    setvmode(0x13);
    draw_static();
    for (bool quit = false; !quit;) {
        vretrace();
        draw_voices();
        if (!dos::kbhit()) continue;
        const int key = dos::getch();
        switch (key) {
        case 0: dos::getch(); break;   // a key without a character
        case '1': start(&sample, "sample.wav", 255, 0); break;
        case '2': start(&tone, "tone", tone_volume, 0); break;
        case ' ':
            start(&sample, "sample.wav", 255, 0);
            start(&tone, "tone", tone_volume, 0);
            break;
        case 'l':
        case 'L':
            if (looping_voice >= 0 && voice_looping(looping_voice)) {
                set_voice_loop(looping_voice, 0);   // ends at the tone's end
                looping_voice = -1;
            } else {
                start(&tone, "tone", tone_volume, 1);
            }
            break;
        case '+':
        case '=':
        case '-':
            tone_volume += key == '-' ? -32 : 32;
            tone_volume = tone_volume < 0 ? 0 : tone_volume > 255 ? 255 : tone_volume;
            for (int v = 0; v < SOUND_VOICES; ++v)
                if (voice_playing(v) && playing_sound[v] == &tone) set_voice_volume(v, tone_volume);
            break;
        case 's':
        case 'S': stop_all_voices(); break;
        case 'q':
        case 'Q':
        case 27: quit = true; break;
        default: break;
        }
    }
    sound_close();
    free_sound(&sample);
    setvmode(3);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The card, unless the user says where it is.
    vpc::use_default_blaster();
    return launch(argc, argv, "sound_mixer", mixer_program);
}
