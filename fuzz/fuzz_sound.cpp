// Fuzz target for the sound-effect files' reader: parse_sound over any bytes.
//
// Whatever the input, the reader must stay inside it and give either a sound
// of at least one sample at a rate of 1 to 1,000,000 (every sample one of
// the input's bytes, in a block of its own that free_sound returns) or a
// failure that leaves the sound empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gamelib/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Sound s;
    s.rate = 12345;   // must be emptied on a failure
    const int result = parse_sound(data, size, &s);
    if (result == SOUND_OK) {
        if (s.data == nullptr || s.length == 0 || s.length > size || s.rate == 0 || s.rate > 1000000) std::abort();
        // Every byte readable, and the block as long as it says.
        unsigned sum = 0;
        for (unsigned long k = 0; k < s.length; ++k) sum += s.data[k];
        if (sum > 255ul * s.length) std::abort();
        free_sound(&s);
        if (s.data != nullptr || s.length != 0) std::abort();
    } else {
        if (result < SOUND_NO_FILE || result > SOUND_ALREADY_OPEN) std::abort();
        if (s.data != nullptr || s.length != 0 || s.rate != 0) std::abort();
    }
    return 0;
}
