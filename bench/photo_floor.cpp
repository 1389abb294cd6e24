// The portrait maker against the decoders' own floor, in one process on the same bytes: for each
// JPEG given, `MakePortraitFiles` (decode, square, scale, palette, both PCX files) against
// libjpeg-turbo decoding the same file at the same reduced scale into RGBA, nothing else. Median
// of the thread's CPU time over the runs. Prints Markdown rows.
//   pomaro_photo_floor RUNS FILE...
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image/picture_format.h"
#include "measure.h"
#include "portrait/pipeline.h"
#include "portrait/reduction.h"

namespace {

struct Fatal {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void Stop(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<Fatal*>(cinfo->err)->jump, 1);
}

// libjpeg-turbo alone: the whole file decoded at 1 / reduction, rows into one RGBA buffer.
bool FloorDecode(const std::vector<std::uint8_t>& bytes, unsigned reduction,
                 std::vector<std::uint8_t>& rgba) {
    jpeg_decompress_struct cinfo{};
    Fatal fatal;
    cinfo.err = jpeg_std_error(&fatal.manager);
    fatal.manager.error_exit = Stop;
    if (setjmp(fatal.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = reduction;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    rgba.resize(std::size_t{cinfo.output_width} * cinfo.output_height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgba.data() + std::size_t{cinfo.output_scanline} * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pomaro_photo_floor RUNS FILE...\n");
        return 64;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    for (int a = 2; a < argc; ++a) {
        const std::vector<std::uint8_t> bytes = bench::ReadBytes(argv[a]);
        std::uint64_t w = 0, h = 0;
        if (!imageio::ClaimedSize(bytes.data(), bytes.size(), w, h)) {
            std::fprintf(stderr, "%s: not a picture\n", argv[a]);
            return 1;
        }
        // The scale the portrait maker decodes the default square at.
        const unsigned reduction = photo::ChooseReduction(w, h, 0);
        std::vector<double> ours, floor;
        std::vector<std::uint8_t> rgba;
        for (int r = 0; r < runs; ++r) {
            double start = bench::CpuMilliseconds();
            if (!FloorDecode(bytes, reduction, rgba)) return 1;
            floor.push_back(bench::CpuMilliseconds() - start);
            PortraitFiles files;
            start = bench::CpuMilliseconds();
            const PortraitResult made =
                MakePortraitFiles(bytes.data(), bytes.size(), argv[a], PortraitOptions{}, files);
            ours.push_back(bench::CpuMilliseconds() - start);
            if (!made.ok) {
                std::fprintf(stderr, "%s\n", made.error.c_str());
                return 1;
            }
        }
        const double o = bench::Median(ours), f = bench::Median(floor);
        std::printf("| %llu x %llu (%.0f MP) | 1/%u | %.0f ms | %.0f ms | %.2f |\n",
                    static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                    double(w) * double(h) / 1e6, reduction, o, f, o / f);
    }
    return 0;
}
