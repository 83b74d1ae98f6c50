// The frames of a GIF recording as GIF images: what changed since the
// frame before, in the fewest bytes this coder finds.
//
// The recording has a global colour table.  The first picture's colours fill
// it, the most frequent first (after a few entries left free at its start
// when there is room); colours that appear later take free entries, and so
// may colours already in the table whose entries lie too far up for a frame
// of few colours (a colour may have several entries).  A frame that uses
// only the first 2^n entries needs only n bits a pixel.  An entry is given a
// colour when a frame first uses it, so every file written so far stays the
// same picture: the caller writes the new entries into the file's header
// before the frame.
//
// Of a frame only the rectangle that changed is coded, in several ways, and
// the smallest is kept; every way shows the same picture: every pixel with
// its colour, or the stretches (in the rectangle's rows, read on from row to
// row) of at least L unchanged pixels transparent, the shorter ones keeping
// their colours to join the changed pixels around them, for L from 6 to 240;
// a stretch measured by its length, or by how it keeps runs of one colour
// whole (one of one colour that a changed pixel of its colour touches stays
// opaque, one of one colour within a row counts half its length).  The way
// that won the frame before is tried first, and L = 40, then the neighbours
// in L of the better one as long as they win.  Each way with the global table where its colours fit there
// and with a local table of exactly its colours (a few bits a pixel may save
// more than the table costs), its runs LZW-coded clearing a full table at
// once or keeping it while it pays (lzw.h).  A rectangle of more than 256 colours has a local
// table of the changed pixels' colours, the others transparent, or of its
// 256 most frequent colours with the others taken from their nearest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vpc {

class FrameCoder {
public:
    FrameCoder();
    ~FrameCoder();
    FrameCoder(const FrameCoder&) = delete;
    FrameCoder& operator=(const FrameCoder&) = delete;

    // A new recording of pictures of `width` x `height` (colours 0xAABBGGRR)
    // whose first picture is `first`: nothing is shown yet.  Returns the
    // global table's entries (its size a power of two), as the file's header
    // holds them.  Without `growable` (a file whose header cannot be written
    // again, such as a pipe) no later colour takes a free entry: frames with
    // colours the table lacks have tables of their own.
    std::vector<uint32_t> start(const uint32_t* first, int width, int height, bool growable = true);

    // A frame coded: the image (descriptor, local table if any, LZW data),
    // its transparent index (-1 for none) and the global entries it gives
    // colours to (entry, colour).
    struct Image {
        std::vector<uint8_t> bytes;
        int transparent = -1;
        std::vector<std::pair<int, uint32_t>> new_entries;
    };

    // A part of a picture, in pixels.
    struct Area {
        int x = 0, y = 0, w = 0, h = 0;
    };

    // Codes `pic` as the next frame (against what a decoder shows after the
    // frames coded so far), which the caller then writes: a caller whose
    // write fails ends the recording.  A picture that changes nothing gives
    // a frame of one transparent pixel, to carry time.  `changed`, when
    // given, holds every pixel that differs from the picture coded before
    // (only it is searched for changes).
    void code(const uint32_t* pic, Image& image, const Area* changed = nullptr);

private:
    struct State;
    std::unique_ptr<State> st_;
};

} // namespace vpc
