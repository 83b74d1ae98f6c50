// The blocks of a GIF file around its pictures, written without giflib for
// the web build (which has no giflib): the signature and logical screen
// descriptor with the global colour table, extensions, and the trailer.  The
// names and arguments are those of the giflib calls the recorder makes
// natively, so that gif.cpp is one file for both builds; the pictures
// themselves (image descriptors and LZW data) are the recorder's own.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace vpc::gif_blocks {

using GifByteType = unsigned char;
struct GifColorType {
    GifByteType Red, Green, Blue;
};
struct ColorMapObject {
    int ColorCount;
    int BitsPerPixel;
    GifColorType Colors[256];
};
struct GifFileType;
using OutputFunc = int (*)(GifFileType*, const GifByteType*, int);
struct GifFileType {
    void* UserData;
    OutputFunc Output;
    int Error;
};
struct GraphicsControlBlock {
    int DisposalMode;
    bool UserInputFlag;
    int DelayTime;          // centiseconds
    int TransparentColor;   // -1 for none
};

constexpr int GIF_OK = 1;
constexpr int GIF_ERROR = 0;
constexpr int DISPOSE_DO_NOT = 1;
constexpr int NO_TRANSPARENT_COLOR = -1;
constexpr int GRAPHICS_EXT_FUNC_CODE = 0xF9;
constexpr int APPLICATION_EXT_FUNC_CODE = 0xFF;

inline int put(GifFileType* g, const GifByteType* bytes, int n) {
    if (g->Output(g, bytes, n) != n) {
        g->Error = 2;   // a write failed
        return GIF_ERROR;
    }
    return GIF_OK;
}
inline int put_byte(GifFileType* g, int b) {
    const GifByteType v = static_cast<GifByteType>(b);
    return put(g, &v, 1);
}

inline GifFileType* EGifOpen(void* user, OutputFunc out, int* error) {
    auto* g = static_cast<GifFileType*>(std::calloc(1, sizeof(GifFileType)));
    if (!g) {
        if (error) *error = 1;
        return nullptr;
    }
    g->UserData = user;
    g->Output = out;
    return g;
}
inline void EGifSetGifVersion(GifFileType*, bool) {}   // always GIF89a
// Colour tables hold 2, 4, ... 256 entries.
inline ColorMapObject* GifMakeMapObject(int count, const GifColorType* colours) {
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    if (count < 2 || count > 256 || (1 << bits) != count) return nullptr;
    auto* m = static_cast<ColorMapObject*>(std::calloc(1, sizeof(ColorMapObject)));
    if (!m) return nullptr;
    m->ColorCount = count;
    m->BitsPerPixel = bits;
    for (int i = 0; i < count; ++i) m->Colors[i] = colours[i];
    return m;
}
inline void GifFreeMapObject(ColorMapObject* m) { std::free(m); }
inline int EGifPutScreenDesc(GifFileType* g, int width, int height, int colour_resolution, int background,
                             const ColorMapObject* map) {
    const GifByteType head[13] = {'G', 'I', 'F', '8', '9', 'a',
                                  static_cast<GifByteType>(width & 0xFF), static_cast<GifByteType>(width >> 8),
                                  static_cast<GifByteType>(height & 0xFF), static_cast<GifByteType>(height >> 8),
                                  static_cast<GifByteType>(0x80 | ((colour_resolution - 1) & 7) << 4 |
                                                           (map->BitsPerPixel - 1)),
                                  static_cast<GifByteType>(background), 0};
    if (put(g, head, sizeof head) != GIF_OK) return GIF_ERROR;
    return put(g, &map->Colors[0].Red, 3 * map->ColorCount);
}
inline int EGifPutExtensionLeader(GifFileType* g, int code) {
    return put_byte(g, 0x21) == GIF_OK ? put_byte(g, code) : GIF_ERROR;
}
inline int EGifPutExtensionBlock(GifFileType* g, int n, const void* bytes) {
    if (put_byte(g, n) != GIF_OK) return GIF_ERROR;
    return put(g, static_cast<const GifByteType*>(bytes), n);
}
inline int EGifPutExtensionTrailer(GifFileType* g) { return put_byte(g, 0); }
inline int EGifPutExtension(GifFileType* g, int code, int n, const void* bytes) {
    return EGifPutExtensionLeader(g, code) == GIF_OK && EGifPutExtensionBlock(g, n, bytes) == GIF_OK
               ? EGifPutExtensionTrailer(g)
               : GIF_ERROR;
}
// The graphic control extension's four bytes.
inline void EGifGCBToExtension(const GraphicsControlBlock* gcb, GifByteType* ext) {
    ext[0] = static_cast<GifByteType>((gcb->DisposalMode & 7) << 2 | (gcb->UserInputFlag ? 2 : 0) |
                                      (gcb->TransparentColor >= 0 ? 1 : 0));
    ext[1] = static_cast<GifByteType>(gcb->DelayTime & 0xFF);
    ext[2] = static_cast<GifByteType>(gcb->DelayTime >> 8 & 0xFF);
    ext[3] = static_cast<GifByteType>(gcb->TransparentColor & 0xFF);   // none: 0xFF, as giflib writes
}
// Ends the file with its trailer and frees the writer.
inline int EGifCloseFile(GifFileType* g, int*) {
    const int ok = put_byte(g, ';');
    std::free(g);
    return ok;
}

} // namespace vpc::gif_blocks
