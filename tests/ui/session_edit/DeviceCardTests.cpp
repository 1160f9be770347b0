// The device card: its version line, update marker and dimming as the device comes, goes and is updated;
// its display name and badge; identify on press; the click that asks for the firmware window; the drag
// description.

#include "WizardRig.h"

#include "Fixtures.h"

#include "devices/session/FirmwareOffer.h"
#include "ui/session_edit/DragDescription.h"

#include <functional>
#include <map>

namespace plexo::test {
namespace {

using T = BaseSessionInfo::Type;

// Builds single device cards and watches them react to the session, the firmware updater and the
// mouse. A card takes its first state when it is made and then follows signals and properties, so
// most tests change something after the card exists and read its labels, markers and overlay at
// once. Timer ends are provoked by calling timerCallback() directly, while tests that depend on a
// held button or a drag send the mouse through a window. The last part compares drag descriptions
// with a fixture.
class DeviceCardState : public WizardRig
{
};

juce::uint32 VersionColour(const AudioDevice& card)
{
    return card.versionLine.findColour(juce::Label::textColourId).getARGB();
}

TEST_F(DeviceCardState, VersionLineMarkerAndDimmingFollowTheDevice)
{
    // The offer list is shared by the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const auto savedOffers = FirmwareOfferList();
    // A single offer for product 76 at 2.0.0. The device plugged for "update required" reports
    // 1.2.3, older than the offer, which is what turns its marker on.
    FirmwareOfferList() = { { 76, FirmwareVersion { 2, 0, 0 }, "Orla", {}, false } };

    struct Case
    {
        const char* label;
        // A function, so that each device is plugged in when its case runs and not while the table
        // is built. It can also change the device after the card exists.
        std::function<std::unique_ptr<AudioDevice>()> make;
        const char* text;
        juce::uint32 colour;
        // dimmed stands for the overlay being visible over the card.
        bool marker, dimmed;
    };
    const Case cases[] = {
        { "present", [&] { return Card(CUID(PlugDevice(28, "V1"), T::ViskoLite2)); }, "Version 1.2.3", 0xff666666u,
          false, false },
        { "updating",
          [&] {
              const int t = PlugDevice(28, "V2");
              auto card = Card(CUID(t, T::ViskoLite2));
              // Set after the card is made, so the card has to pick up the start of the update by
              // itself and not just read it on construction.
              firmwareUpdater->Target.Set(t);
              return card;
          },
          "Updating", 0xffc40e0eu, false, false },
        { "update ended",
          [&] {
              const int t = PlugDevice(28, "V3");
              auto card = Card(CUID(t, T::ViskoLite2));
              firmwareUpdater->Target.Set(t);
              // -1 means no device is being updated. The card must return from "Updating" to the
              // version it showed before.
              firmwareUpdater->Target.Set(-1);
              return card;
          },
          "Version 1.2.3", 0xff666666u, false, false },
        { "update mode", [&] { return Card(CUID(PlugDevice(29, "V4"), T::ViskoLite2)); }, "Version 1.2.3",
          0xffc40e0eu, true, false },
        { "update required", [&] { return Card(CUID(PlugDevice(76, "O1"), T::OrlaTenor)); }, "Version 1.2.3",
          0xffc40e0eu, true, false },
        { "absent",
          [&] {
              // Each of the last three hex digits is one part of the version, so 0x0456 reads as
              // 4.5.6. A value other than the usual 1.2.3 shows that the absent card keeps its own
              // device's version.
              const int t = PlugDevice(28, "V5", 0x0456);
              auto card = Card(CUID(t, T::ViskoLite2));
              Unplug(t);
              return card;
          },
          "Version 4.5.6", 0xff666666u, false, true },
        { "transmitter paired, not present",
          [&] {
              const int rx = PlugReceiver(70, "RXA");
              // The last argument keeps the transmitter from being present. Its 1.4.0 is then not
              // shown, and a card made in this state falls back to 0.0.0.
              ConnectTransmitter(rx, T::MirvexRx, 0, { 1, 4, 0 }, 68, false);
              return Card(CUID(rx, T::Transmitter1, 1));
          },
          "Version 0.0.0", 0xff666666u, false, true },
        { "transmitter present",
          [&] {
              const int rx = PlugReceiver(70, "RXB");
              ConnectTransmitter(rx, T::MirvexRx, 0, { 1, 4, 0 }, 68);
              return Card(CUID(rx, T::Transmitter1, 1));
          },
          "Version 1.4.0", 0xff666666u, false, false },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.label);
        auto card = k.make();
        EXPECT_EQ(card->versionLine.getText(), k.text);
        EXPECT_EQ(VersionColour(*card), k.colour);
        EXPECT_EQ(card->warningMarker.isVisible(), k.marker);
        EXPECT_EQ(card->overlay.isVisible(), k.dimmed);
        // The label becomes the file name: spaces turn into underscores and commas are dropped, as
        // in card_transmitter_paired_not_present.
        Shoot(*card, juce::String("card_") + juce::String(k.label).replace(" ", "_").replace(",", ""));
        card.reset();
        // The "updating" case leaves its target set, and this clears it before the next device is
        // plugged in.
        firmwareUpdater->Target.Set(-1);
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so a failing case still
    // lets the list be restored.
    FirmwareOfferList() = savedOffers;
}

TEST_F(DeviceCardState, TransmitterOfAnotherProductRenamesOnlyADefaultName)
{
    const int rx = PlugReceiver(42, "RXW");
    auto& record = ConnectTransmitter(rx, T::Wexo2Rx, 0, { 2, 0, 1 }, 41);
    // Two cards for the same channel: this one takes its name from the product, the other is given
    // a name of its own.
    auto byDefault = Card(CUID(rx, T::Transmitter1, 1));
    auto custom = Card(CUID(rx, T::Transmitter1, 1), 41, "Host mic");
    ASSERT_EQ(byDefault->name, "Wexo II TX1");
    // Draws the icon into an image, so the comparison is about what is seen and not about which
    // drawable object the card holds.
    const auto iconPicture = [](const AudioDevice& card) {
        return Draw(32, 32, [&](juce::Graphics& g) {
            if (card.icon != nullptr)
                card.icon->drawWithin(g, { 0.0f, 0.0f, 32.0f, 32.0f }, juce::RectanglePlacement::centred, 1.0f);
        });
    };
    const auto iconBefore = iconPicture(*byDefault);

    // A Mirvex transmitter is paired in its place.
    record.wireless.transmitterProduct.Set(68);
    session->TransmitterAdded(BaseSessionInfo::UID { rx, T::Transmitter1 });
    EXPECT_EQ(byDefault->typeCode, 68);
    EXPECT_EQ(byDefault->name, "Mirvex TX1");
    EXPECT_EQ(byDefault->displayName, "Mirvex");
    EXPECT_FALSE(SamePixels(iconPicture(*byDefault), iconBefore)) << "the icon follows the product";
    EXPECT_EQ(custom->typeCode, 68);
    EXPECT_EQ(custom->name, "Host mic");

    // The second transmitter's news leave the first card alone.
    record.wireless.transmitterProduct.Set(86);
    // The record now says 86, but the signal names the second transmitter. A card that ignored the
    // uid would read the record and change to 86.
    session->TransmitterAdded(BaseSessionInfo::UID { rx, T::Transmitter2 });
    EXPECT_EQ(byDefault->typeCode, 68);
}

TEST_F(DeviceCardState, TransmitterWhoseRecordWentKeepsItsVersionDimmed)
{
    const int rx = PlugReceiver(70, "RXC");
    ConnectTransmitter(rx, T::MirvexRx, 0, { 1, 7, 2 }, 68);
    auto card = Card(CUID(rx, T::Transmitter1, 1));
    EXPECT_FALSE(card->overlay.isVisible());
    ReceiverObject(rx, T::MirvexRx).transmitters[0]->present.Set(false);
    session->OnTransmitterPresence(false, rx, 0);
    // The card was made while the transmitter was present, so it keeps the last version it saw
    // when the record is freed. A card made without the transmitter present shows 0.0.0 instead.
    EXPECT_EQ(card->versionLine.getText(), "Version 1.7.2");
    EXPECT_TRUE(card->overlay.isVisible());
    EXPECT_EQ(card->typeCode, 68);
}

class DeviceCardNames : public WizardRig
{
};

TEST_F(DeviceCardNames, LikeWirelessDevicesAreNumberedByTarget)
{
    const int a = PlugReceiver(70, "M1");
    const int b = PlugReceiver(70, "M2");
    auto first = Card(CUID(a, T::Transmitter1, 1));
    auto second = Card(CUID(b, T::Transmitter1, 1));
    // The test does not assume which device got the lower target, so it sorts the cards itself.
    // The numbers follow the targets, not the order in which the cards were made.
    auto& lower = a < b ? first : second;
    auto& higher = a < b ? second : first;
    EXPECT_EQ(lower->displayName, "Mirvex (1)");
    EXPECT_EQ(higher->displayName, "Mirvex (2)");
    Shoot(*lower, "card_names_mirvex_1");

    higher.reset();
    // Removes the device with the higher target, whose card has just been destroyed. With one
    // device of the kind left, the remaining card drops its "(1)".
    Unplug(a < b ? b : a);
    EXPECT_EQ(lower->displayName, "Mirvex");
}

TEST_F(DeviceCardNames, NumberedProductsWithoutBadge)
{
    plexo::ResetSupportedDevices(); // the whole table: these products are not in the catalogue
    for (std::uint16_t code : { 95, 97, 105, 106 })
    {
        SCOPED_TRACE(code);
        const int a = PlugDevice(code, "A" + std::to_string(code));
        const int b = PlugDevice(code, "B" + std::to_string(code));
        // The session type differs from product to product, so it is looked up from the code and
        // not written into the list.
        const auto type = GetSessionUID(code, a).type;
        // The lower target of the pair is the one numbered 1, whichever device was plugged in
        // first.
        auto card = Card(CUID(std::min(a, b), type, 1));
        EXPECT_TRUE(card->displayName.endsWith(" (1)")) << card->displayName;
        EXPECT_EQ(card->channelBadge, nullptr);
    }
}

TEST_F(DeviceCardNames, ChannelBadges)
{
    const int rx = PlugReceiver(70, "RXD");
    auto second = Card(CUID(rx, T::Transmitter2, 2));
    ASSERT_NE(second->channelBadge, nullptr);
    EXPECT_EQ(second->channelBadge->getBounds(), juce::Rectangle<int>(0, 3, 40, 21));
    // The cast gives null when the button holds another kind of drawable, and the assertion below
    // stops the test before it is used.
    const auto* image = dynamic_cast<juce::DrawableImage*>(second->channelBadge->getNormalImage());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getImage().getBounds(), juce::Rectangle<int>(0, 0, 33, 18));
    // A pixel near the left edge at half height tells this image from another of the same size.
    // The tolerance of 3 allows for small rounding differences in the colour.
    EXPECT_TRUE(Near(image->getImage().getPixelAt(2, 9), 0xffab9869u, 3));
    Shoot(*second, "card_badge_tx2");

    const int mic = PlugDevice(35, "E1");
    // The bitmap selects the input: 1 is the first and 2 the second, and the card's name follows
    // it.
    for (std::uint32_t bitmap : { 1u, 2u })
    {
        auto input = Card(CUID(mic, T::Embrelo, bitmap));
        ASSERT_NE(input->channelBadge, nullptr);
        EXPECT_EQ(input->channelBadge->getBounds(), juce::Rectangle<int>(0, 1, 33, 24));
        const auto* img = dynamic_cast<juce::DrawableImage*>(input->channelBadge->getNormalImage());
        ASSERT_NE(img, nullptr);
        // The two input badges differ by one pixel in width, which is enough to show that the
        // right image was chosen.
        EXPECT_EQ(img->getImage().getWidth(), bitmap == 1 ? 24 : 25);
        EXPECT_EQ(input->name, bitmap == 1 ? "Embrelo 1" : "Embrelo 2");
    }
}

TEST_F(DeviceCardNames, OtherMakersSlotShowsAudioDeviceOnly)
{
    // left and right bound the text within the card's 98 pixels. The default text keeps 15 clear
    // on both sides, so it lies in 15 to 83; a given name may use 5 to 93.
    const struct
    {
        const char* name;
        int left, right;
        const char* shot;
    } cases[] = { { "", 15, 98 - 15, "card_other_maker_default" },
                  { "USB Interface", 5, 98 - 5, "card_other_maker_named" } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        auto card = Card(CUID(2, T::None, 1), 0xFFFF, k.name, "", "");
        EXPECT_FALSE(card->isMakerDevice);
        // These parts exist as members but are not added to the card, so a missing parent is the
        // proof that they cannot appear.
        for (juce::Component* child : std::initializer_list<juce::Component*> { &card->versionLine,
                                                                                &card->warningMarker, &card->overlay })
            EXPECT_EQ(child->getParentComponent(), nullptr);
        EXPECT_EQ(card->channelBadge, nullptr);

        const auto image = Shoot(*card, k.shot);
        // Looks at the strip from y = 56 downwards and takes pixels bright in red and green as
        // text.
        const auto text = BoundsWhere(image.getClippedImage({ 0, 56, 98, 40 }), [](juce::Colour c) {
            return c.getRed() > 150 && c.getGreen() > 150;
        });
        // Without any bright pixel there would be no text bounds, and the two limits below would
        // say nothing about the layout.
        ASSERT_FALSE(text.isEmpty());
        EXPECT_GE(text.getX(), k.left);
        EXPECT_LE(text.getRight(), k.right);

        int requested = 0;
        sigslot::scoped_connection watch = watcher->UpdateRequested.connect([&] { ++requested; });
        // Such a device can neither blink nor be updated from here, so a press may start no timer
        // and ask for no firmware window.
        card->mouseDown(MouseAt(*card, juce::Time::getCurrentTime(), juce::Time::getCurrentTime()));
        EXPECT_EQ(requested, 0);
        EXPECT_FALSE(card->isTimerRunning());
    }
}

// The session stores another maker's channel under the key "AUDIO_DEVICE": its card reads like an unnamed one.
TEST_F(DeviceCardNames, DefaultNamesTranslatedOnTheOtherMakersCard)
{
    auto unnamed = Card(CUID(2, T::None, 1), 0xFFFF, "", "", "");
    auto stored = Card(CUID(2, T::None, 1), 0xFFFF, "AUDIO_DEVICE", "", "");
    const auto expected = Shoot(*unnamed, "card_other_maker_default");
    const auto shown = Shoot(*stored, "card_other_maker_stored_key");
    // Equal bounds come first, because the loops read both images at the coordinates of one of
    // them.
    ASSERT_EQ(shown.getBounds(), expected.getBounds());
    // Counting the differences gives one failure with a total instead of one for each pixel.
    int differing = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            differing += shown.getPixelAt(x, y) != expected.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

class DeviceCardIdentify : public WizardRig
{
};

TEST_F(DeviceCardIdentify, EachTypeReachesItsIdentifyProperty)
{
    const int wexo = PlugReceiver(42, "W1");
    const int mirvex = PlugReceiver(70, "MV");
    ConnectTransmitter(mirvex, T::MirvexRx, 0, { 1, 0, 0 }, 68);
    ConnectTransmitter(mirvex, T::MirvexRx, 1, { 1, 0, 0 }, 68);
    const int lite = PlugDevice(28, "L1");
    const int stilo = PlugDevice(26, "S1");
    const int cardino = PlugDevice(21, "C1");

    // The identify property lives in different places: model info for receivers and their
    // transmitters, separate records for the two Visko types, and the device record itself for
    // Cardino. The pointers lead into the session's records, so those devices must stay plugged in
    // while the table is in use.
    const struct
    {
        ChannelUID uid;
        Property<bool>* identify;
    } cases[] = {
        { CUID(wexo, T::Wexo2Rx), &session->GetModelInfo({ wexo, T::Wexo2Rx }).identify },
        { CUID(mirvex, T::MirvexRx), &session->GetModelInfo({ mirvex, T::MirvexRx }).identify },
        { CUID(mirvex, T::Transmitter1, 1), &session->GetModelInfo({ mirvex, T::Transmitter1 }).identify },
        { CUID(mirvex, T::Transmitter2, 2), &session->GetModelInfo({ mirvex, T::Transmitter2 }).identify },
        { CUID(lite, T::ViskoLite2), &session->GetViskoLite2Info({ lite, T::ViskoLite2 }).identify },
        { CUID(stilo, T::ViskoStilo), &session->GetViskoStiloInfo({ stilo, T::ViskoStilo }).identify },
        { CUID(cardino, T::Cardino), &RecordOf(cardino, T::Cardino).cardino.identify },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.uid.sessionUID.type);
        // Confirms that the session has a record for the device, since a press on a card without
        // one would set nothing.
        ASSERT_FALSE(session->FindDevice(k.uid.sessionUID).IsFree());
        auto card = Card(k.uid);
        const auto now = juce::Time::getCurrentTime();
        card->mouseDown(MouseAt(*card, now, now));
        EXPECT_TRUE(k.identify->Get());
        EXPECT_TRUE(card->isTimerRunning());
        // Called directly instead of waiting for the timer. The press was handed to the card
        // without a window, so no button counts as held and the blink ends here.
        card->timerCallback(); // no button held over the card
        EXPECT_FALSE(k.identify->Get());
    }

    // A Cardino without a record: nothing is set anywhere.
    const int loose = PlugDevice(21, "C2");
    // Emptying the uid takes the record away from the device while it stays plugged in, so the
    // press finds nothing to set.
    RecordOf(loose, T::Cardino).uid = {};
    auto card = Card(CUID(loose, T::Cardino));
    card->mouseDown(MouseAt(*card, juce::Time::getCurrentTime(), juce::Time::getCurrentTime()));
    EXPECT_FALSE(session->GetDevice({ loose, T::Cardino }).cardino.identify.Get());
}

TEST_F(DeviceCardIdentify, ShortPressLastsTheTimerLongPressLastsTheButton)
{
    const int t = PlugDevice(28, "L2");
    auto& identify = session->GetViskoLite2Info({ t, T::ViskoLite2 }).identify;

    // 300 ms: the release leaves the end to the timer.
    {
        auto card = Card(CUID(t, T::ViskoLite2));
        const auto down = juce::Time::getCurrentTime();
        card->mouseDown(MouseAt(*card, down, down));
        EXPECT_TRUE(identify.Get());
        // The event carries the time of the press as well as its own, and the card works out the
        // length from the two. At 300 ms the press is short, so the blink goes on until the timer.
        card->mouseUp(MouseAt(*card, down, down + juce::RelativeTime::milliseconds(300)));
        EXPECT_TRUE(identify.Get());
        card->timerCallback();
        EXPECT_FALSE(identify.Get());
    }

    // 3 s through the window: the timer finds the button held, the release ends it.
    {
        auto card = Card(CUID(t, T::ViskoLite2));
        // Sent through a window so that JUCE itself sees the button as held, which timerCallback()
        // depends on. The returned time is the base for the events that follow.
        const auto start = PressOnDesktop(*card);
        EXPECT_TRUE(identify.Get());
        card->timerCallback();
        EXPECT_TRUE(identify.Get()) << "the button is still down";
        // The timer has fired and stops for good; from now on the release has to end the blink.
        EXPECT_FALSE(card->isTimerRunning());
        ReleaseOnDesktop(*card, { 50.0f, 40.0f }, start + 3000);
        EXPECT_FALSE(identify.Get());
    }
}

TEST_F(DeviceCardIdentify, AbsentDeviceIsNotAskedAndDestructionEndsIdentify)
{
    const int t = PlugDevice(26, "S2");
    auto& identify = session->GetViskoStiloInfo({ t, T::ViskoStilo }).identify;
    auto card = Card(CUID(t, T::ViskoStilo));
    card->mouseDown(MouseAt(*card, juce::Time::getCurrentTime(), juce::Time::getCurrentTime()));
    EXPECT_TRUE(identify.Get());
    // No release and no timer came, so ending the blink is left to the card's destructor.
    // Otherwise the device would go on blinking after its card had gone.
    card.reset();
    EXPECT_FALSE(identify.Get());

    // Made while the device is still there, so the card has to learn of the departure from the
    // unplugging that follows.
    auto gone = Card(CUID(t, T::ViskoStilo));
    Unplug(t);
    // The record stays a moment after the device left; the card must not ask it.
    auto& record = RecordOf(t, T::ViskoStilo);
    gone->mouseDown(MouseAt(*gone, juce::Time::getCurrentTime(), juce::Time::getCurrentTime()));
    EXPECT_FALSE(record.viskoStilo.identify.Get());
    EXPECT_FALSE(gone->isTimerRunning());
}

// Only the card whose press started a blink ends it: a list rebuilt during a long press drops other cards of
// the same device, and those leave the blink alone; the pressing card ends it at the release or when it goes.
TEST_F(DeviceCardIdentify, OnlyTheCardThatStartedABlinkEndsIt)
{
    const int t = PlugDevice(28, "L3");
    auto& identify = session->GetViskoLite2Info({ t, T::ViskoLite2 }).identify;
    auto pressed = Card(CUID(t, T::ViskoLite2));
    const auto start = PressOnDesktop(*pressed);
    ASSERT_TRUE(identify.Get());
    // The timer has already run and found the button held, so nothing but the release or the
    // card's end remains to stop the blink.
    pressed->timerCallback();
    ASSERT_TRUE(identify.Get()) << "held";

    {
        auto other = Card(CUID(t, T::ViskoLite2)); // the same device in a list that is rebuilt
        // Tries each way a card can end a blink: the timer here, a release after a long press
        // next, and destruction at the end of the block. This card started none, so all three must
        // leave the property alone.
        other->timerCallback();
        const auto now = juce::Time::getCurrentTime();
        // The press is dated five seconds back, which makes this a long press, the kind whose
        // release ends a blink on the card that started it.
        other->mouseUp(MouseAt(*other, now - juce::RelativeTime::seconds(5), now));
    }
    EXPECT_TRUE(identify.Get()) << "another card's end, release and timer leave the blink on";

    ReleaseOnDesktop(*pressed, { 50.0f, 40.0f }, start + 3000);
    EXPECT_FALSE(identify.Get());

    // A blink the device was asked for elsewhere is not this card's to end.
    identify.Set(true);
    pressed.reset();
    EXPECT_TRUE(identify.Get());
    identify.Set(false);
}

TEST_F(DeviceCardIdentify, MarkerClickAsksForTheFirmwareWindowOnly)
{
    const int t = PlugDevice(29, "U1"); // waits in update mode
    auto card = Card(CUID(t, T::ViskoLite2));
    ASSERT_TRUE(card->warningMarker.isVisible());
    int requested = 0;
    sigslot::scoped_connection watch = watcher->UpdateRequested.connect([&] { ++requested; });

    const auto start = PressOnDesktop(*card);
    // A move like this starts a drag on an ordinary card. On a card waiting for firmware the whole
    // gesture yields one request and nothing else.
    MouseThroughWindow(*card, { 80.0f, 70.0f }, juce::ModifierKeys::leftButtonModifier, start + 50);
    ReleaseOnDesktop(*card, { 80.0f, 70.0f }, start + 100);

    EXPECT_EQ(requested, 1);
    EXPECT_FALSE(card->isTimerRunning());
    EXPECT_FALSE(card->dragStarted);
    EXPECT_FALSE(card->isDragAndDropActive());
    EXPECT_FALSE(session->GetViskoLite2Info({ t, T::ViskoLite2 }).identify.Get());
}

TEST_F(DeviceCardIdentify, PressAndMoveStartsTheDragWithTheDescription)
{
    const int t = PlugDevice(28, "L3");
    auto card = Card(CUID(t, T::ViskoLite2));
    // The component ID is the start of the drag description, so it has to be set before the drag
    // begins.
    card->setComponentID("availableAudioUID#");
    // A drag in JUCE needs a mouse source with its button down, so the press and the move go
    // through a window instead of straight to the card.
    const auto start = PressOnDesktop(*card);
    MouseThroughWindow(*card, { 70.0f, 60.0f }, juce::ModifierKeys::leftButtonModifier, start + 40);
    EXPECT_TRUE(card->dragStarted);
    EXPECT_TRUE(card->isDragAndDropActive());
    EXPECT_EQ(card->getCurrentDragDescription().toString(), card->GetDragDescription());
    // Ends the drag before the card is destroyed.
    ReleaseOnDesktop(*card, { 70.0f, 60.0f }, start + 80);
}

// ---------------------------------------------------------------------------------------------------------------

class DragDescriptionFormat : public WizardRig
{
protected:
    /** The fixture's rows: case name -> description. */
    static std::map<std::string, std::string> Expected()
    {
        const auto file = Fixture("wizard/descriptions.tsv");
        std::map<std::string, std::string> rows;
        juce::StringArray lines;
        lines.addLines(file.loadFileAsString());
        for (const auto& line : lines)
        {
            // Blank lines and lines starting with '#' are comments in the fixture. A '#' further
            // on belongs to the description.
            if (line.isEmpty() || line.startsWith("#"))
                continue;
            // Splits at the first tab only, so a tab inside a description would be kept. If a name
            // occurs twice, the later line wins.
            rows[line.upToFirstOccurrenceOf("\t", false, false).toStdString()]
                = line.fromFirstOccurrenceOf("\t", false, false).toStdString();
        }
        return rows;
    }
};

TEST_F(DragDescriptionFormat, EveryFixtureRowIsProduced)
{
    const auto expected = Expected();
    // A fixture that could not be read would leave nothing to compare in the loop below.
    ASSERT_FALSE(expected.empty());
    std::map<std::string, std::string> produced;

    {
        auto card = Card(CUID(14, T::Transmitter1, 1), 68, "Mirvex TX1", "Version 1.2.3", "RX70");
        // A card in a row carries the row's position in its ID, and a card in the list does not.
        // The same card serves for both, so the two descriptions differ in their start alone.
        card->setComponentID("channelAudioUID#3#");
        produced["row_transmitter"] = card->GetDragDescription().toStdString();
        card->setComponentID("availableAudioUID#");
        produced["list_transmitter"] = card->GetDragDescription().toStdString();
    }
    {
        // No device with this uid is plugged in, so the fields have to come from what a card holds
        // without its device.
        auto card = Card(CUID(424242, T::Embrelo, 2));
        card->setComponentID("availableAudioUID#");
        produced["absent_device"] = card->GetDragDescription().toStdString();
    }
    {
        // Both the name and the serial contain the separator, which must come out escaped so that
        // the number of fields stays the same.
        auto card = Card(CUID(7, T::ViskoLite2, 1), 28, "A#B", "Version 1.0.0", "S#1");
        card->setComponentID("channelAudioUID#0#");
        produced["hash_in_name"] = card->GetDragDescription().toStdString();
        // The serial already reads like an escaped '#'. Its percent sign must be escaped too, or
        // reading it back would turn it into a real '#'.
        auto percent = Card(CUID(7, T::ViskoLite2, 1), 28, "50% mic", "Version 1.0.0", "%23");
        percent->setComponentID("availableAudioUID#");
        produced["percent_in_name"] = percent->GetDragDescription().toStdString();
    }
    {
        auto card = Card(CUID(1, T::None, 1), 0xFFFF, "", "", "");
        card->setComponentID("channelAudioUID#1#");
        produced["other_maker"] = card->GetDragDescription().toStdString();
    }
    {
        auto system = ChannelCards::MakeVirtualDeviceCard({ 4, 0 }, 1, *session);
        system->setComponentID("availableVirtualUID#");
        produced["virtual_system"] = system->GetDragDescription().toStdString();
        VirtualDevice named({ 5, 0 }, 1, "Game #2");
        named.setComponentID("channelVirtualUID#4#");
        produced["virtual_named"] = named.GetDragDescription().toStdString();
    }

    for (const auto& [name, text] : expected)
    {
        SCOPED_TRACE(name);
        // Checked before the lookup below, because operator[] would insert an empty entry for a
        // missing name and so falsify the final size comparison.
        ASSERT_TRUE(produced.count(name)) << "no case builds this row";
        EXPECT_EQ(produced[name], text);
    }
    // Every fixture name was found above, so equal sizes mean that the two sets of names are the
    // same.
    EXPECT_EQ(produced.size(), expected.size()) << "a case without a fixture row";
}

TEST_F(DragDescriptionFormat, FieldsComeBackAfterEscaping)
{
    // The texts cover an empty field, the separator, the escape sign, text that already looks
    // escaped, and both signs side by side in either order.
    for (const char* text : { "", "plain", "A#B", "#", "%", "%23", "50%#", "##%%" })
    {
        const auto escaped = EscapeDescriptionField(text);
        // A '#' left in the field would be taken for the end of it when the description is split.
        EXPECT_FALSE(escaped.containsChar('#')) << text;
        EXPECT_EQ(UnescapeDescriptionField(escaped), juce::String(text));
    }
    // A percent sign with no digits after it is no escape, so it is kept as it stands instead of
    // being dropped.
    EXPECT_EQ(UnescapeDescriptionField("100%"), "100%");
}

} // namespace
} // namespace plexo::test
