// beeper: Space draws the next bar and beeps for ten frames; Esc ends with
// status 7.  Run twice headless, under a script (argv[1]) and in a
// vpc::Session driven from here, printing what the session saw; the same
// sources run natively and under node give the same lines and files.
#include <cstdio>
#include <string>

#include <gamelib/graph1.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>
#include <vpc/dos.h>
#include <vpc/headless.h>

namespace {

int beeper() {
    setvmode(0x13);
    blit_string(8, 4, 15, "Space beeps", 0);
    int bars = 0, beeping = 0;
    for (;;) {
        wait_for_vsync();
        if (beeping && --beeping == 0) dos::nosound();
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC) break;
        if (key == SCAN_SPACE) {
            draw_rectangle(10 + 20 * bars, 50, 25 + 20 * bars, 150, 32 + 8 * bars);
            ++bars;
            dos::sound(440 + 220 * bars);
            beeping = 10;
        }
    }
    dos::nosound();
    setvmode(3);
    return 7;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: beeper SCRIPT\n");
        return 2;
    }
    std::string message;
    const int status = vpc::run_script(beeper, argv[1], &message);
    std::printf("script: status %d%s%s\n", status, message.empty() ? "" : ", ", message.c_str());

    vpc::Session s(beeper);
    std::string error;
    if (!s.record_wav("session.wav", &error, "speaker")) std::printf("session: record_wav: %s\n", error.c_str());
    s.run_frames(3);
    std::printf("session: before Space, (12, 60) is %d\n", s.pixel(12, 60));
    for (int i = 0; i < 3; ++i) {
        s.press(SCAN_SPACE);
        s.run_frames(15);
    }
    std::printf("session: bars at (12, 60) (32, 60) (52, 60) (72, 60): %d %d %d %d\n", s.pixel(12, 60),
                s.pixel(32, 60), s.pixel(52, 60), s.pixel(72, 60));
    std::printf("session: frames %lld, running %d\n", static_cast<long long>(s.frames()), s.finished() ? 0 : 1);
    if (!s.save_png("session.png")) std::printf("session: save_png failed\n");
    if (!s.stop_sound_recording(&error)) std::printf("session: stop_sound_recording: %s\n", error.c_str());
    s.press(SCAN_ESC);
    const bool ended = s.run_to_end(10);
    std::printf("session: ended %d, status %d\n", ended ? 1 : 0, s.exit_status());
    return 0;
}
