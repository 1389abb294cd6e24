// Decodes pictures with the photo libraries and prints, per picture, its size and a checksum of
// its pixels; `faces` prints the frontal faces dlib finds in a PNG photo, in grey. The same
// source is built for Windows against the static libraries of scripts/mingw-libs.sh and, by the
// test, for Linux against Debian's: both must print the same.
//   mingw_libs_probe jpeg|jpeg-half|png|gif|webp|heif|faces FILE
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#ifdef POMARO_PROBE_HEIF
#include <libheif/heif.h>
#endif
#ifdef POMARO_PROBE_FACES
#include <dlib/image_processing/frontal_face_detector.h>
#endif

namespace {

// The decoded picture, with channels bytes per pixel; the checksum covers only pixels, so both
// builds must produce the same packed layout.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<unsigned char> pixels; // rows without padding
};

// 64-bit FNV-1a with its standard offset basis and prime: each byte is XORed in, then the hash is
// multiplied, wrapping modulo 2^64.
uint64_t fnv1a(const std::vector<unsigned char>& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

// A file that cannot be opened gives an empty vector, and the decoder then rejects it.
std::vector<unsigned char> read_file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// base comes first and info.err points at it, so the handler can cast the error pointer back to
// the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

bool decode_jpeg(const char* name, unsigned denom, Picture& out) {
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return false;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.base);
    // libjpeg's default error_exit ends the process; this handler jumps back to the setjmp below
    // instead.
    error.base.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
    };
    // setjmp returns 0 on the way in and nonzero after a libjpeg error longjmps here, and that
    // path frees the decoder and the file.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // RGB output is asked for, so a greyscale JPEG still comes out with 3 channels.
    info.out_color_space = JCS_RGB;
    info.scale_num = 1;
    // Scales by 1/denom: "jpeg-half" passes 2, so a 640 x 480 picture decodes as 320 x 240.
    info.scale_denom = denom;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.channels = 3;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
    // One scanline per call, written at offset output_scanline * width * 3 into the packed buffer.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            out.pixels.data() + static_cast<size_t>(info.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}

bool decode_png(const char* name, png_uint_32 format, Picture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, name)) return false;
    // The requested format sets the output channels: 4 for PNG_FORMAT_RGBA and 1 for
    // PNG_FORMAT_GRAY.
    image.format = format;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.channels = static_cast<int>(PNG_IMAGE_PIXEL_CHANNELS(format));
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for packed rows, matching the size allocated above.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return false;
    return true;
}

// The first frame through its own colour map (or the screen's).
bool decode_gif(const char* name, Picture& out) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(name, &error);
    if (!gif) return false;
    // DGifSlurp reads every frame, but a file with no frames is treated as a failure.
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    if (ok) {
        const SavedImage& frame = gif->SavedImages[0];
        // The frame's own colour map is preferred over the screen's, and a frame that has neither
        // fails.
        const ColorMapObject* map =
            frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        ok = map != nullptr;
        if (ok) {
            out.width = frame.ImageDesc.Width;
            out.height = frame.ImageDesc.Height;
            out.channels = 3;
            for (int i = 0; i < out.width * out.height; ++i) {
                // Each index is taken modulo the map's size: with 8 colours, index 9 gives colour
                // 1.
                const GifColorType& c = map->Colors[frame.RasterBits[i] % map->ColorCount];
                out.pixels.insert(out.pixels.end(), {c.Red, c.Green, c.Blue});
            }
        }
    }
    // Closed whether decoding succeeded or not, once the file has been opened.
    DGifCloseFile(gif, &error);
    return ok;
}

bool decode_webp(const char* name, Picture& out) {
    std::vector<unsigned char> data = read_file(name);
    // WebPDecodeRGBA writes the size straight into out; the returned buffer is copied, then freed
    // with WebPFree.
    uint8_t* rgba = WebPDecodeRGBA(data.data(), data.size(), &out.width, &out.height);
    if (!rgba) return false;
    out.channels = 4;
    out.pixels.assign(rgba, rgba + static_cast<size_t>(out.width) * out.height * 4);
    WebPFree(rgba);
    return true;
}

#ifdef POMARO_PROBE_HEIF
bool decode_heif(const char* name, Picture& out) {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    // The chain stops at the first step that fails, leaving the later handles unset.
    bool ok =
        heif_context_read_from_file(context, name, nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
                .code == heif_error_Ok;
    if (ok) {
        int stride = 0;
        const uint8_t* plane =
            heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        out.width = heif_image_get_width(image, heif_channel_interleaved);
        out.height = heif_image_get_height(image, heif_channel_interleaved);
        out.channels = 3;
        ok = plane != nullptr;
        // Each row copies only width * 3 bytes and skips the padding the stride adds, so the rows
        // end up packed.
        for (int y = 0; ok && y < out.height; ++y)
            out.pixels.insert(out.pixels.end(), plane + static_cast<size_t>(y) * stride,
                              plane + static_cast<size_t>(y) * stride +
                                  static_cast<size_t>(out.width) * 3);
    }
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return ok;
}
#endif

#ifdef POMARO_PROBE_FACES
int print_faces(const char* name) {
    Picture grey;
    // The face search works on a greyscale picture with 1 byte per pixel, and an unreadable PNG
    // exits with 1.
    if (!decode_png(name, PNG_FORMAT_GRAY, grey)) return 1;
    dlib::array2d<unsigned char> image(grey.height, grey.width);
    std::memcpy(&image[0][0], grey.pixels.data(), grey.pixels.size());
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    std::vector<std::pair<double, dlib::rectangle>> faces;
    // A threshold of 0.0 is passed, and each detection comes back with its score next to its box.
    detector(image, faces, 0.0);
    std::printf("faces %zu\n", faces.size());
    for (const auto& [score, box] : faces)
        std::printf("face %ld %ld %ld %ld %.6f\n", box.left(), box.top(), box.right(), box.bottom(),
                    score);
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv) {
    // Exit status 2 means wrong usage or a kind that was not built in, 1 means a failed decode,
    // and 0 means the line was printed.
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: mingw_libs_probe jpeg|jpeg-half|png|gif|webp|heif|faces FILE\n");
        return 2;
    }
    const std::string kind = argv[1];
    const char* name = argv[2];
    Picture picture;
    bool ok = false;
    if (kind == "jpeg" || kind == "jpeg-half") {
        ok = decode_jpeg(name, kind == "jpeg" ? 1 : 2, picture);
    } else if (kind == "png") {
        // PNG output is always RGBA, so grey or opaque sources are also expanded to 4 channels.
        ok = decode_png(name, PNG_FORMAT_RGBA, picture);
    } else if (kind == "gif") {
        ok = decode_gif(name, picture);
    } else if (kind == "webp") {
        ok = decode_webp(name, picture);
#ifdef POMARO_PROBE_HEIF
    } else if (kind == "heif") {
        ok = decode_heif(name, picture);
#endif
#ifdef POMARO_PROBE_FACES
    } else if (kind == "faces") {
        // faces prints its own lines and sets its own exit status, without the checksum line.
        return print_faces(name);
#endif
    } else {
        // A kind compiled out through POMARO_PROBE_HEIF or POMARO_PROBE_FACES also ends up here.
        std::fprintf(stderr, "mingw_libs_probe: %s is not built in\n", kind.c_str());
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "mingw_libs_probe: cannot decode %s as %s\n", name, kind.c_str());
        return 1;
    }
    // One line per picture: the kind, width x height x channels, and the checksum as 16
    // hexadecimal digits.
    std::printf("%s %dx%dx%d %016llx\n", kind.c_str(), picture.width, picture.height,
                picture.channels, static_cast<unsigned long long>(fnv1a(picture.pixels)));
    return 0;
}
