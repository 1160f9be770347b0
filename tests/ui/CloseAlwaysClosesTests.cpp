// The application binary, started as a new user starts it and closed the ways a user closes it: one click on
// its title bar's close button, or the close request a window manager sends. Each one quits (and saves), also
// right after a box was answered and while the machine is busy. Real X input, made by the X server itself.

#include "AppProcess.h"
#include "support/XUser.h"

#include <atomic>
#include <thread>

namespace {

using plexo::test::AppProcess;
using plexo::test::XUser;

constexpr unsigned long returnKey = 0xff0d; // XK_Return

class RealWindowClose : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
        fonts = AppProcess::BrandFonts();
        ASSERT_TRUE(XUser::Available()) << "the display has no XTEST extension";
    }

    /** A start in a home folder whose session has its devices set up (so no first-use window covers the
        main window); with `damagedPads` its pads file holds no pads, which the program keeps aside and says
        in a box. Returns once the main window (and the box) are on the screen. */
    std::unique_ptr<AppProcess> Start(juce::TemporaryFile& home, bool damagedPads)
    {
        const auto folder = home.getFile().getChildFile("Documents/TALO Plexo");
        EXPECT_TRUE(folder.getChildFile("Sounds").createDirectory());
        EXPECT_TRUE(plexo::test::Fixture("session/four_devices.rus").copyFileTo(folder.getChildFile("TALO Plexo.rus")));
        if (damagedPads)
        {
            EXPECT_TRUE(folder.getChildFile("Sounds/TALO Plexo.pads").replaceWithText("these are not pads"));
        }
        auto app = std::make_unique<AppProcess>(AppProcess::NewUser(home.getFile(), fonts));
        EXPECT_TRUE(app->Start());
        EXPECT_TRUE(AppProcess::WaitUntil([&] { return MainWindow().has_value() && (!damagedPads || Box()); }))
            << "the window" << (damagedPads ? " and the box" : "") << " did not appear";
        return app;
    }

    /** The program's main window: the one wide enough to hold the mixer. */
    static std::optional<XUser::Window> MainWindow()
    {
        for (const auto& w : XUser::TopWindows())
            if (w.name == "TALO Plexo" && w.bounds.getWidth() >= 990)
                return w;
        return std::nullopt;
    }

    /** The box the program shows about the pads file it kept aside (titled with the program's name). */
    static std::optional<XUser::Window> Box()
    {
        for (const auto& w : XUser::TopWindows())
            if (w.name == "TALO Plexo" && w.bounds.getWidth() < 990)
                return w;
        return std::nullopt;
    }

    /** Answers the box with Return or with a click on its one button, and waits until it is gone. */
    static void AnswerBox(bool withReturn)
    {
        const auto box = Box();
        ASSERT_TRUE(box.has_value());
        if (withReturn)
        {
            ASSERT_TRUE(XUser::PressKey(returnKey));
        }
        else
        {
            // The button, 26 high, is centred and ends at 95 % of the box's height.
            const auto b = box->bounds;
            ASSERT_TRUE(XUser::Click({b.getCentreX(), b.getY() + juce::roundToInt(b.getHeight() * 0.95) - 13}));
        }
        ASSERT_TRUE(AppProcess::WaitUntil([] { return !Box().has_value(); })) << "the box stayed";
    }

    /** Clicks the close button of the main window's title bar once. */
    static void ClickCloseButton()
    {
        const auto window = MainWindow();
        ASSERT_TRUE(window.has_value());
        // The window paints its title bar again once the box has gone, when a busy machine gets to it: the
        // click waits for the button to show, not for a time.
        std::optional<juce::Point<int>> button;
        AppProcess::WaitUntil([&] { return (button = plexo::test::FindCloseButton(window->bounds, 40)).has_value(); });
        ASSERT_TRUE(button.has_value()) << "no close button shows";
        ASSERT_TRUE(XUser::Click(*button));
    }

    /** Waits for the program to end by itself; it ended well and saved its settings on the way. */
    static void ExpectQuitAndSaved(AppProcess& app, const juce::TemporaryFile& home, const juce::String& how)
    {
        const int status = app.SignalAndWait(0);
        ASSERT_NE(status, -1) << how << ": the program did not quit";
        ASSERT_TRUE(WIFEXITED(status)) << how;
        EXPECT_EQ(WEXITSTATUS(status), 0) << how;
        EXPECT_TRUE(home.getFile().getChildFile(".config/TALO/TALO Plexo.settings").existsAsFile())
            << how << ": the quit saved no settings";
    }

    juce::File fonts;
};

/** Busy loops on every core for as long as it lives: the machine a loaded desktop is. */
class Load
{
public:
    Load()
    {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            spinners.emplace_back([this] {
                volatile unsigned long n = 0;
                while (!stop.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    ~Load()
    {
        stop = true;
        for (auto& t : spinners)
            t.join();
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
};

class CloseAfterAnAlert : public RealWindowClose, public ::testing::WithParamInterface<bool>
{
};

// The box is answered with Return or with a click on its button; then one click on the window's close
// button quits, with the quit's save.
TEST_P(CloseAfterAnAlert, OneClickOnTheCloseButtonQuits)
{
    juce::TemporaryFile home;
    auto app = Start(home, true);
    ASSERT_FALSE(HasFatalFailure());
    AnswerBox(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    ClickCloseButton();
    ASSERT_FALSE(HasFatalFailure());
    ExpectQuitAndSaved(*app, home, GetParam() ? "box answered with Return" : "box answered with a click");
}

INSTANTIATE_TEST_SUITE_P(BoxAnswered, CloseAfterAnAlert, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("WithReturn") : std::string("WithAClick"); });

using CloseRequestAlwaysHonoured = RealWindowClose;

// Repeated starts on a busy machine, each closed by one close request at a different moment: an idle
// window, a window repainting under the moving pointer, and right after a box was answered. Each one quits.
TEST_F(CloseRequestAlwaysHonoured, EachRequestQuitsOnALoadedMachine)
{
    Load load;
    enum class Moment { idle, repainting, afterBox };
    const Moment moments[] = {Moment::idle, Moment::repainting, Moment::afterBox,
                              Moment::repainting, Moment::afterBox, Moment::idle};
    int round = 0;
    for (const Moment moment : moments)
    {
        const juce::String how = "start " + juce::String(++round);
        SCOPED_TRACE(how.toStdString());
        juce::TemporaryFile home;
        auto app = Start(home, moment == Moment::afterBox);
        ASSERT_FALSE(HasFatalFailure());
        if (moment == Moment::afterBox)
            AnswerBox(round % 2 == 1);
        ASSERT_FALSE(HasFatalFailure());
        const auto window = MainWindow();
        ASSERT_TRUE(window.has_value());
        if (moment == Moment::repainting)
        {
            // Across the title bar's buttons and back: each one it passes repaints.
            const auto b = window->bounds;
            for (int x = b.getRight() - 80; x < b.getRight(); x += 4)
                XUser::MoveTo({x, b.getY() + 12});
            XUser::MoveTo(b.getCentre());
        }
        ASSERT_TRUE(XUser::RequestClose(window->id));
        ExpectQuitAndSaved(*app, home, how);
    }
}

} // namespace
