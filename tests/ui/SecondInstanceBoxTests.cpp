// A second start of the application binary while the first runs: its box, as the screen shows it, is drawn
// whole by the application's own look-and-feel; answering it ends the second start and leaves the first.

#include "AppProcess.h"
#include "Screenshot.h"
#include "support/ScreenCapture.h"
#include "support/XUser.h"

namespace {

using plexo::test::AppProcess;
using plexo::test::XUser;

std::optional<XUser::Window> FindWindow(const juce::String& name)
{
    for (const auto& w : XUser::TopWindows())
        if (w.name == name)
            return w;
    return std::nullopt;
}

TEST(SecondInstanceBoxWhole, TheBoxIsDrawnWholeByTheApplicationsLookAndFeel)
{
    ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()) << "run under xvfb-run";
    const auto fonts = AppProcess::BrandFonts();
    ASSERT_EQ(fonts.getNumberOfChildFiles(juce::File::findFiles, "TALO*"), 4);
    ASSERT_TRUE(XUser::Available()) << "the display has no XTEST extension";

    juce::TemporaryFile home;
    ASSERT_TRUE(home.getFile().createDirectory());
    AppProcess first(AppProcess::NewUser(home.getFile(), fonts));
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(AppProcess::WaitUntil([] { return FindWindow("TALO Plexo").has_value(); }));

    AppProcess second(AppProcess::NewUser(home.getFile(), fonts));
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(AppProcess::WaitUntil([] { return FindWindow("Error").has_value(); })) << "no box";
    const auto box = FindWindow("Error")->bounds;

    // What the screen shows once the box has painted itself: its background all round the edge.
    constexpr std::uint32_t background = 0x282828; // the look-and-feel's alert background
    plexo::test::ScreenPixels pixels;
    ASSERT_TRUE(AppProcess::WaitUntil([&] {
        pixels = plexo::test::CaptureScreen(box.getX(), box.getY(), box.getWidth(), box.getHeight());
        return !pixels.IsEmpty() && pixels.rgb.front() == background && pixels.rgb.back() == background;
    })) << "the box is not drawn in the application's colours";
    plexo::test::SaveScreenshot(pixels, "second-instance-box");

    // The warning triangle (0x66FF2A00 over the background) lies inside the box, clear of its edges, in the
    // column left of the text.
    juce::Rectangle<int> icon;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto p = pixels.rgb[static_cast<size_t>(y * pixels.width + x)];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r > 90 && g < 60 && b < 50)
                icon = icon.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : icon.getUnion({x, y, 1, 1});
        }
    ASSERT_FALSE(icon.isEmpty()) << "no warning icon";
    EXPECT_GT(icon.getX(), 0) << "the icon is cut at the box's left edge";
    EXPECT_GT(icon.getY(), 0) << "the icon is cut at the box's top edge";
    EXPECT_LE(icon.getRight(), 80) << "the icon reaches into the text";
    EXPECT_GE(icon.getWidth(), 30) << "the icon is hardly there";
    EXPECT_LT(icon.getBottom(), pixels.height);

    // Return answers it: the second start ends, the first goes on.
    ASSERT_TRUE(XUser::PressKey(0xff0d));
    const int status = second.SignalAndWait(0);
    ASSERT_NE(status, -1) << "the second start did not end";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(second.Stderr().contains("TALO Plexo is running, please close it before running TALO Plexo."));
    EXPECT_TRUE(FindWindow("TALO Plexo").has_value());
    const int firstStatus = first.SignalAndWait(SIGINT);
    ASSERT_NE(firstStatus, -1);
    EXPECT_TRUE(WIFEXITED(firstStatus));
}

} // namespace
