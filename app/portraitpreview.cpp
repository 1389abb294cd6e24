// The chooser's preview: one decode per reduction the portrait maker would take, then scaling
// and palette reduction per square, as the portrait maker does them.
#include "app/portraitpreview.h"

#include <cmath>
#include <cstring>

#include "core/colour.h"
#include "facepack/facepack.h"
#include "image/picture_format.h"
#include "portrait/reduction.h"
#include "portrait/turn.h"

namespace {

int ObservedReduction(const RgbaPicture& picture) {
    return static_cast<int>(std::lround(double(picture.fullWidth) / picture.width));
}

} // namespace

ShownPortrait ShowPortrait(const IndexedPortrait& portrait) {
    ShownPortrait shown;
    shown.side = portrait.size;
    shown.rgb.resize(portrait.indices.size() * 3);
    std::array<std::array<std::uint8_t, 3>, 256> screen;
    for (int e = 0; e < 256; ++e) {
        const std::uint8_t* c = &portrait.palette[std::size_t(e) * 3];
        colour::Rgb565ToRgb(colour::Rgb565(c), screen[e].data());
    }
    for (std::size_t i = 0; i < portrait.indices.size(); ++i)
        std::memcpy(&shown.rgb[i * 3], screen[portrait.indices[i]].data(), 3);
    return shown;
}

int PortraitPreview::ReductionFor(int side) const {
    return static_cast<int>(photo::ChooseReduction(static_cast<std::uint64_t>(fullWidth_),
                                                   static_cast<std::uint64_t>(fullHeight_), side));
}

std::shared_ptr<PortraitPreview> PortraitPreview::Open(const std::string& path,
                                                       std::string& error) {
    std::shared_ptr<PortraitPreview> preview(new PortraitPreview);
    preview->path_ = path;
    PortraitFailure failure = PortraitFailure::None;
    if (!ReadPortraitPicture(path, preview->bytes_, error, failure)) {
        error = path + ": " + error;
        return nullptr;
    }
    // The starting square's side is known only once the size is: decode for the default
    // square, which the portrait maker then decodes the same way.
    std::string why;
    std::optional<RgbaPicture> first =
        DecodePortraitSource(preview->bytes_.data(), preview->bytes_.size(), path, 0, why);
    if (!first) {
        error = path + ": " + why;
        return nullptr;
    }
    preview->fullWidth_ = first->fullWidth;
    preview->fullHeight_ = first->fullHeight;
    const int startSide = std::min(first->fullWidth, first->fullHeight);
    const int observed = ObservedReduction(*first), wanted = preview->ReductionFor(startSide);
    // A full-size decode where the square would allow a reduction: a kind the decoder never
    // reduces, so every square's decode is this one.
    preview->neverReduced_ = observed == 1 && wanted > 1;
    preview->decodes_[observed] = std::make_shared<const RgbaPicture>(std::move(*first));
    // The default square's decode may stop at another scale than a crop's: decode again as the
    // portrait maker does for the starting square.
    if (!preview->Refine(startSide, why)) {
        error = path + ": " + why;
        return nullptr;
    }
    // Photos only: the library's own readers share module state and are never reduced anyway.
    // Not HEIC, which is decoded whole for every scale: a decode costs seconds, and closing the
    // chooser would wait for the one under way.
    const platform::PictureKind kind =
        imageio::SniffPicture(preview->bytes_.data(), preview->bytes_.size());
    if (!preview->neverReduced_ && kind != platform::PictureKind::None &&
        kind != platform::PictureKind::Heic) {
        preview->decoding_ = true;
        PortraitPreview* self = preview.get();
        preview->background_ = std::thread([self] { self->DecodeOtherScales(); });
    }
    return preview;
}

PortraitPreview::~PortraitPreview() {
    stop_ = true;
    if (background_.joinable()) background_.join();
}

void PortraitPreview::DecodeOtherScales() {
    // The reduction only grows with the square's side, and doubles at most once between a side
    // and its half: the halvings of the shorter side meet every scale a square can need, the
    // smaller squares (the ones the player makes next) first.
    const int shorter = std::min(fullWidth_, fullHeight_);
    for (int side = shorter; side >= 1 && !stop_; side /= 2) {
        std::string ignored;
        if (NeedsRefine(side)) Decode(side, ignored);
    }
    {
        std::lock_guard lock(mutex_);
        decoding_ = false;
    }
    decoded_.notify_all();
}

void PortraitPreview::WaitForDecodes() {
    std::unique_lock lock(mutex_);
    decoded_.wait(lock, [&] { return !decoding_; });
}

bool PortraitPreview::Decode(int side, std::string& error) {
    std::optional<RgbaPicture> decoded =
        DecodePortraitSource(bytes_.data(), bytes_.size(), path_, side, error);
    if (!decoded) return false;
    const int observed = ObservedReduction(*decoded);
    {
        std::lock_guard lock(mutex_);
        if (observed == 1 && ReductionFor(side) > 1) neverReduced_ = true;
        decodes_[observed] = std::make_shared<const RgbaPicture>(std::move(*decoded));
    }
    decoded_.notify_all();
    return true;
}

bool PortraitPreview::NeedsRefine(int side) const {
    std::lock_guard lock(mutex_);
    if (neverReduced_) return false;
    return decodes_.count(ReductionFor(side)) == 0;
}

bool PortraitPreview::Refine(int side, std::string& error) {
    if (!NeedsRefine(side)) return true;
    {
        // The background decodes every scale in turn: wait for this one rather than decode it
        // twice at once.
        std::unique_lock lock(mutex_);
        const int wanted = ReductionFor(side);
        decoded_.wait(lock, [&] { return !decoding_ || decodes_.count(wanted) != 0; });
        if (neverReduced_ || decodes_.count(wanted) != 0) return true;
    }
    return Decode(side, error);
}

int PortraitPreview::FullWidth() const {
    std::lock_guard lock(mutex_);
    return turns_ % 2 ? fullHeight_ : fullWidth_;
}

int PortraitPreview::FullHeight() const {
    std::lock_guard lock(mutex_);
    return turns_ % 2 ? fullWidth_ : fullHeight_;
}

void PortraitPreview::SetTurns(int turns) {
    std::lock_guard lock(mutex_);
    turns_ = ((turns % 4) + 4) % 4;
    turned_.clear();
}

int PortraitPreview::Turns() const {
    std::lock_guard lock(mutex_);
    return turns_;
}

std::shared_ptr<const RgbaPicture>
PortraitPreview::TurnedLocked(const std::shared_ptr<const RgbaPicture>& decode) const {
    if (turns_ == 0) return decode;
    auto& turned = turned_[decode.get()];
    if (!turned) {
        auto copy = std::make_shared<RgbaPicture>(*decode);
        TurnClockwise(*copy, turns_);
        turned = std::move(copy);
    }
    return turned;
}

std::shared_ptr<const RgbaPicture> PortraitPreview::Photo() const {
    std::lock_guard lock(mutex_);
    return TurnedLocked(decodes_.begin()->second); // the least reduced
}

std::shared_ptr<const RgbaPicture> PortraitPreview::PictureFor(int side, bool& exact) const {
    std::lock_guard lock(mutex_);
    const int wanted = ReductionFor(side);
    if (neverReduced_) {
        exact = true;
        return TurnedLocked(decodes_.begin()->second);
    }
    if (const auto it = decodes_.find(wanted); it != decodes_.end()) {
        exact = true;
        return TurnedLocked(it->second);
    }
    // Meanwhile the finest decode coarser than wanted still has enough pixels to look right,
    // or else the finest of all.
    exact = false;
    auto it = decodes_.upper_bound(wanted);
    return TurnedLocked(it != decodes_.end() ? it->second : decodes_.begin()->second);
}

ShownPortraits PortraitPreview::Render(const ChooserSquare& square, bool dither,
                                       std::uint32_t background) const {
    ShownPortraits shown;
    const std::shared_ptr<const RgbaPicture> picture = PictureFor(square.side, shown.exact);
    const std::array<int, 3> crop{square.x, square.y, square.side};
    const auto show = [&](const PORTRAIT& portrait) {
        return ShowPortrait(
            ReducePortrait(ScaleSquare(*picture, crop, portrait.size, background), dither));
    };
    shown.large = show(PORTRAITS[0]);
    shown.small = show(PORTRAITS[1]);
    return shown;
}
