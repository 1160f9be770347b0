// The export progress window: its layout, the bar following the exporter, Cancel, and how the main window
// takes it away at the end of an export (with an alert only after a failure).

#include "MainComponentRig.h"
#include "support/Screenshot.h"

namespace {

// Checks the export progress window inside the main window by firing the exporter's signals and
// setting its progress by hand, so no audio is exported. A start shows the bar, progress changes
// move it, and an end fills it before the window leaves the screen a little later. Cancel only
// raises the exporter's flag; the window waits for the reported end.
class ExportProgress : public plexo::test::MainComponentRig
{
protected:
    AudioExporter& Exporter() const { return *rig.engine->exporter; }
    ExportProgressWindow& Window() const { return *main->exportProgressWindow; }

    static void CloseAlerts()
    {
        // Ending the top alert's modal state uncovers the next one, until none is left.
        while (auto* alert = TopAlert())
            alert->exitModalState(0);
        plexo::test::RunMessageLoopFor(20);
    }
};

TEST_F(ExportProgress, LayoutStyleAndCancel)
{
    auto& c = Window().content;
    EXPECT_EQ(c.getBounds().getWidth(), 400);
    EXPECT_EQ(c.getHeight(), 126);
    EXPECT_EQ(c.caption.getBounds(), juce::Rectangle<int>(0, 16, 400, 25));
    EXPECT_EQ(c.progressBar.getBounds(), juce::Rectangle<int>(16, 48, 368, 28));
    EXPECT_EQ(c.cancelButton.getBounds(), juce::Rectangle<int>(130, 88, 139, 26));
    EXPECT_EQ(Window().getDesktopWindowStyleFlags(), 257);
    EXPECT_EQ(c.caption.getText(), TRANS("EXPORT_IN_PROGRESS"));
    EXPECT_FALSE(c.progressBar.isVisible());

    Exporter().progress.Set(0.4);
    Exporter().started(AudioExporter::Preparing);
    EXPECT_TRUE(c.progressBar.isVisible());
    // The 0.4 set before the start must not show: each export begins at zero.
    EXPECT_EQ(c.progress, 0.0);
    Exporter().progress.Set(0.6);
    EXPECT_EQ(c.progress, 0.6);
    plexo::test::SaveScreenshot(c, "export_progress");

    // Cleared first, so a raised flag can only come from the click.
    Exporter().cancel.store(false);
    c.cancelButton.triggerClick();
    plexo::test::RunMessageLoopFor(20);
    EXPECT_TRUE(Exporter().cancel.load());
    EXPECT_TRUE(Window().isOnDesktop() && Window().isVisible()) << "stays until the exporter reports the end";
    Exporter().cancel.store(false);
}

TEST_F(ExportProgress, EndOfExportClosesAndReportsOnlyAFailure)
{
    struct Case
    {
        AudioExporter::State state;
        bool alert;
    };
    for (const auto& c : { Case { AudioExporter::Cancelled, false }, Case { AudioExporter::Done, false },
                           Case { AudioExporter::Failed, true } })
    {
        Exporter().started(AudioExporter::Preparing);
        ASSERT_TRUE(Window().isOnDesktop());
        Exporter().finished(c.state);
        EXPECT_TRUE(Window().isOnDesktop()) << "the bar is shown full before the window goes";
        EXPECT_EQ(Window().content.progress, 1.0);
        EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return !Window().isOnDesktop(); })) << c.state;
        EXPECT_FALSE(Window().content.progressBar.isVisible()) << c.state;
        // Checked only once the window has gone, so that an alert shown on closing is not missed.
        EXPECT_EQ(TopAlert() != nullptr, c.alert) << c.state;
        // An alert left open would be counted against the next case.
        CloseAlerts();
    }
}

} // namespace
