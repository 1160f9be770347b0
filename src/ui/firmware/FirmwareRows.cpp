// The rows of the firmware window, the tick and the window's look-and-feel.

#include "ui/firmware/FirmwareItem.h"
#include "ui/firmware/FirmwareItemWireless.h"
#include "ui/firmware/FirmwareItemWithBattery.h"
#include "ui/firmware/FirmwareLookAndFeel.h"

#include "core/ShownText.h"
#include "devices/hid/HidDevices.h"
#include "devices/models/WirelessDevice.h"
#include "ui/firmware/FirmwareArtwork.h"
#include "ui/firmware/FirmwareColours.h"
#include "ui/firmware/FirmwareTexts.h"
#include "ui/toolkit/BrandFonts.h"

namespace {

namespace ftext = plexo::firmwaretext;
using plexo::firmwarecolours::kFirmwareGreen;
using plexo::firmwarecolours::kFirmwareOrange;
using plexo::firmwarecolours::kFirmwareRed;

// The parts are cast to int so that they print as plain decimals whatever integer type holds them:
// 1, 4 and 12 give "1.4.12".
juce::String FirmwareVersionText(FirmwareVersion v)
{
    return juce::String(int(v.major)) + "." + juce::String(int(v.minor)) + "." + juce::String(int(v.patch));
}

} // namespace

// Track first, thumb second, both with the same x and width; thumbStart is taken as a y position,
// so the drawing holds for a vertical bar.
void FirmwareUpdateComponent::LookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y,
                                                         int width, int height, bool, int thumbStart,
                                                         int thumbSize, bool, bool)
{
    g.setColour(juce::Colour(0xFFD9D9D9u));
    g.fillRoundedRectangle(float(x), float(y), float(width), float(height), 3.0f);
    g.setColour(juce::Colour(0xFF747474u));
    g.fillRoundedRectangle(float(x), float(thumbStart), float(width), float(thumbSize), 3.0f);
}

// The disabled state changes the opacity and the highlight changes the brightness, in that order,
// so a highlighted disabled button shows both.
void FirmwareUpdateComponent::LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                                const juce::Colour& colour, bool highlighted,
                                                                bool)
{
    auto c = !button.isEnabled() ? colour.withAlpha(std::uint8_t(0x80)) : colour;
    if (highlighted)
        c = c.darker(0.1f);
    g.setColour(c);
    g.fillRoundedRectangle(button.getLocalBounds().toFloat(), 4.0f);
}

// Half the button's height sets the font size, with 15 as the floor, so 33 px gives 16.5. Disabled
// text fades by the same 0x80 alpha as the background.
void FirmwareUpdateComponent::LookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool,
                                                          bool down)
{
    auto c = button.findColour(down ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (!button.isEnabled())
        c = c.withAlpha(std::uint8_t(0x80));
    g.setColour(c);
    g.setFont(GetFont(1, std::max(15.0f, float(button.getHeight()) / 2.0f)));
    g.drawFittedText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

juce::AlertWindow* FirmwareUpdateComponent::LookAndFeel::createAlertWindow(
    const juce::String& title, const juce::String& message, const juce::String& button1, const juce::String& button2,
    const juce::String&, juce::MessageBoxIconType icon, int numberOfButtons, juce::Component* associatedComponent)
{
    auto* alert = new juce::AlertWindow(plexo::ShownText(title), plexo::ShownText(message), icon, associatedComponent);
    alert->setColour(juce::AlertWindow::textColourId, juce::Colours::black);
    // This has to come before addButton, which lets the alert's look size the buttons. From here
    // on the alert refers to this object without owning it; the component's destructor detaches an
    // alert that is still open.
    alert->setLookAndFeel(this);
    // The first button answers 0 (and Escape), the second 1 (and Return); a third is never offered.
    if (numberOfButtons >= 1)
        alert->addButton(button1, 0, juce::KeyPress(juce::KeyPress::escapeKey));
    if (numberOfButtons >= 2)
        alert->addButton(button2, 1, juce::KeyPress(juce::KeyPress::returnKey));
    return alert;
}

// The text starts 10 px down and stops above the 33 px button row, so a 160 px high alert leaves
// it 117 px. The 33 must match getAlertWindowButtonHeight.
void FirmwareUpdateComponent::LookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                                        const juce::Rectangle<int>&, juce::TextLayout& layout)
{
    g.fillAll(juce::Colour(0xFFC4C4C4u));
    layout.draw(g, juce::Rectangle<float>(0.0f, 10.0f, float(alert.getWidth()), float(alert.getHeight() - 33 - 10)));
}

// JUCE asks here for widths, and the colours are set on the way. The comparison is with the
// literal "Yes", so it must stay equal to kYes in the window's texts for the confirming button to
// be red.
juce::Array<int> FirmwareUpdateComponent::LookAndFeel::getWidthsForTextButtons(juce::AlertWindow&,
                                                                             const juce::Array<juce::TextButton*>& buttons)
{
    juce::Array<int> widths;
    for (auto* button : buttons)
    {
        const juce::Colour colour(button->getButtonText() == "Yes" ? 0xFFC20000u : 0xFF7A7A7Au);
        button->setColour(juce::TextButton::buttonColourId, colour);
        button->setColour(juce::TextButton::buttonOnColourId, colour);
        button->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
        button->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        widths.add(112);
    }
    return widths;
}

int FirmwareUpdateComponent::LookAndFeel::getAlertWindowButtonHeight() { return 33; }
juce::Font FirmwareUpdateComponent::LookAndFeel::getAlertWindowTitleFont() { return GetFont(1, 18.0f); }
juce::Font FirmwareUpdateComponent::LookAndFeel::getAlertWindowMessageFont() { return GetFont(0, 18.0f); }
juce::Font FirmwareUpdateComponent::LookAndFeel::getAlertWindowFont() { return GetFont(0, 18.0f); }

// Tick

void FirmwareUpdateComponent::Tick::paint(juce::Graphics& g)
{
    // The tick shape is stretched into the box, so the height passed to getTickShape does not
    // affect its final size. On the 33 x 33 px given in Item::resized, the box is 19 x 13 at (7,
    // 10).
    g.setColour(kFirmwareGreen);
    g.fillEllipse(getLocalBounds().toFloat());
    auto shape = getLookAndFeel().getTickShape(0.75f);
    const juce::Rectangle<float> box(7.0f, 10.0f, float(getWidth() - 14), float(getHeight() - 20));
    g.setColour(juce::Colours::white);
    g.fillPath(shape, juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit)
                          .getTransformToFit(shape.getBounds(), box));
}

// Item

FirmwareUpdateComponent::Item::Item(UID uid_, const juce::String& identity_, std::unique_ptr<juce::Drawable> picture_,
                                    Property<bool>& busy, BatteryState state, bool updatable_, int indent_)
    : FirmwareUpdateQueue::Device(uid_, identity_), batteryState(state), plug(plexo::firmwareart::CreatePlugPicture()),
      picture(std::move(picture_)), updatable(updatable_), indent(indent_)
{
    struct Face
    {
        juce::TextButton& button;
        const char* text;
        std::uint32_t colour;
    };
    // The buttons are added as hidden children; UpdateVisibility alone decides which of them
    // appears. eraseButton carries the same text as updateButton but in red, and it sends
    // EraseRequested, which leads to a confirmation first.
    for (auto face : { Face { updateButton, ftext::kUpdate, 0xFF5394F6u }, Face { retryButton, ftext::kRetry, 0xFFFF9900u },
                       Face { eraseButton, ftext::kUpdate, 0xFFD40000u },
                       Face { backUpButton, ftext::kBackUpAndUpdate, 0xFFD40000u } })
    {
        face.button.setButtonText(face.text);
        face.button.setColour(juce::TextButton::buttonColourId, juce::Colour(face.colour));
        face.button.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        addChildComponent(face.button);
    }
    updateButton.onClick = [this] { UpdateRequested(uid); };
    retryButton.onClick = [this] {
        if (Critical.Get())
            EraseRequested(uid);
        else
            UpdateRequested(uid);
    };
    eraseButton.onClick = [this] { EraseRequested(uid); };
    backUpButton.onClick = [this] { BackUpRequested(uid); };

    addChildComponent(tick);
    progressBar.setPercentageDisplay(false);
    progressBar.setColour(juce::ProgressBar::backgroundColourId, juce::Colour(0xFF7A7A7Au));
    progressBar.setColour(juce::ProgressBar::foregroundColourId, kFirmwareGreen);
    addChildComponent(progressBar);

    auto visibility = [this](const bool&) { UpdateVisibility(); };
    auto visibilityAndPaint = [this](const bool&) {
        UpdateVisibility();
        repaint();
    };
    // The version handler also covers UpdateRequired, because the "!" and the colour of the
    // version depend on it; UpdateVersionTexts goes on to UpdateVisibility itself.
    auto versions = [this](const auto&) { UpdateVersionTexts(); };
    connections.emplace_back(Name.Changed.connect([this](const juce::String&) { repaint(); }));
    connections.emplace_back(CurrentVersion.Changed.connect(versions));
    connections.emplace_back(LatestVersion.Changed.connect(versions));
    connections.emplace_back(UpdateRequired.Changed.connect(versions));
    for (auto* p : { &BatteryLow, &Critical, &Updating, &OffersBackUp })
        connections.emplace_back(p->Changed.connect(visibility));
    for (auto* p : { &Failed, &BackUpFailed, &Connected })
        connections.emplace_back(p->Changed.connect(visibilityAndPaint));
    // Progress only stores the number for the bar; it changes no visibility and asks for no
    // repaint of the row.
    connections.emplace_back(Progress.Changed.connect([this](const float& p) { progressValue = double(p); }));
    auto enable = [this](const bool& isBusy) {
        for (auto* b : { &updateButton, &retryButton, &eraseButton, &backUpButton })
            b->setEnabled(!isBusy);
    };
    // The signal tells of changes alone, so the current value is applied once by hand. A row made
    // while a job runs thus starts with its buttons disabled.
    busyConnection = busy.Changed.connect(enable);
    enable(busy.Get());
    UpdateVersionTexts();
}

FirmwareUpdateComponent::Item::~Item() = default;

// Shows what the row's state allows. The tick, the progress bar, Update, Retry and the erase and
// back-up pair exclude each other, which lets resized put them in one place. A required update
// gives Update; a failure on a connected device turns it into Retry; a critical row that offers a
// back-up gets the pair instead. Checking hides everything, and a low battery hides all but the
// progress bar. A row that is not updatable can show the tick at most.
void FirmwareUpdateComponent::Item::UpdateVisibility()
{
    const bool checking = batteryState == Checking;
    const bool updating = Updating.Get(), critical = Critical.Get(), failed = Failed.Get(),
               required = UpdateRequired.Get(), low = BatteryLow.Get(), backUp = OffersBackUp.Get();
    tick.setVisible(!checking && !updating && !critical && !failed && !required && !low);
    updateButton.setVisible(!checking && updatable && required && !updating && !backUp && !failed && !low);
    const bool erase = !checking && updatable && required && critical && backUp && !updating && !failed && !low;
    eraseButton.setVisible(erase);
    backUpButton.setVisible(erase);
    // Retry needs a connected device. When a failed row has lost its device, Item::paint draws the
    // plug in that place instead.
    retryButton.setVisible(!checking && updatable && required && failed && Connected.Get() && !critical && !updating
                           && !backUp && !low);
    progressBar.setVisible(!checking && updatable && updating);
}

// An empty latestText is the sign that both versions are equal, and CurrentVersionColour and paint
// rely on it. Current 1.2.0 with latest 1.3.0 fills both texts; 1.3.0 on both sides with an update
// still required gives "1.3.0!". Any difference counts here, also a device newer than the latest
// version.
void FirmwareUpdateComponent::Item::UpdateVersionTexts()
{
    latestText = {};
    currentText = FirmwareVersionText(CurrentVersion.Get());
    if (CurrentVersion.Get() != LatestVersion.Get())
        latestText = FirmwareVersionText(LatestVersion.Get());
    else if (UpdateRequired.Get())
        currentText << "!";
    UpdateVisibility();
    repaint();
}

// Differing versions win over the required flag: red when they differ, orange when they are equal
// but an update is still required, green otherwise.
juce::Colour FirmwareUpdateComponent::Item::CurrentVersionColour() const
{
    if (latestText.isNotEmpty())
        return kFirmwareRed;
    return UpdateRequired.Get() ? kFirmwareOrange : kFirmwareGreen;
}

// Draws the picture, the name and one line below it, all placed from the indent. Without an indent
// the text begins at 15 + 43 + 10 = 68, and a wireless row's 45 px move it to 113. Subclasses call
// this first and paint their own parts over it.
void FirmwareUpdateComponent::Item::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int left = 15 + indent;
    if (picture != nullptr)
        picture->drawWithin(g, juce::Rectangle<float>(float(left), float(10 + (h - 10 - 43) / 2), 43.0f, 43.0f),
                            juce::RectanglePlacement::centred, 1.0f);
    const int x = left + 43 + 10;
    g.setColour(juce::Colours::black);
    g.setFont(GetFont(1, 14.0f));
    g.drawText(plexo::ShownText(Name.Get()), x, 13, w - x, 19, juce::Justification::centredLeft, true);

    g.setFont(GetFont(0, 14.0f));
    // A failure replaces the version line, hence the return below. The lost connection is tested
    // first, so a failed row whose device is unplugged says that rather than naming the failure.
    if (Failed.Get() || BackUpFailed.Get())
    {
        const char* t = !Connected.Get() ? ftext::kNotConnected : BackUpFailed.Get() ? ftext::kBackUpError
                                                                                    : ftext::kCouldNotUpdate;
        g.setColour(kFirmwareOrange);
        g.drawText(t, x, 32, w - x, 19, juce::Justification::centredLeft, true);
        if (updatable && !Connected.Get())
            DrawPlug(g);
        return;
    }
    g.setColour(CurrentVersionColour());
    // The columns are 38 px for the current version, 20 for the arrow and 38 for the latest, so
    // with x = 68 they start at 68, 106 and 126.
    g.drawText(currentText, x, 32, 38, 19, juce::Justification::centredLeft, true);
    if (latestText.isNotEmpty())
    {
        g.setColour(juce::Colours::black);
        g.drawText(juce::CharPointer_UTF8(ftext::kArrow), x + 38, 32, 20, 19, juce::Justification::centredLeft, true);
        g.drawText(latestText, x + 58, 32, 38, 19, juce::Justification::centredLeft, true);
    }
}

void FirmwareUpdateComponent::Item::DrawPlug(juce::Graphics& g) const
{
    // A 10 x 34 box centred in the 33 px slot before a 20 px right margin.
    const int slot = getWidth() - 20 - 33;
    // Integer division rounds the side gap of 23 / 2 down to 11, so in a 350 px wide row the slot
    // starts at 297 and the plug at 308.
    const juce::Rectangle<float> box(float(slot + (33 - 10) / 2), float(10 + (getHeight() - 10 - 34) / 2), 10.0f, 34.0f);
    if (plug != nullptr)
        plug->drawWithin(g, box, juce::RectanglePlacement::centred, 1.0f);
}

// Works from the right edge, centring things in the band below the top 10 px. In a 350 px wide row
// the shared button place runs from 235 to 335 and the progress bar from 190 to 340. The tick is
// 33 px wide and set 67 px in, so it ends flush with the buttons. eraseButton stands 5 px left of
// the shared place because it is shown together with backUpButton.
void FirmwareUpdateComponent::Item::resized()
{
    const int right = getWidth() - 10, top = 10, band = getHeight() - top;
    progressBar.setBounds(right - 150, top + (band - 20) / 2, 150, 20);
    const int slotX = right - 110;
    const juce::Rectangle<int> button(slotX + 5, top + (band - 33) / 2, 100, 33);
    updateButton.setBounds(button);
    retryButton.setBounds(button);
    backUpButton.setBounds(button);
    tick.setBounds(button.getX() + 67, button.getY(), 33, 33);
    eraseButton.setBounds(slotX - 70, button.getY(), 70, 33);
}

// The row has no identity of its own, no battery check (None) and is not updatable, so
// UpdateVisibility never gives it a button or a progress bar.
FirmwareUpdateComponent::ItemWireless::ItemWireless(UID uid_, std::unique_ptr<juce::Drawable> picture_,
                                                    Property<bool>& busy_)
    : Item(uid_, {}, std::move(picture_), busy_, None, false, kIndent),
      link(plexo::firmwareart::CreateWirelessLinkPicture())
{
}

// The link picture is centred in the indent left of the transmitter's picture: (45 - 15) / 2 = 15
// px in, so from x = 30 to 45. The std::min narrows that space when the row itself is narrower.
void FirmwareUpdateComponent::ItemWireless::paint(juce::Graphics& g)
{
    Item::paint(g);
    const int w = getWidth(), h = getHeight();
    if (link != nullptr)
        link->drawWithin(g,
                         juce::Rectangle<float>(float(15 + (std::min(w - 15, kIndent) - 15) / 2),
                                                float(10 + (h - 10 - 15) / 2), 15.0f, 15.0f),
                         juce::RectanglePlacement::centred, 1.0f);
    // The base class draws the plug for updatable rows alone, so it is not drawn twice here.
    if (UpdateRequired.Get())
        DrawPlug(g);
}

// The row starts in Checking with the wait already counted from now. UpdateBatteryPolling at the
// end picks up a connection and a busy flag that were set before the signals were connected.
FirmwareUpdateComponent::ItemWithBattery::ItemWithBattery(HidDevices& hid_, UID uid_, const juce::String& identity_,
                                                          std::unique_ptr<juce::Drawable> picture_,
                                                          Property<bool>& busy_, const plexo::Clock& clock_)
    : Item(uid_, identity_, std::move(picture_), busy_, Checking, true, 0), hid(hid_), busy(busy_), clock(clock_)
{
    checkStart = clock.NowMs();
    batteryConnections.emplace_back(BatteryLow.Changed.connect([this](const bool&) { UpdateBatteryPolling(); }));
    batteryConnections.emplace_back(Connected.Changed.connect([this](const bool& c) { OnConnectedChanged(c); }));
    batteryConnections.emplace_back(busy.Changed.connect([this](const bool&) {
        UpdateBatteryPolling();
        repaint();
    }));
    UpdateBatteryPolling();
}

FirmwareUpdateComponent::ItemWithBattery::~ItemWithBattery()
{
    stopTimer();
    gone.store(true, std::memory_order_release); // the ask under way ends at its next step; `asks` waits for it
}

// Raising the count makes an ask still under way outdated, and clearing `asking` lets the new
// connection ask without waiting for it. If connection 1 has asked and the device is plugged in
// again, the count is 2 and the answer marked 1 is dropped. BatteryLow returns to false, so an
// earlier low reading does not carry over.
void FirmwareUpdateComponent::ItemWithBattery::OnConnectedChanged(bool connected)
{
    if (connected)
    {
        ++connection;
        asking = false;
        batteryState = Checking;
        checkStart = clock.NowMs();
        BatteryLow.ForceSet(false);
        UpdateVisibility();
        repaint();
    }
    UpdateBatteryPolling();
}

// Called on every change of connection, battery or busy. Dropping the handle up front means none
// is held while a job is busy or the device is away. The wait since checkStart goes on while the
// timer is stopped, so a check put off by a job can be made on the first tick after it.
void FirmwareUpdateComponent::ItemWithBattery::UpdateBatteryPolling()
{
    handle.reset();
    if (!Connected.Get() || busy.Get())
    {
        stopTimer();
        return;
    }
    handle = std::make_unique<HidDeviceHandle>(hid, uid.commsUID);
    if (!isTimerRunning())
        startTimer(kPollMs);
}

// The ticks come every 500 ms and the elapsed time must be above 1500 ms, so the ask usually goes
// out on the fourth tick after a connection. `asking` keeps later ticks from posting a second one
// while the first is still out.
void FirmwareUpdateComponent::ItemWithBattery::timerCallback()
{
    // Only the first answer after a connection counts, so the device is asked once per connection.
    if (batteryState != Checking || asking || clock.NowMs() - checkStart <= kCheckDelayMs)
        return;
    // Asked off the window's thread; the answer comes back to it.
    asking = true;
    struct Answer
    {
        bool answered = false;
        bool low = false;
    };
    // The answer is shared by both lambdas: the work fills it in on the other thread, and the
    // row's state is changed only in the second lambda, back on the window's thread.
    auto answer = std::make_shared<Answer>();
    asks.Post(
        [answer, &hid = hid, target = uid.commsUID, &clock = clock, &gone = gone] {
            // The scope must live as long as the query, so that setting `gone` can call it off.
            // `gone` is a member of the row, which is why the row has to wait for the work before
            // its members end.
            const plexo::ExchangeCancelScope stop(gone);
            answer->answered = QueryBatteryLow(answer->low, hid, target, clock);
        },
        [this, answer, asked = connection] {
            if (asked != connection || !asking)
                return; // connected again meanwhile: that connection's check asks anew
            asking = false;
            // An unanswered ask ends the check too: BatteryLow then stays false from the
            // connection, and the row may offer its update. The state changes before BatteryLow
            // does, so its listeners already see the check finished.
            batteryState = Checked;
            if (answer->answered)
                BatteryLow.ForceSet(answer->low);
            UpdateVisibility();
            repaint();
        });
}

// The text sits at the right, where the buttons and the tick would be; UpdateVisibility hides
// those both while checking and when the battery is low.
void FirmwareUpdateComponent::ItemWithBattery::paint(juce::Graphics& g)
{
    Item::paint(g);
    g.setFont(GetFont(0, 13.0f));
    const auto area = getLocalBounds().withTrimmedRight(20);
    if (batteryState == Checking)
    {
        g.setColour(juce::Colours::black);
        g.drawText(ftext::kCheckingBattery, area, juce::Justification::centredRight, true);
    }
    else if (BatteryLow.Get())
    {
        g.setColour(kFirmwareRed);
        g.drawText(ftext::kBatteryLow, area, juce::Justification::centredRight, true);
    }
}
