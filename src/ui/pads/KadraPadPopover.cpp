/*
 * Edits the pad whose index is in pads.padBeingEdited, in a call-out box at the right of the first
 * top-level window. That property drives everything: just before it changes, the old pad's
 * connections are dropped; once it has changed, the new pad is linked, its page shown and a box
 * opened if none is in use, while -1 closes the box. The pages ask for a sound file or for closing
 * through two shared signals. The editor outlives its boxes: each opening puts the same editor
 * into a new holder, and the deletion of the box sets the index back to -1.
 */
#include "ui/pads/KadraPadPopover.h"

#include "core/ShownText.h"
#include "core/UserFolders.h"
#include "ui/pads/KadraPadButton.h"
#include "ui/pads/PadPictures.h"
#include "ui/pads/SoundFileChooser.h"
#include "ui/toolkit/AlertOver.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/KeyboardFocus.h"

namespace {

using Mode = KadraPad::ModeType;

// resized cuts fixed rows from this size. After the 5-pixel margin, the tabs and the name and
// colour rows, the pages are left with 429 x 230 pixels.
constexpr int editorWidth = 439;
constexpr int editorHeight = 417;

// The numbers are the values of KadraPad::ModeType: the selector casts between the two, so this
// switch, TabPicture and the enum must keep the same order.
juce::String TabText(int type)
{
    switch (type)
    {
        case 1: return TRANS("SOUNDPAD_SOUND");
        case 2: return TRANS("SOUNDPAD_EFFECTS");
        case 3: return TRANS("SOUNDPAD_MIXER");
        default: return TRANS("Midi");
    }
}

pad_pictures::Picture TabPicture(int type)
{
    using P = pad_pictures::Picture;
    switch (type)
    {
        case 1: return P::Sound;
        case 2: return P::Effects;
        case 3: return P::Mixer;
        default: return P::Midi;
    }
}

// The starting value of chooseSoundFile, a member that can be given another chooser. It returns
// only when the dialog is done, and OnChooseFile reads an empty File as a cancel.
juce::File RunSoundFileDialog(const juce::String& patterns)
{
    return SoundFileChooser::Run(TRANS("SOUNDPAD_FILE_CHOOSER"), plexo::UserDocumentsFolder(), patterns);
}

} // namespace

// PadModeButton ---------------------------------------------------------------------------------------------------

PadModeButton::PadModeButton(int theType) : plexo::Keyless<juce::Button>(TabText(theType)), type(theType)
{
    // The tabs sit on a dark selector: their icons are drawn in white.
    icon = pad_pictures::Make(TabPicture(theType), juce::Colours::white);
}

void PadModeButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const int W = getWidth(), H = getHeight();
    const bool on = getToggleState();
    auto fill = juce::Colour(on ? 0xff525252u : 0xff2a2a2au);
    g.fillAll(down ? fill.darker(0.2f) : fill);

    // A button lower than 10 pixels pulls the icon up to its own height instead of starting it at
    // 10.
    const int m = std::min(H, 10);
    juce::Rectangle<int> iconBox((W - 30) / 2, m, 30, 30);
    // Effects and MIDI get a larger box around the same centre: 7 pixels more on each side turns
    // 30 into 44.
    if (type == 2 || type == 4)
        iconBox = { iconBox.getX() - 7, m - 7, 44, 44 };
    if (icon != nullptr)
        icon->drawWithin(g, iconBox.toFloat(), juce::RectanglePlacement::centred, on ? 1.0f : 0.3f);

    g.setFont(GetFont(1, 1.0f).withPointHeight(14.0f));
    g.setColour(on ? juce::Colours::white : juce::Colours::white.withAlpha(juce::uint8(0x4c)));
    // The text starts below the 30-pixel icon row whatever the icon's box. At the usual height of
    // 71 it starts at 44 and gets its full 14 pixels; at a height of 50 it gets 6, and below 44
    // the limit stops the height from going negative.
    const int textY = m + 30 + 4;
    g.drawText(getButtonText(), 0, textY, W, juce::jlimit(0, 14, H - textY), juce::Justification::centred, true);
}

// ModeSelector ----------------------------------------------------------------------------------------------------

KadraPadPopover::ModeSelector::ModeSelector(TaloPlexoKadraPads& thePads) : pads(thePads)
{
    for (int type = 1; type <= 4; ++type)
    {
        auto& tab = tabs[size_t(type - 1)];
        tab = std::make_unique<PadModeButton>(type);
        // A press on a tab reaches the selector's own mouseDown, with the tab as eventComponent.
        // The destructor takes the listener off again while the tabs still exist.
        tab->addMouseListener(this, false);
        // Sound, Effects and Mixer are always there; MIDI while a device hosts the pads.
        addChildComponent(*tab);
        tab->setVisible(type != 4 || !KadraPadButton::IsNoDevice(pads.deviceUID.Get()));
    }
    setOpaque(true);
    resized();
}

KadraPadPopover::ModeSelector::~ModeSelector()
{
    for (auto& tab : tabs)
        tab->removeMouseListener(this);
}

// Only the MIDI tab depends on the device. Its visibility has to be set before resized, which
// gives room to visible tabs only.
void KadraPadPopover::ModeSelector::OnDeviceChanged(const BaseSessionInfo::UID& uid)
{
    tabs[3]->setVisible(!KadraPadButton::IsNoDevice(uid));
    resized();
}

// Follows the mode of the pad being edited. The old connection goes first, even for -1, so that a
// pad no longer edited cannot move the highlight. The direct call at the end lights the right tab
// at once, as the signal only reports later changes.
void KadraPadPopover::ModeSelector::OnPadBeingEditedChanged(const std::int32_t& index)
{
    modeConnection.disconnect();
    if (index == -1)
        return;
    auto& pad = pads.GetPad(index);
    modeConnection = pad.mode.Changed.connect(&ModeSelector::OnModeChanged, this);
    OnModeChanged(pad.mode.Get());
}

void KadraPadPopover::ModeSelector::OnModeChanged(const KadraPad::ModeType& mode)
{
    for (auto& tab : tabs)
        tab->setToggleState(tab->type == static_cast<int>(mode), juce::dontSendNotification);
}

// Takes presses on the tabs and on the selector itself. The pad is made inactive before its mode
// changes, and also when the press hits the tab already lit or the bare background, where the cast
// gives null and the mode stays. Needs a pad being edited.
void KadraPadPopover::ModeSelector::mouseDown(const juce::MouseEvent& e)
{
    auto& pad = pads.GetPad(pads.padBeingEdited.Get());
    pad.active.Set(false);
    if (auto* tab = dynamic_cast<PadModeButton*>(e.eventComponent))
        pad.mode.Set(static_cast<Mode>(tab->type));
}

void KadraPadPopover::ModeSelector::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff131313u));
}

void KadraPadPopover::ModeSelector::resized()
{
    const bool device = !KadraPadButton::IsNoDevice(pads.deviceUID.Get());
    const int columns = device ? 4 : 3;
    // Whole pixels only: a width of 429 gives three tabs of 143, or four of 107 with one pixel
    // left over at the right, where the background shows.
    const int width = getWidth() / columns;
    auto area = getLocalBounds();
    for (auto& tab : tabs)
        if (tab->isVisible())
            tab->setBounds(area.removeFromLeft(width));
}

// KadraPadPopover -------------------------------------------------------------------------------------------------

KadraPadPopover::KadraPadPopover(TaloPlexoSession& session, TaloPlexoKadraPads& thePads,
                                 SoundPadAssigner& theAssigner, juce::AudioFormatManager& formatManager)
    : chooseSoundFile(RunSoundFileDialog), pads(thePads), assigner(theAssigner)
{
    modeSelector = std::make_unique<ModeSelector>(pads);

    // The picker and this editor share colourIndex: a new index reaches the pad through
    // OnColourIndexChanged.
    colourPicker = std::make_unique<ColourPicker>(pads.palette, colourIndex);
    soundPage = std::make_unique<SoundPadPanel>(pads, chooseFileRequested, closeRequested, assigner, formatManager);
    effectsPage = std::make_unique<EffectsPadPanel>(session, pads);
    effectsDeviceConnection = pads.deviceUID.Changed.connect(&EffectsPadPanel::OnDeviceChanged, effectsPage.get());
    effectsEditedConnection = pads.padBeingEdited.Changed.connect(&EffectsPadPanel::OnPadBeingEditedChanged,
                                                                  effectsPage.get());
    mixerPage = std::make_unique<MixerPadPanel>(pads, chooseFileRequested);
    midiPage = std::make_unique<MidiPadPanel>(pads);
    unsupportedPage = std::make_unique<UnsupportedPadPanel>(pads);

    // Builds the chooser's filter from the formats the manager knows, so formats must be
    // registered before the editor is made. Extensions .wav and .aif, for example, give
    // "*.wav;*.aif".
    for (int i = 0; i < formatManager.getNumKnownFormats(); ++i)
        for (const auto& extension : formatManager.getKnownFormat(i)->getFileExtensions())
        {
            if (soundFilePatterns.isNotEmpty())
                soundFilePatterns << ";";
            soundFilePatterns << "*" << extension;
        }

    addAndMakeVisible(*modeSelector);
    nameLabel.setFont(GetFont(1, 1.0f).withPointHeight(22.0f));
    nameLabel.setJustificationType(juce::Justification::centred);
    nameLabel.setColour(juce::Label::backgroundColourId, juce::Colour(0xff171717u));
    nameLabel.setColour(juce::Label::backgroundWhenEditingColourId, juce::Colour(0xff171717u));
    nameLabel.setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // A double click opens the name for editing, a single click does not, and losing the focus
    // keeps the typed text.
    nameLabel.setEditable(false, true, false);
    nameLabel.addListener(this);
    addAndMakeVisible(nameLabel);

    pad_pictures::SetWhiteImages(editNameButton, pad_pictures::Picture::Pencil);
    pad_pictures::SetWhiteImages(deleteButton, pad_pictures::Picture::Bin);
    for (auto* b : { &editNameButton, &deleteButton })
    {
        b->addListener(this);
        addAndMakeVisible(*b);
    }

    addAndMakeVisible(*colourPicker);
    addChildComponent(*soundPage);
    addChildComponent(*effectsPage);
    addChildComponent(*mixerPage);
    addChildComponent(*midiPage);
    addChildComponent(*unsupportedPage);
    // Runs resized, which uses the selector, the picker and every page through their pointers, so
    // all of them must exist by now.
    setSize(editorWidth, editorHeight);

    changingConnection = pads.padBeingEdited.Changing.connect(&KadraPadPopover::OnPadBeingEditedChanging, this);
    changedConnection = pads.padBeingEdited.Changed.connect(&KadraPadPopover::OnPadBeingEditedChanged, this);
    colourConnection = colourIndex.Changed.connect(&KadraPadPopover::OnColourIndexChanged, this);
    chooseConnection = chooseFileRequested.connect(&KadraPadPopover::OnChooseFile, this);
    closeConnection = closeRequested.connect(&KadraPadPopover::OnClose, this);
    // A change of device closes the editor whichever pad it shows.
    deviceConnection = pads.deviceUID.Changed.connect([this](const BaseSessionInfo::UID&) { closeRequested(); });
    selectorDeviceConnection = pads.deviceUID.Changed.connect(&ModeSelector::OnDeviceChanged, modeSelector.get());
    selectorEditedConnection = pads.padBeingEdited.Changed.connect(&ModeSelector::OnPadBeingEditedChanged,
                                                                   modeSelector.get());
}

KadraPadPopover::~KadraPadPopover()
{
    // A box that outlives the editor (shut-down while it is open) must not call back into it.
    if (watchedBox != nullptr)
        watchedBox->removeComponentListener(this);
    nameLabel.removeListener(this);
}

KadraPad& KadraPadPopover::EditedPad()
{
    return pads.GetPad(pads.padBeingEdited.Get());
}

void KadraPadPopover::resized()
{
    auto area = getLocalBounds().reduced(5);
    modeSelector->setBounds(area.removeFromTop(71));
    // The unsupported page takes everything below the tabs, so it is placed before the name and
    // colour rows are cut off.
    unsupportedPage->setBounds(area);
    area.removeFromTop(30);

    auto row = area.removeFromTop(33).reduced(20, 0);
    const auto deleteCell = row.removeFromRight(15);
    // Both buttons are larger than the cells they are centred on, by 6 pixels on each side: 27
    // over 15 here, 31 over 19 for the pencil. The gap of 23 between the cells keeps them apart.
    deleteButton.setBounds(juce::Rectangle<int>(27, 30).withCentre(deleteCell.getCentre()));
    row.removeFromRight(23);
    const auto editCell = row.removeFromRight(19);
    editNameButton.setBounds(juce::Rectangle<int>(31, 31).withCentre(editCell.getCentre()));
    row.removeFromLeft(49);
    nameLabel.setBounds(row);

    area.removeFromTop(19);
    const auto pickerRow = area.removeFromTop(24);
    colourPicker->setBounds(pickerRow.withSizeKeepingCentre(310, 24));

    for (juce::Component* page : { static_cast<juce::Component*>(soundPage.get()),
                                   static_cast<juce::Component*>(effectsPage.get()),
                                   static_cast<juce::Component*>(mixerPage.get()),
                                   static_cast<juce::Component*>(midiPage.get()) })
        page->setBounds(area);
}

// Runs while the old pad is still the edited one. Without it that pad's later changes would still
// rewrite the label and page, and UpdatePage would look up a pad with index -1 after a close.
void KadraPadPopover::OnPadBeingEditedChanging(const std::int32_t&)
{
    nameConnection.disconnect();
    modeConnection.disconnect();
    supportedConnection.disconnect();
}

// Links the editor to the new pad and shows it. An empty pad is cleared and becomes a Sound pad
// first, before the mode connection exists, so UpdatePage runs once, at the end.
void KadraPadPopover::OnPadBeingEditedChanged(const std::int32_t& index)
{
    if (index == -1)
    {
        closeRequested();
        return;
    }
    auto& pad = pads.GetPad(index);
    if (pad.mode.Get() == Mode::Empty)
    {
        pad.Clear(true);
        pad.mode.Set(Mode::Sound);
    }

    const auto& palette = pads.palette.Get();
    // With a palette of A, B, C, a pad coloured C selects index 2, and the colour written back is
    // the one it has. A colour outside the palette selects 0, so the pad becomes A.
    const auto found = std::find(palette.begin(), palette.end(), pad.colour.Get());
    if (found != palette.end())
        colourIndex.Set(static_cast<int>(found - palette.begin()));
    else
        colourIndex.ForceSet(0); // recolours the pad even when the index already was 0

    nameConnection = pad.name.Changed.connect(&KadraPadPopover::OnNameChanged, this);
    modeConnection = pad.mode.Changed.connect([this](const Mode&) { UpdatePage(); });
    supportedConnection = pad.supported.Changed.connect([this](const bool&) { UpdatePage(); });
    nameLabel.setText(plexo::ShownText(pad.name.Get()), juce::dontSendNotification);
    UpdatePage();

    if (auto* current = findParentComponentOfClass<juce::CallOutBox>())
    {
        // False also counts a box that is modal beneath another modal component, so a box with a
        // dialog over it is still in use.
        if (current->isCurrentlyModal(false))
            return; // the open editor now shows the new pad
        LeaveBox(); // a box on its way out: the editor opens again in a new one
    }
    OpenBox();
}

// Puts the editor into a new holder and box. With no top-level window nothing opens, though the
// pad stays the edited one.
void KadraPadPopover::OpenBox()
{
    auto* window = juce::TopLevelWindow::getNumTopLevelWindows() > 0 ? juce::TopLevelWindow::getTopLevelWindow(0)
                                                                      : nullptr;
    if (window == nullptr)
        return;
    auto container = std::make_unique<plexo::PopoverHolder>();
    container->setSize(getWidth(), getHeight());
    setTopLeftPosition(0, 0);
    container->addAndMakeVisible(this);

    // The window's right-hand strip: the box opens beside it, over the pads column.
    const int W = window->getWidth(), H = window->getHeight();
    const int stripWidth = std::min(W, 200);
    // For a window of 1000 x 700 the target is 200 x 528 at (800, 99), leaving 73 pixels below it.
    // A window narrower than 200 is used in its full width, and the height never goes below zero.
    const juce::Rectangle<int> target(W - stripWidth, 99, std::max(stripWidth, 0), std::max(H - 172, 0));
    auto& callOut = juce::CallOutBox::launchAsynchronously(std::move(container), target, window);
    callOut.setAlwaysOnTop(false);
    callOut.setComponentID("SoundPadsPopover");
    callOut.setArrowSize(0.0f);
    // A click outside closes the box and still reaches the component under it.
    callOut.setDismissalMouseClicksAreAlwaysConsumed(false);
    callOut.updatePosition(target, window->getLocalBounds());
    // Tells the editor when the box is deleted, which is how a box dismissed by an outside click
    // ends the edit.
    callOut.addComponentListener(this);
    box = &callOut;
    watchedBox = &callOut;
    boxTarget = target;
}

// Lets go of a box that is closing. The listener must go first: otherwise the old box's deletion
// would set padBeingEdited to -1 and close the box opened in its place.
void KadraPadPopover::LeaveBox()
{
    if (watchedBox != nullptr)
        watchedBox->removeComponentListener(this);
    box = nullptr;
    watchedBox = nullptr;
    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);
}

// Shows the page for the pad's mode, or the unsupported page alone. For an unsupported pad the
// selector is dimmed to half and neither it nor its tabs take clicks, so the mode cannot be
// changed there.
void KadraPadPopover::UpdatePage()
{
    auto& pad = EditedPad();
    const auto mode = pad.mode.Get();
    const bool supported = pad.supported.Get();
    soundPage->setVisible(supported && mode == Mode::Sound);
    effectsPage->setVisible(supported && mode == Mode::Effects);
    mixerPage->setVisible(supported && mode == Mode::Mixer);
    midiPage->setVisible(supported && mode == Mode::Midi);
    unsupportedPage->setVisible(!supported);
    modeSelector->setAlpha(supported ? 1.0f : 128.0f / 255.0f);
    modeSelector->setInterceptsMouseClicks(supported, supported);
}

void KadraPadPopover::OnNameChanged(const juce::String& name)
{
    nameLabel.setText(plexo::ShownText(name), juce::dontSendNotification);
}

void KadraPadPopover::OnColourIndexChanged(const int& index)
{
    const auto& palette = pads.palette.Get();
    // An index outside the palette, as any is when the palette is empty, leaves the pad's colour
    // alone.
    if (index >= 0 && index < static_cast<int>(palette.size()))
        EditedPad().colour.Set(palette[size_t(index)]);
}

// The listener interface requires this method; the name is stored in editorHidden instead.
void KadraPadPopover::labelTextChanged(juce::Label*) {}

void KadraPadPopover::editorShown(juce::Label*, juce::TextEditor& editor)
{
    editor.setInputRestrictions(25);
    editor.setJustification(juce::Justification::centred);
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
}

void KadraPadPopover::editorHidden(juce::Label*, juce::TextEditor& editor)
{
    // The label holds the shown form of the name, which may differ from the stored one, so
    // NameAfterEdit gets both the stored name and the typed text.
    EditedPad().name.Set(plexo::NameAfterEdit(EditedPad().name.Get(), editor.getText()));
}

void KadraPadPopover::buttonClicked(juce::Button* button)
{
    if (button == &editNameButton)
        nameLabel.showEditor();
    else if (button == &deleteButton)
        AskToDelete();
}

// Closes the editor and asks. The index and name are read first, since EditedPad needs the index
// that is about to become -1. For pad 5, result 1 clears pad 5; any other result sets the index to
// 5 again, which brings the editor back. The safe pointer covers an editor deleted while the
// question is open.
void KadraPadPopover::AskToDelete()
{
    const int remembered = pads.padBeingEdited.Get();
    const auto name = EditedPad().name.Get();
    // The box goes later (asynchronously), so the editor still knows its window when the question opens.
    pads.padBeingEdited.Set(-1);
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::NoIcon)
                       .withTitle(TRANS("DELETE") + " " + name)
                       .withMessage(TRANS("SOUNDPAD_REMOVE_CONFIRMATION"))
                       .withButton(TRANS("CANCEL"))
                       .withButton(TRANS("DELETE"));
    plexo::ShowAlertOver(*getTopLevelComponent(), options,
                         [self = juce::Component::SafePointer<KadraPadPopover>(this), remembered](int result) {
        if (self == nullptr)
            return;
        if (result == 1)
        {
            self->pads.GetPad(remembered).Clear(false);
            self->closeRequested();
        }
        else
            self->pads.padBeingEdited.Set(remembered);
    });
}

void KadraPadPopover::OnChooseFile()
{
    // The dialog blocks while the message loop runs and the box may close meanwhile: the pad is the one
    // edited when the chooser was asked for.
    const int index = pads.padBeingEdited.Get();
    const auto file = chooseSoundFile ? chooseSoundFile(soundFilePatterns) : juce::File();
    // A cancelled dialog leaves the pad and the open box as they were.
    if (file == juce::File())
        return;
    closeRequested();
    // AssignFile is given only the path, so the target pad must be set before it. The saved index
    // is used because closing the box resets padBeingEdited.
    assigner.padIndex.Set(index);
    assigner.AssignFile(file.getFullPathName());
}

// Only starts the closing: the index is reset later, in componentBeingDeleted. Outside a box it
// does nothing, so repeated requests do no harm.
void KadraPadPopover::OnClose()
{
    if (auto* b = findParentComponentOfClass<juce::CallOutBox>())
        b->exitModalState(0);
}

void KadraPadPopover::componentBeingDeleted(juce::Component& component)
{
    // The box's safe pointer may already read null here: compare with the box this editor listens to.
    if (&component != watchedBox)
        return;
    // Both pointers are cleared before the index is set, because setting it runs the change
    // handlers, which ask for a close again.
    watchedBox = nullptr;
    box = nullptr;
    pads.padBeingEdited.Set(-1);
}
