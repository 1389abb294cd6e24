// The peers, kept apart from the product's code: nothing outside bench/ links them.
#include "peers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace bench {

// Owns the FFmpeg objects kept between calls: the open codec context, one clone per demuxed packet
// of the chosen stream, and a single frame reused for every receive; the destructor frees all
// three.
struct FfmpegDecoder::State {
    AVCodecContext* codec = nullptr;
    std::vector<AVPacket*> packets;
    AVFrame* frame = nullptr;
};

namespace {
// Opens a decoder for the file's first video stream; fills packets when given.
AVCodecContext* OpenDecoder(AVFormatContext* format, int& stream) {
    // The best video stream by FFmpeg's own ranking is taken; a negative index means the file has
    // none, and the index goes back through the reference so that callers keep only that stream's
    // packets.
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return nullptr;
    const AVCodecParameters* par = format->streams[stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) return nullptr;
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, par) < 0 ||
        avcodec_open2(codec, decoder, nullptr) < 0) {
        // A failed allocation, parameter copy or open all end here, so the caller gets either a
        // fully opened context or null.
        avcodec_free_context(&codec);
        return nullptr;
    }
    return codec;
}

int DrainFrames(AVCodecContext* codec, AVFrame* frame) {
    int frames = 0;
    // Receives until the codec stops giving frames, because it wants more input or has finished;
    // each frame is released at once so the one frame object can be refilled, and only the count
    // is kept.
    while (avcodec_receive_frame(codec, frame) == 0) {
        ++frames;
        av_frame_unref(frame);
    }
    return frames;
}
} // namespace

FfmpegDecoder::FfmpegDecoder(const std::string& path) : state_(new State) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return;
    int stream = -1;
    // Stream parameters are probed before the decoder opens; OpenAndDecode skips this probe.
    if (avformat_find_stream_info(format, nullptr) >= 0)
        state_->codec = OpenDecoder(format, stream);
    if (state_->codec) {
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && packet->size > 0)
                state_->packets.push_back(av_packet_clone(packet));
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        state_->frame = av_frame_alloc();
        // Ok() is true only with an open decoder and at least one packet to feed it.
        ok_ = !state_->packets.empty();
    }
    // The demuxer closes right after reading; the cloned packets outlive it, so DecodeAll times
    // only the decoding.
    avformat_close_input(&format);
}

FfmpegDecoder::~FfmpegDecoder() {
    for (AVPacket*& p : state_->packets)
        av_packet_free(&p);
    av_frame_free(&state_->frame);
    avcodec_free_context(&state_->codec);
    delete state_;
}

int FfmpegDecoder::DecodeAll() {
    // Flushing first returns the reused decoder to a clean start, so every call decodes the whole
    // packet list from the beginning; a rejected packet is skipped rather than ending the run.
    avcodec_flush_buffers(state_->codec);
    int frames = 0;
    for (AVPacket* p : state_->packets) {
        if (avcodec_send_packet(state_->codec, p) < 0) continue;
        frames += DrainFrames(state_->codec, state_->frame);
    }
    return frames;
}

int FfmpegDecoder::OpenAndDecode(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    // Each call pays the whole cost again: open, demux, decoder setup, decoding and teardown; a
    // file that will not open or has no decodable video stream gives 0.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
    int stream = -1;
    AVCodecContext* codec = OpenDecoder(format, stream);
    int frames = 0;
    if (codec) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && packet->size > 0 &&
                avcodec_send_packet(codec, packet) >= 0)
                frames += DrainFrames(codec, frame);
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
    avformat_close_input(&format);
    return frames;
}

bool StbDecode(const Bytes& file) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels, 0);
    stbi_image_free(pixels);
    return pixels != nullptr;
}

struct SwsConvert::State {
    SwsContext* context = nullptr;
    int w = 0, h = 0, kind = 0;
};

SwsConvert::SwsConvert(Kind kind, int w, int h) : state_(new State) {
    state_->w = w;
    state_->h = h;
    state_->kind = kind;
    // Input and output have the same size and use point sampling, so only the pixel format
    // changes: palette indices or RGB555 in, little-endian RGB565 out.
    state_->context =
        sws_getContext(w, h, kind == kPal8ToRgb565 ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_RGB555LE, w, h,
                       AV_PIX_FMT_RGB565LE, SWS_POINT, nullptr, nullptr, nullptr);
}

SwsConvert::~SwsConvert() {
    sws_freeContext(state_->context);
    delete state_;
}

void SwsConvert::Run(const std::uint8_t* source, const std::uint8_t* paletteRgba,
                     std::uint8_t* destination) {
    const std::uint8_t* src[4] = {source, paletteRgba, nullptr, nullptr};
    // Bytes per row: a palette index takes one byte and an RGB555 pixel two, so w = 320 gives 320
    // or 640, and the RGB565 output gives 640; the palette plane holds 256 four-byte entries, 1024
    // bytes.
    int srcStride[4] = {state_->kind == kPal8ToRgb565 ? state_->w : 2 * state_->w, 1024, 0, 0};
    std::uint8_t* dst[4] = {destination, nullptr, nullptr, nullptr};
    int dstStride[4] = {2 * state_->w, 0, 0, 0};
    sws_scale(state_->context, src, srcStride, 0, state_->h, dst, dstStride);
}

} // namespace bench
