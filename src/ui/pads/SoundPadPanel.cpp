/*
 * Lets the user choose, drop or export the sound of the edited pad and step through its playback
 * settings. The pad holds the settings: a click only sets a value there, and the pad's Changed
 * signals lead back to the slots that update icons, labels and enabled states. When another pad is
 * edited, the Changing slot drops the old pad's connections before the Changed slot makes the new
 * ones. Assigning and exporting both request closing, then set the assigner's pad index, then call
 * it.
 */
#include "ui/pads/SoundPadPanel.h"

#include "core/PathBytes.h"
#include "core/ShownText.h"
#include "core/UserFolders.h"
#include "ui/pads/SoundFileChooser.h"
#include "ui/pads/PadPictures.h"
#include "ui/pads/SoundFileCheck.h"
#include "ui/toolkit/BrandFonts.h"

namespace {

using Picture = pad_pictures::Picture;
using PressMode = KadraPad::PressModeType;

constexpr juce::uint32 pageBackground = 0xff171717u;
constexpr int plateWidth = 345;
constexpr int plateHeight = 95;

/** The file buttons' white icon, edge indent and white text. */
void StyleFileButton(juce::DrawableButton& button, Picture picture, bool pressable)
{
    pad_pictures::SetWhiteImages(button, picture, pressable);
    button.setEdgeIndent(13);
    button.setColour(juce::DrawableButton::textColourId, juce::Colours::white);
    button.setColour(juce::DrawableButton::textColourOnId, juce::Colours::white);
}

/** The white icon as every image of a setting button, at an inset proportion applied now. */
void SetSettingImage(ColouredDrawableButton& button, Picture picture, float inset)
{
    std::unique_ptr<juce::Drawable> icon = pad_pictures::Make(picture, juce::Colours::white);
    std::unique_ptr<juce::Drawable> noOnImage;
    SetButtonImages(button, icon, noOnImage, juce::Colours::transparentBlack, juce::Colours::transparentBlack,
                    juce::Colours::transparentBlack);
    button.edgeIndentFactor = inset;
    button.resized();
}

std::unique_ptr<ColouredDrawableButton> MakeSettingButton(const juce::String& name)
{
    auto button = std::make_unique<ColouredDrawableButton>(name, juce::Colours::transparentBlack);
    button->backgroundColour = juce::Colour(pageBackground);
    // An opaque component must fill its whole area, so the button paints the page's own colour
    // behind its icon.
    button->setOpaque(true);
    return button;
}

void StyleSettingLabel(juce::Label& label)
{
    label.setFont(GetFont(0, 1.0f).withPointHeight(14.0f));
    label.setJustificationType(juce::Justification::centredTop);
    // The labels overlap the buttons' lower edges and each other: clicks go to the buttons.
    label.setInterceptsMouseClicks(false, false);
}

juce::File RunExportFolderDialog()
{
    return SoundFileChooser::RunForFolder(TRANS("EXPORT_DIRECTORY_CHOOSER"), plexo::UserDocumentsFolder());
}

} // namespace

SoundPadPanel::SoundPadPanel(TaloPlexoKadraPads& thePads, sigslot::signal<>& chooseRequest,
                             sigslot::signal<>& closeRequest, SoundPadAssigner& theAssigner,
                             juce::AudioFormatManager& formats)
    : chooseExportFolder(RunExportFolderDialog), pads(thePads), chooseFileRequested(chooseRequest),
      closeRequested(closeRequest), assigner(theAssigner), formatManager(formats),
      playbackStyleButton(MakeSettingButton("playbackStyleButton")), loopButton(MakeSettingButton("loopButton")),
      replayButton(MakeSettingButton("replayButton"))
{
    chooseFileButton.setButtonText(TRANS("CHOOSE_FILE"));
    dropArea.setButtonText(TRANS("DRAG_&_DROP"));
    exportButton.setButtonText(TRANS("EXPORT"));
    StyleFileButton(chooseFileButton, Picture::ChooseFile, true);
    StyleFileButton(dropArea, Picture::DropIn, false);
    StyleFileButton(exportButton, Picture::DropOut, true);
    dropArea.setInterceptsMouseClicks(false, false);
    // Added before the two file buttons, whose bounds lie inside its own, so that they are drawn
    // on top of it.
    addAndMakeVisible(dropArea);
    addAndMakeVisible(chooseFileButton);
    addAndMakeVisible(exportButton);
    chooseFileButton.addListener(this);
    exportButton.addListener(this);

    replayButton->edgeIndentFactor = 0.25f;
    SetSettingImage(*playbackStyleButton, Picture::Toggle, 0.2f);
    SetSettingImage(*loopButton, Picture::NoLoop, 0.21f);
    SetSettingImage(*replayButton, Picture::Replay, 0.25f);
    for (auto* label : { &playbackStyleLabel, &loopLabel, &replayLabel })
        StyleSettingLabel(*label);
    for (auto* button : { playbackStyleButton.get(), loopButton.get(), replayButton.get() })
    {
        addAndMakeVisible(*button);
        button->addListener(this);
    }
    // Added after the buttons, because each label reaches 10 pixels up over its button and has to
    // be drawn above it.
    for (auto* label : { &playbackStyleLabel, &loopLabel, &replayLabel })
        addAndMakeVisible(*label);

    changingConnection = pads.padBeingEdited.Changing.connect(&SoundPadPanel::OnPadBeingEditedChanging, this);
    changedConnection = pads.padBeingEdited.Changed.connect(&SoundPadPanel::OnPadBeingEditedChanged, this);
    // Connecting does not report the current values, so they are shown once by hand. The pad's own
    // signals are connected in OnPadBeingEditedChanged, the next time padBeingEdited changes.
    ShowSettings();
    OnSoundPathChanged(EditedPad().soundPath.Get());
}

SoundPadPanel::~SoundPadPanel() = default;

KadraPad& SoundPadPanel::EditedPad()
{
    // Looked up on each call rather than kept, so it follows padBeingEdited.
    return pads.GetPad(pads.padBeingEdited.Get());
}

void SoundPadPanel::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll(juce::Colour(pageBackground));
    const int y0 = std::min(H, 21);
    // Keeps the plate centred in the space below y0 when the panel is too short for it. With H =
    // 96 there are 75 pixels for 95, so lift is 10 and the plate overshoots by 10 at both ends;
    // from H = 116 up it is 0. resized repeats this sum, and the two must agree or the buttons
    // leave the plate.
    const int lift = (plateHeight - std::min(H - y0, plateHeight)) / 2;
    g.setColour(juce::Colour(0xff525252u));
    g.fillRoundedRectangle(juce::Rectangle<int>((W - plateWidth) / 2, y0 - lift, plateWidth, plateHeight).toFloat(),
                           6.0f);
}

void SoundPadPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int x0 = (W - plateWidth) / 2;
    const int y0 = std::min(H, 21);
    const int lift = (plateHeight - std::min(H - y0, plateHeight)) / 2;
    // The drop area spans x 10 to 335 of the plate; the choose button starts at its left edge and
    // the export button, 240 + 95, ends at its right edge.
    dropArea.setBounds(x0 + 10, y0 + 10 - lift, 325, 75);
    chooseFileButton.setBounds(x0 + 10, y0 + 10 - lift, 95, 75);
    exportButton.setBounds(x0 + 240, y0 + 10 - lift, 95, 75);

    const int rowY = y0 + plateHeight + 14;
    // The row starts at y 130 in a panel of normal height and takes up to 60 pixels: H = 170
    // leaves 40, and a shorter panel can bring it down to zero, never below.
    juce::Rectangle<int> row(120, rowY, std::max(W - 240, 0), juce::jlimit(0, 60, H - rowY));
    // The width left by three buttons of 60 is split into two gaps. With W = 600 the row is 360
    // wide, the gaps are 90 and the buttons start at 120, 270 and 420.
    const int gap = (row.getWidth() - 180) / 2;
    playbackStyleButton->setBounds(row.removeFromLeft(60));
    row.removeFromLeft(gap);
    loopButton->setBounds(row.removeFromLeft(60));
    row.removeFromLeft(gap);
    replayButton->setBounds(row.removeFromLeft(60));

    const std::pair<juce::Component*, juce::Label*> pairs[] = { { playbackStyleButton.get(), &playbackStyleLabel },
                                                                { loopButton.get(), &loopLabel },
                                                                { replayButton.get(), &replayLabel } };
    // Each label is as wide as the panel and centred on its button, so a long translation has room
    // on both sides. With W = 600 the replay button's centre is 450 and its label runs from 150 to
    // 750.
    for (const auto& [button, label] : pairs)
        label->setBounds(button->getBounds().getCentreX() - W / 2, button->getBottom() - 10, W, 20);
}

// Runs before the index changes. A connection left in place would let the previous pad's changes
// overwrite what is shown for the new one.
void SoundPadPanel::OnPadBeingEditedChanging(const std::int32_t&)
{
    pressModeConnection.disconnect();
    loopConnection.disconnect();
    replayConnection.disconnect();
    soundPathConnection.disconnect();
    modeConnection.disconnect();
}

void SoundPadPanel::OnPadBeingEditedChanged(const std::int32_t& index)
{
    // With -1 there is no pad to follow: the connections stay dropped and the page keeps what it
    // last showed.
    if (index == -1)
        return;
    auto& pad = pads.GetPad(index);
    pressModeConnection = pad.pressMode.Changed.connect(&SoundPadPanel::OnPressModeChanged, this);
    loopConnection = pad.loop.Changed.connect(&SoundPadPanel::OnLoopChanged, this);
    replayConnection = pad.replay.Changed.connect(&SoundPadPanel::OnReplayChanged, this);
    soundPathConnection = pad.soundPath.Changed.connect(&SoundPadPanel::OnSoundPathChanged, this);
    // The editor turns an empty pad into a Sound pad after this slot has run: follow the mode too, so the page
    // shows the new pad's settings rather than an empty pad's.
    modeConnection = pad.mode.Changed.connect([this](const KadraPad::ModeType&) { ShowSettings(); });
    ShowSettings();
    exportButton.setEnabled(pad.soundPath.Get().isNotEmpty());
}

void SoundPadPanel::ShowSettings()
{
    // One call is enough for all three settings, because the press mode slot refreshes loop and
    // replay as well.
    OnPressModeChanged(EditedPad().pressMode.Get());
}

void SoundPadPanel::OnPressModeChanged(const KadraPad::PressModeType& value)
{
    auto& pad = EditedPad();
    const bool sound = pad.mode.Get() == KadraPad::ModeType::Sound;
    const auto pm = pad.pressMode.Get();
    // A pad that is not a Sound pad shows fixed settings, Hold with loop and replay on, all
    // disabled, whatever values it stores.
    const auto shown = sound ? value : PressMode::Hold;

    struct Style
    {
        const char* key;
        Picture picture;
        float inset;
    };
    static const Style styles[] = { { "SOUNDPAD_PLAYBACK_STYLE_TOGGLE", Picture::Toggle, 0.2f },
                                    { "SOUNDPAD_PLAYBACK_STYLE_HOLD", Picture::Hold, 0.2125f },
                                    { "SOUNDPAD_PLAYBACK_STYLE_ONE_SHOT", Picture::PlayOnce, 0.275f } };
    // The press mode's number picks the row, so the table must keep the order of the enum; the
    // limit keeps an unexpected value inside the table.
    const auto& style = styles[juce::jlimit(0, 2, static_cast<int>(shown))];
    playbackStyleLabel.setText(TRANS(style.key), juce::dontSendNotification);
    SetSettingImage(*playbackStyleButton, style.picture, style.inset);

    // Both pictures depend on the press mode, so they are redone whenever it changes, even if
    // their own values did not.
    OnLoopChanged(pad.loop.Get());
    OnReplayChanged(pad.replay.Get());

    playbackStyleButton->setEnabled(sound);
    playbackStyleLabel.setEnabled(sound);
    // Toggle leaves loop and replay enabled, Hold leaves only loop, and OneShot neither.
    const bool loopEnabled = sound && pm != PressMode::OneShot;
    loopButton->setEnabled(loopEnabled);
    loopLabel.setEnabled(loopEnabled);
    const bool replayEnabled = sound && pm == PressMode::Toggle;
    replayButton->setEnabled(replayEnabled);
    replayLabel.setEnabled(replayEnabled);
}

void SoundPadPanel::OnLoopChanged(const bool& loop)
{
    auto& pad = EditedPad();
    const bool sound = pad.mode.Get() == KadraPad::ModeType::Sound;
    // OneShot shows the loop as off without touching the stored value, so a loop set earlier shows
    // again when the press mode moves on.
    const bool on = (loop && pad.pressMode.Get() != PressMode::OneShot) || !sound;
    SetSettingImage(*loopButton, on ? Picture::Loop : Picture::NoLoop, on ? 0.2125f : 0.21f);
    loopLabel.setText(TRANS(on ? "SOUNDPAD_LOOP_ON" : "SOUNDPAD_LOOP_OFF"), juce::dontSendNotification);
}

void SoundPadPanel::OnReplayChanged(const bool& replay)
{
    auto& pad = EditedPad();
    const bool sound = pad.mode.Get() == KadraPad::ModeType::Sound;
    const bool shown = replay || pad.pressMode.Get() == PressMode::OneShot || !sound;
    // Hands the button's present inset back, so both pictures keep the one set in the constructor.
    SetSettingImage(*replayButton, shown ? Picture::Replay : Picture::Continue, replayButton->edgeIndentFactor);
    replayLabel.setText(TRANS(shown ? "SOUNDPAD_REPLAY" : "SOUNDPAD_CONTINUE"), juce::dontSendNotification);
}

void SoundPadPanel::OnSoundPathChanged(const juce::String& path)
{
    exportButton.setEnabled(path.isNotEmpty());
}

void SoundPadPanel::buttonClicked(juce::Button* button)
{
    auto& pad = EditedPad();
    if (button == &chooseFileButton)
        chooseFileRequested();
    else if (button == playbackStyleButton.get())
    {
        // Steps through the modes by number: 0, 1, 2 and back to 0.
        const auto pm = static_cast<int>(pad.pressMode.Get());
        pad.pressMode.Set(static_cast<PressMode>(pm < 2 ? pm + 1 : 0));
    }
    else if (button == loopButton.get())
        pad.loop.Set(!pad.loop.Get());
    else if (button == replayButton.get())
        pad.replay.Set(!pad.replay.Get());
    else if (button == &exportButton)
    {
        // The dialog blocks while the message loop runs, so the editor may have closed when it returns: the
        // pad is the one edited when the export was asked for.
        const int index = pads.padBeingEdited.Get();
        // An empty function counts as a cancelled dialog.
        const auto folder = chooseExportFolder ? chooseExportFolder() : juce::File();
        // Returns before closeRequested, so a cancelled or unusable choice leaves the editor open.
        if (folder == juce::File() || !plexo::PathIsUsable(folder) || !folder.isDirectory())
            return;
        closeRequested();
        assigner.padIndex.Set(index);
        assigner.ExportPadSound(folder);
    }
}

bool SoundPadPanel::isInterestedInFileDrag(const juce::StringArray& files)
{
    // JUCE sends the enter and drop calls only to a target that answers true here, so those
    // handlers deal with a single file.
    return pad_drops::TakesDrop(formatManager, files);
}

void SoundPadPanel::fileDragEnter(const juce::StringArray& files, int, int)
{
    // The two buttons cover parts of the drop area, so they are hidden while it shows the file's
    // name.
    chooseFileButton.setVisible(false);
    exportButton.setVisible(false);
    dropArea.setButtonText(plexo::ShownText(pad_drops::DraggedName(files)));
}

void SoundPadPanel::fileDragExit(const juce::StringArray&)
{
    EndDrag();
}

void SoundPadPanel::EndDrag()
{
    chooseFileButton.setVisible(true);
    exportButton.setVisible(true);
    dropArea.setButtonText(TRANS("DRAG_&_DROP"));
}

void SoundPadPanel::Assign(const juce::String& path, int index)
{
    // The index comes from the caller rather than from padBeingEdited, which may have changed by
    // the time a question is answered or the editor closes.
    closeRequested();
    assigner.padIndex.Set(index);
    assigner.AssignFile(path);
}

void SoundPadPanel::filesDropped(const juce::StringArray& files, int, int)
{
    const auto path = files.isEmpty() ? juce::String() : files[0];
    // The pad dropped on, also when the answer to the question comes after the editor has closed.
    const int index = pads.padBeingEdited.Get();
    const auto current = EditedPad().soundPath.Get();
    // A path the importer refuses is refused at once, by name: no question, and the pad keeps its sound.
    if (current.isEmpty() || pad_drops::IsRefusedPath(path))
        Assign(path, index);
    else
    {
        // The answer comes after this method has returned, so path and index are copied. If the
        // panel is gone by then, nothing is assigned.
        pad_drops::AskToReplace(*this, current, [self = juce::Component::SafePointer<SoundPadPanel>(this), path,
                                                 index](bool replace) {
            if (replace && self != nullptr)
                self->Assign(path, index);
        });
    }
    // Restores the buttons at once, without waiting for the answer to the question.
    EndDrag();
}
