// tvsound: makes the sound the sound-card example plays, as a WAV or VOC file.
#include <cstdio>
#include <string>

#include "sound_files.h"
#include "vpc/machine.h"

// Checks the command line, hands the file name to `tvtools::write_sample` and turns the outcome
// into the exit status: 0 for success or help, 1 for a failed write, 2 for wrong usage.
int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("Usage: tvsound --out FILE.wav|FILE.voc\n"
                    "\n"
                    "Writes a short sound (a rising arpeggio, 0.9 s) as unsigned 8-bit mono\n"
                    "samples at 11,111 Hz, the sound card's time constant A6h: a RIFF WAVE file\n"
                    "or a Creative Voice (VOC) file, by the name's extension.  Every run writes\n"
                    "the same bytes.\n");
        return 0;
    }
    // The count is tested first, so `argv[1]` is never made a string when it is null (argc 1).
    if (argc != 3 || std::string(argv[1]) != "--out") {
        std::fprintf(stderr, "tvsound: give --out FILE.wav or --out FILE.voc (try --help)\n");
        return 2;
    }
    // Set before the sample is made, so that text printed on the virtual console meanwhile stays
    // off standard error.
    vpc::set_console_echo(false);
    std::string error;
    if (!tvtools::write_sample(argv[2], &error)) {
        std::fprintf(stderr, "tvsound: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
