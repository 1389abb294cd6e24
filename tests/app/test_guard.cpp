// The one way every front end runs a command: whatever escapes is shown in one error box and
// goes no further; a program's body lets pass what is not the platform's.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "app/guard.h"
#include "platform/exception.h"
#include "support/fixtures.h"

namespace {

using testing_support::BoxRecorder;

TEST(Guard, ShowsWhateverEscapesACommandInOneErrorBox) {
    int owner = 0;
    const struct {
        const char* what;
        std::function<void()> command;
        const char* body;
        // The body expected when the full stop is asked for: "Stream write error" gains one and
        // becomes "Stream write error.", while "disk on fire." already ends in one and is left as
        // it is.
        const char* bodyWithFullStop;
    } cases[] = {
        {"platform", [] { throw platform::EWriteError(); }, "Stream write error",
         "Stream write error."},
        {"create", [] { throw platform::EFCreateError("PFace.zvg"); },
         "Cannot create file PFace.zvg", "Cannot create file PFace.zvg."},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "Out of memory", "Out of memory."},
        {"standard", [] { throw std::runtime_error("disk on fire."); }, "disk on fire.",
         "disk on fire."},
        {"anything", [] { throw 42; }, "Unknown error", "Unknown error."},
    };
    for (const auto& c : cases)
        for (const bool fullStop : {false, true}) {
            // Made afresh for each run, so the count of one below belongs to this command and flag
            // alone.
            BoxRecorder boxes;
            // The second member of the options is the full-stop flag; the box must name as owner
            // the address given here.
            EXPECT_FALSE(app::RunCommand({&owner, fullStop}, c.command)) << c.what;
            ASSERT_EQ(boxes.Boxes().size(), 1u) << c.what;
            const auto& box = boxes.Boxes()[0];
            EXPECT_EQ(box.body, fullStop ? c.bodyWithFullStop : c.body) << c.what;
            EXPECT_EQ(box.caption, "Pomaro");
            EXPECT_EQ(box.style, platform::MB_OK | platform::MB_ICONERROR);
            EXPECT_EQ(box.owner, &owner);
        }
}

TEST(Guard, ACommandThatEndsShowsNothing) {
    BoxRecorder boxes;
    int ran = 0;
    // Empty options are enough. A command that returns comes back true, and it runs exactly once.
    EXPECT_TRUE(app::RunCommand({}, [&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Guard, AProgramBodyShowsThePlatformsErrorsAndLetsOthersPass) {
    BoxRecorder boxes;
    // A platform error shown from a program's body gives 0.
    EXPECT_EQ(app::RunProgram({}, [] { throw platform::EFCreateError("x"); }), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].body, "Cannot create file x");
    // A standard exception passes straight out of RunProgram, so the box count below stays at the
    // one from before.
    EXPECT_THROW(app::RunProgram({}, [] { throw std::runtime_error("other"); }),
                 std::runtime_error);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

} // namespace
