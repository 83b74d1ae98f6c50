// The paint program needs its three pictures in the current folder: a
// benchmark draws them into a scratch folder of its own and enters it for
// the run; the destructor goes back and removes the folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "pcxwrite.h"
#include "tvpics_draw.h"

class PictureDir {
public:
    // `name` tells the folders of different benchmarks apart.
    bool enter(const std::string& name) {
        old_ = std::filesystem::current_path();
        const char* tmp = std::getenv("TMPDIR");
        dir_ = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
               ("tv_bench_" + name + "_" + std::to_string(static_cast<long>(::getpid())));
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        if (ec) return false;
        std::vector<uint8_t> pixels(tvtools::PIC_PIXELS), palette(tvtools::PCX_PALETTE_SIZE);
        for (int id = 0; id < tvtools::PIC_COUNT; ++id) {
            const auto pic = static_cast<tvtools::pic_id>(id);
            tvtools::make_picture(pic, pixels.data(), palette.data());
            std::string error;
            if (!tvtools::pcx_write((dir_ / tvtools::pic_file_name(pic)).string(), pixels.data(), palette.data(),
                                    &error))
                return false;
        }
        std::filesystem::current_path(dir_, ec);
        return !ec;
    }
    ~PictureDir() {
        std::error_code ec;
        if (!old_.empty()) std::filesystem::current_path(old_, ec);
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path old_, dir_;
};
