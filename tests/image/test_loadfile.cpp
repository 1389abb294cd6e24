// ZIMAGE::LoadFile: a picture by its path, the type from the last extension of the file's own
// name, whatever dots the folders hold; Load keeps its rule of the first dot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "image/zimage.h"
#include "support/fixtures.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

TEST(ImageTypeOfPath, TakesTheLastExtensionOfTheOwnName) {
    const struct {
        const char* path;
        std::int32_t type;
    } cases[] = {
        {"face.pcx", IMG_PCX},
        {"FACE.PCX", IMG_PCX},
        {"a/b.v2/face.pcx", IMG_PCX},
        {"/home/me/game.v2/x.tga", IMG_TGA},
        {"intro.anim.flc", IMG_FLC},
        {"intro.fli", IMG_FLC},
        {"walk.Anm", IMG_ANM},
        {"face.pcx.bak", IMG_NONE},
        {"game.pcx/face", IMG_NONE},
        {"noextension", IMG_NONE},
        {"dir\\sub.x\\face.pcx", IMG_PCX},
        {"face.", IMG_NONE},
        {"", IMG_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageTypeOfPath(c.path), c.type) << c.path;
    EXPECT_EQ(ImageTypeOfPath(nullptr), IMG_NONE);
}

TEST(LoadFile, ReadsThroughFoldersWithDotsAsLoadDoesFromInside) {
    ScratchDir dir;
    fs::create_directories("game.v2/faces.d");
    const Picture picture = RandomPicture(7, 5, 3);
    WriteFile("game.v2/faces.d/face.tar.pcx", EncodePcx(picture));
    WriteFile("plain.pcx", EncodePcx(picture));

    ZIMAGE image;
    const std::string path = (dir.Path() / "game.v2/faces.d/face.tar.pcx").string();
    std::uint8_t* pixels = image.LoadFile(path.c_str(), nullptr, {}, nullptr);
    ASSERT_NE(pixels, nullptr) << LoadErrorText(image.Report().error);
    EXPECT_EQ(image.type, IMG_PCX);
    EXPECT_EQ(image.width, 7);
    EXPECT_EQ(image.height, 5);
    EXPECT_EQ(Bytes(pixels, pixels + 35), picture.pixels);
    EXPECT_EQ(Bytes(image.palette, image.palette + 768), picture.palette);
    std::free(pixels);

    // The same file by Load: the first dot names no type.
    EXPECT_EQ(image.Load(path.c_str(), nullptr, {}, nullptr), nullptr);
    EXPECT_EQ(image.Report().error, LoadError::UnknownType);
    // Where both rules agree, both load, into the caller's buffer too.
    std::uint8_t mine[35] = {};
    EXPECT_EQ(image.LoadFile("plain.pcx", mine, {}, nullptr), mine);
    EXPECT_EQ(Bytes(mine, mine + 35), picture.pixels);
    EXPECT_EQ(image.Report().error, LoadError::None);

    const struct {
        const char* path;
        LoadError why;
    } refusals[] = {{"game.v2/faces.d", LoadError::UnknownType},
                    {"game.v2/missing.pcx", LoadError::NotFound},
                    {"plain.pcx.bak", LoadError::UnknownType}};
    for (const auto& [refused, why] : refusals) {
        EXPECT_EQ(image.LoadFile(refused, nullptr, {}, nullptr), nullptr) << refused;
        EXPECT_EQ(image.Report().error, why) << refused;
        EXPECT_EQ(image.type, IMG_NONE) << refused;
    }
}

} // namespace

// The options of a load given with the call, its report returned: the same outcome as the
// original interface's fields give, by path, by name and from memory alike.
TEST(LoadFile, OptionsAndReportGoWithTheCall) {
    ScratchDir dir;
    const Bytes pcx = EncodePcx(RandomPicture(40, 30, 3));
    const Bytes block(pcx.end() - 769, pcx.end());
    Bytes shortBody(pcx.begin(), pcx.end() - 769 - 40);
    shortBody.insert(shortBody.end(), block.begin(), block.end());
    const Bytes noBlock(pcx.begin(), pcx.end() - 769);
    const struct {
        const char* name;
        const Bytes& bytes;
        bool tolerant;
        bool picture;
        LoadError error;
        LoadWarning warning;
        bool reason;
    } cases[] = {
        {"good", pcx, false, true, LoadError::None, LoadWarning::None, false},
        {"good, tolerant", pcx, true, true, LoadError::None, LoadWarning::None, false},
        {"short body", shortBody, false, true, LoadError::None, LoadWarning::BodyEndedEarly, false},
        {"no block", noBlock, false, false, LoadError::Unsupported, LoadWarning::None, false},
        {"no block, tolerant", noBlock, true, true, LoadError::None, LoadWarning::None, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("face.pcx", c.bytes);
        for (const char* way : {"LoadFile", "Load", "LoadFromMemory"}) {
            SCOPED_TRACE(way);
            ZIMAGE image;
            // The other way round first, so that the call's options are seen to count.
            image.tolerant = !c.tolerant;
            LoadReport report;
            report.error = LoadError::OutOfMemory;
            const LoadOptions options{c.tolerant};
            const std::string called = way;
            std::uint8_t* pixels = called == "LoadFromMemory"
                                       ? image.LoadFromMemory(c.bytes.data(), c.bytes.size(),
                                                              IMG_PCX, nullptr, options, &report)
                                   : called == "Load"
                                       ? image.Load("face.pcx", nullptr, options, &report)
                                       : image.LoadFile("face.pcx", nullptr, options, &report);
            EXPECT_EQ(pixels != nullptr, c.picture) << LoadErrorText(report.error);
            std::free(pixels);
            EXPECT_EQ(report.error, c.error) << LoadErrorText(report.error);
            EXPECT_EQ(report.warning, c.warning) << LoadWarningText(report.warning);
            EXPECT_EQ(report.toleratedReason != nullptr, c.reason);
            // The original interface's fields say the same.
            EXPECT_EQ(report.error, image.lastError);
            EXPECT_EQ(report.warning, image.lastWarning);
            EXPECT_EQ(report.toleratedReason, image.toleratedReason);
            EXPECT_EQ(image.tolerant, c.tolerant);
            // And its loads, with the option in the field, give the same report.
            ZIMAGE original;
            original.tolerant = c.tolerant;
            std::uint8_t* again =
                called == "LoadFromMemory"
                    ? original.LoadFromMemory(c.bytes.data(), c.bytes.size(), IMG_PCX, nullptr)
                : called == "Load" ? original.Load("face.pcx", nullptr)
                                   : original.LoadFile("face.pcx", nullptr);
            EXPECT_EQ(again != nullptr, c.picture);
            std::free(again);
            EXPECT_EQ(original.lastError, report.error);
            EXPECT_EQ(original.lastWarning, report.warning);
            EXPECT_EQ(original.toleratedReason, report.toleratedReason);
        }
    }
}
