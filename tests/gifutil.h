// Reading animated GIFs back with giflib, for the recording tests: every
// frame composed onto the canvas as a browser shows it.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tvtest {

// Decodes a whole GIF file, then paints its frames in order onto one canvas and keeps a full copy
// after each, so a picture here is the screen at that moment and not the patch the file stores.
// read_gif fills a GifMovie with these pictures; rgb_of brings a display frame to the same pixel
// form, so the two can be compared directly.
struct GifPicture {
    std::vector<uint32_t> rgb;   // 0x00BBGGRR, width * height
    int delay_cs = 0;
    int disposal = 0;
};

// Check ok first: it turns true only at the very end of read_gif. After a failure error holds the
// reason, while the size and the frames read before it may already be filled in.
struct GifMovie {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    bool loops = false;          // NETSCAPE2.0 loop extension present
    std::vector<GifPicture> frames;
    int total_cs() const {
        int t = 0;
        for (const GifPicture& f : frames) t += f.delay_cs;
        return t;
    }
};

inline GifMovie read_gif(const std::string& path) {
    GifMovie movie;
    int err = 0;
    GifFileType* g = DGifOpenFileName(path.c_str(), &err);
    if (!g) {
        movie.error = path + ": " + GifErrorString(err);
        return movie;
    }
    if (DGifSlurp(g) != GIF_OK) {
        movie.error = path + ": " + GifErrorString(g->Error);
        DGifCloseFile(g, &err);
        return movie;
    }
    movie.width = g->SWidth;
    movie.height = g->SHeight;
    std::vector<uint32_t> canvas(static_cast<size_t>(movie.width) * movie.height, 0);
    for (int i = 0; i < g->ImageCount; ++i) {
        const SavedImage& im = g->SavedImages[i];
        for (int e = 0; e < im.ExtensionBlockCount; ++e) {
            // The length is tested before the 11 bytes are read, as they carry no terminator. The
            // loop count itself is not looked at.
            const ExtensionBlock& b = im.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::string(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0")
                movie.loops = true;
        }
        // These values stand for a frame without a graphics control extension: the call below then
        // fails and leaves gcb alone. The default transparent index is -1, which no pixel byte can
        // equal.
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(g, i, &gcb);
        const GifImageDesc& d = im.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
        // A frame's own colour table goes before the global one. The bounds keep the canvas index
        // below in range.
        if (!map || d.Left < 0 || d.Top < 0 || d.Left + d.Width > movie.width || d.Top + d.Height > movie.height) {
            movie.error = path + ": frame " + std::to_string(i) + " has no colours or lies outside the screen";
            DGifCloseFile(g, &err);
            return movie;
        }
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int idx = im.RasterBits[static_cast<size_t>(y) * d.Width + x];
                // A transparent pixel keeps what earlier frames left there. This comes before the
                // table check, so a transparent index beyond the table is accepted.
                if (idx == gcb.TransparentColor) continue;
                if (idx >= map->ColorCount) {
                    movie.error = path + ": frame " + std::to_string(i) + " uses a colour outside its table";
                    DGifCloseFile(g, &err);
                    return movie;
                }
                const GifColorType c = map->Colors[idx];
                // Red 12h, green 34h, blue 56h become 0x00563412.
                canvas[static_cast<size_t>(y + d.Top) * movie.width + x + d.Left] =
                    static_cast<uint32_t>(c.Red) | (static_cast<uint32_t>(c.Green) << 8) |
                    (static_cast<uint32_t>(c.Blue) << 16);
            }
        movie.frames.push_back(GifPicture{canvas, gcb.DelayTime, gcb.DisposalMode});
    }
    DGifCloseFile(g, &err);
    movie.ok = true;
    return movie;
}

// A frame of the machine's display without its alpha, as a GIF holds it.
inline std::vector<uint32_t> rgb_of(const std::vector<uint32_t>& rgba) {
    std::vector<uint32_t> out(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) out[i] = rgba[i] & 0xFFFFFFu;
    return out;
}

} // namespace tvtest
