/*
 * Draws one pad of the bank, plays it from the mouse while no device is connected, and takes sound
 * files dropped on it. Painting reads the pad, the importer and the shared flags directly; the
 * constructor's connections turn their changes into a repaint, an overlay refresh or a new icon,
 * each of the latter two including the steps before it. A press passes CheckPath() before it sets
 * the pad's pressed flag, and a failed check remembers the path, which paintButton() then marks
 * with a rim. Drops go to the shared importer, which is told the pad's index first and whose
 * progress is drawn on the pad with that index.
 */
#include "ui/pads/KadraPadButton.h"

#include "core/ShownText.h"
#include "ui/pads/PadPictures.h"
#include "ui/pads/SoundFileCheck.h"
#include "ui/toolkit/AlertOver.h"
#include "ui/toolkit/BrandFonts.h"

#include <cmath>

using pad_pictures::Picture;

namespace {

// The top byte is left at zero because paintButton() fills it with an alpha that depends on the
// pad's state.
constexpr juce::uint32 kFace = 0x1e1e1eu;
constexpr juce::uint32 kSelectedFace = 0xff525252u;
constexpr juce::uint32 kSelectedOffFace = 0xff1e1e1eu;
constexpr juce::uint32 kTextColour = 0xffdfdfdfu;
constexpr juce::uint32 kRingColour = 0x80dfdfdfu;
constexpr juce::uint32 kMissingFileColour = 0xffe5484du;
constexpr float kCorner = 2.0f;

/** The colour's grey of equal brightness: each channel becomes the largest of the three. */
juce::Colour Desaturated(juce::Colour c)
{
    const auto m = std::max({ c.getRed(), c.getGreen(), c.getBlue() });
    return juce::Colour(m, m, m, c.getAlpha());
}

/** The box a mode icon is fitted into: width, height. */
juce::Point<int> IconBox(KadraPad::ModeType mode)
{
    switch (mode)
    {
        case KadraPad::ModeType::Effects: return { 39, 39 };
        case KadraPad::ModeType::Midi: return { 50, 60 };
        default: return { 34, 32 };
    }
}

void DrawFitted(juce::Graphics& g, const std::unique_ptr<juce::Drawable>& d, juce::Rectangle<float> box)
{
    if (d != nullptr && !box.isEmpty())
        d->drawWithin(g, box, juce::RectanglePlacement::centred, 1.0f);
}

/** Hands the file to the importer for the pad at index. */
void Import(SoundPadAssigner& assigner, int index, const juce::String& path)
{
    // The index has to be set first, since AssignFile() is given the path alone. paintButton()
    // also compares this index to decide which pad shows the import.
    assigner.padIndex.Set(index);
    assigner.AssignFile(path);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

KadraPadButton::State::State(KadraPad& p) : pad(p)
{
    // The overlay covers the whole button, so the mouse has to pass through it or presses would
    // never reach the pad.
    setInterceptsMouseClicks(false, false);
    // The parameter is generic because the six properties differ in type; the values are ignored
    // and read afresh in UpdateIcons().
    auto update = [this](const auto&) { UpdateIcons(); };
    pressModeConnection = pad.pressMode.Changed.connect(update);
    loopConnection = pad.loop.Changed.connect(update);
    replayConnection = pad.replay.Changed.connect(update);
    soundPathConnection = pad.soundPath.Changed.connect(update);
    modeConnection = pad.mode.Changed.connect(update);
    colourConnection = pad.colour.Changed.connect(update);
    lookAndFeelChanged();
    UpdateIcons();
}

void KadraPadButton::State::lookAndFeelChanged()
{
    plusIcon = pad_pictures::Make(Picture::Plus, juce::Colour(0xff595959u));
}

void KadraPadButton::State::UpdateIcons()
{
    empty = pad.mode.Get() == KadraPad::ModeType::Empty;
    const juce::Colour white(0x80ffffffu);
    const auto press = pad.pressMode.Get();
    // One-shot overrides the look of both flags: the pad shows "no loop" and "replay" whatever it
    // has stored, and the stored values stay as they are. paint() repeats the same conditions,
    // because the box sizes there must match the pictures chosen here.
    const bool oneShot = press == KadraPad::PressModeType::OneShot;
    switch (press)
    {
        case KadraPad::PressModeType::OneShot: pressModeIcon = pad_pictures::Make(Picture::OneShot, white); break;
        case KadraPad::PressModeType::Hold: pressModeIcon = pad_pictures::Make(Picture::Hold, white); break;
        case KadraPad::PressModeType::Toggle: pressModeIcon = pad_pictures::Make(Picture::Toggle, white); break;
        default: break; // an unknown mode keeps the previous picture
    }
    loopIcon = pad_pictures::Make(pad.loop.Get() && !oneShot ? Picture::Loop : Picture::NoLoop, white);
    replayIcon = pad_pictures::Make(pad.replay.Get() || oneShot ? Picture::Replay : Picture::Continue, white);
    repaint();
}

void KadraPadButton::State::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    if (empty)
    {
        DrawFitted(g, plusIcon, juce::Rectangle<int>((W - 15) / 2, (H - 15) / 2, 15, 15).toFloat());
        return;
    }
    // The strip's inner width and height. A pad 76 wide and at least 21 high gives cw 62, ch 11,
    // and 11 each for m and n, the widths of the left and right icons; on a very narrow pad the
    // left icon takes its share first.
    const float cw = float(std::max(W - 14, 0));
    const float ch = float(std::max(std::min(H, 21) - 10, 0));
    const float m = std::min(cw, 11.0f);
    const float n = std::min(cw - m, 11.0f);
    const auto press = pad.pressMode.Get();
    const bool oneShot = press == KadraPad::PressModeType::OneShot;

    // The two pictures get different boxes around nearly the same centre: with cw 62 the loop sits
    // at x 30, 16 wide and 10 high, and the crossed state at x 27, 22 wide and 16 high.
    if (pad.loop.Get() && !oneShot)
        DrawFitted(g, loopIcon, { 7.0f + (cw - 16.0f) / 2.0f, 5.5f, 16.0f, ch - 1.0f });
    else
        DrawFitted(g, loopIcon, { 4.0f + (cw - 16.0f) / 2.0f, 2.5f, 22.0f, std::max(ch + 5.0f, 0.0f) });

    switch (press)
    {
        case KadraPad::PressModeType::OneShot: DrawFitted(g, pressModeIcon, { 7.0f, 6.0f, std::max(m - 2.0f, 0.0f), 9.0f }); break;
        case KadraPad::PressModeType::Hold: DrawFitted(g, pressModeIcon, { 5.0f, 5.0f, m, 11.0f }); break;
        case KadraPad::PressModeType::Toggle: DrawFitted(g, pressModeIcon, { 4.0f, 3.0f, std::max(m + 4.0f, 0.0f), 15.0f }); break;
        default: DrawFitted(g, pressModeIcon, { 7.0f, 5.0f, m, 11.0f }); break;
    }

    // Aligned to the right end of the strip: with cw 62 the replay picture starts at x 60 and is
    // 11 wide, the other one starts at 59 and is 13 wide.
    if (pad.replay.Get() || oneShot)
        DrawFitted(g, replayIcon, { 9.0f + cw - n, 4.0f, n, ch });
    else
        DrawFitted(g, replayIcon, { 8.0f + cw - n, 4.0f, std::max(n + 2.0f, 0.0f), std::max(ch + 2.0f, 0.0f) });
}

// ---------------------------------------------------------------------------------------------------------------

KadraPadButton::KadraPadButton(KadraPad& p, SoundPadAssigner& a, Property<bool>& editModeFlag,
                               juce::AudioFormatManager& formats, Property<bool>& dimmedFlag,
                               Property<juce::Colour>& backgroundColour, Property<BaseSessionInfo::UID>& uid,
                               Property<bool>& lockedFlag, int index)
    : plexo::Keyless<juce::Button>(juce::String()),
      pad(p),
      assigner(a),
      editMode(editModeFlag),
      formatManager(formats),
      dimmed(dimmedFlag),
      background(backgroundColour),
      deviceUID(uid),
      locked(lockedFlag),
      overlay(std::make_unique<State>(p)),
      padIndex(index)
{
    // Opaque promises that every pixel is painted; paintButton() keeps this by filling the whole
    // area with the background first, including the corners outside the rounded face.
    setOpaque(true);
    setTriggeredOnMouseDown(true);
    // The button is drawn from a cached image, so a change shows only after a repaint(). A
    // property that paintButton() starts to read therefore needs a connection below.
    setBufferedToImage(true);
    // Added without being made visible: the overlay appears when the mouse is over the pad.
    addChildComponent(*overlay);

    // Variadic, so that the same lambda fits signals with and without arguments.
    auto paintAgain = [this](const auto&...) { repaint(); };
    auto refresh = [this](const auto&) { RefreshOverlay(); };
    auto update = [this](const auto&) { UpdateIcon(); };
    selectedConnection = selected.Changed.connect(paintAgain);
    activeConnection = pad.active.Changed.connect(refresh);
    nameConnection = pad.name.Changed.connect(refresh);
    soundPathConnection = pad.soundPath.Changed.connect(refresh);
    modeConnection = pad.mode.Changed.connect(update);
    colourConnection = pad.colour.Changed.connect(update);
    pressedConnection = pad.pressed.Changed.connect(paintAgain);
    progressConnection = pad.progress.Changed.connect(paintAgain);
    editModeConnection = editMode.Changed.connect(paintAgain);
    startedConnection = assigner.Started.connect(paintAgain);
    finishedConnection = assigner.Finished.connect(paintAgain);
    importProgressConnection = assigner.progress.Changed.connect(paintAgain);
    dimmedConnection = dimmed.Changed.connect(update);
    backgroundConnection = background.Changed.connect(paintAgain);
    supportedConnection = pad.supported.Changed.connect(&KadraPadButton::OnSupportedChanged, this);
    lockedConnection = locked.Changed.connect(&KadraPadButton::OnLockedChanged, this);
    censorPathConnection = pad.censorPath.Changed.connect(paintAgain);
    censorCustomConnection = pad.censorCustom.Changed.connect(paintAgain);
    // A press that reached the engine (the keyboard's, or a file that exists but cannot be read) is told too.
    fileErrorConnection = pad.FileError.connect([this](const juce::String& path) { ShowFileError(path); });

    ApplyAlpha();
    repaint();
    UpdateIcon();
    lookAndFeelChanged();
}

KadraPadButton::~KadraPadButton() = default;

bool KadraPadButton::OverlayAllowed() const
{
    // The play options shown by the overlay concern sound pads, and an empty pad gets its plus
    // sign. An active pad hides it because the progress ring is drawn in the same place.
    const auto mode = pad.mode.Get();
    return (mode == KadraPad::ModeType::Empty || mode == KadraPad::ModeType::Sound) && !pad.active.Get()
           && !locked.Get();
}

void KadraPadButton::RefreshOverlay()
{
    // CheckPath() relies on this copy, so a change of mode has to come through here; it does so by
    // way of UpdateIcon().
    empty = pad.mode.Get() == KadraPad::ModeType::Empty;
    overlay->setVisible(isMouseOver(false) && OverlayAllowed());
    repaint();
}

void KadraPadButton::lookAndFeelChanged()
{
    RefreshOverlay();
}

void KadraPadButton::mouseMove(const juce::MouseEvent& e)
{
    juce::Button::mouseMove(e);
    // Checked on each move as well as on entry: after focusLost() has hidden the overlay under a
    // resting pointer, the next move brings it back.
    overlay->setVisible(OverlayAllowed());
    repaint();
}

void KadraPadButton::mouseEnter(const juce::MouseEvent& e)
{
    juce::Button::mouseEnter(e);
    overlay->setVisible(OverlayAllowed());
    repaint();
}

void KadraPadButton::mouseExit(const juce::MouseEvent& e)
{
    juce::Button::mouseExit(e);
    overlay->setVisible(false);
    repaint();
}

void KadraPadButton::focusLost(FocusChangeType cause)
{
    juce::Button::focusLost(cause);
    overlay->setVisible(false);
    repaint();
}

void KadraPadButton::resized()
{
    overlay->setBounds(getLocalBounds());
}

void KadraPadButton::ApplyAlpha()
{
    // Half transparency marks a pad that is not supported, but a locked pad is drawn at full
    // strength either way.
    setAlpha(pad.supported.Get() || locked.Get() ? 1.0f : 0.5f);
}

void KadraPadButton::OnSupportedChanged(const bool&)
{
    ApplyAlpha();
}

void KadraPadButton::OnLockedChanged(const bool&)
{
    ApplyAlpha();
    repaint();
}

void KadraPadButton::UpdateIcon()
{
    // Cleared first, so an empty pad or an unknown mode ends up without an icon; paintButton()
    // tests for that.
    icon.reset();
    auto colour = pad.colour.Get();
    // Dimming greys the icon alone and leaves the pad's stored colour untouched.
    if (dimmed.Get())
        colour = Desaturated(colour);
    switch (pad.mode.Get())
    {
        case KadraPad::ModeType::Sound: icon = pad_pictures::Make(Picture::Sound, colour); break;
        case KadraPad::ModeType::Effects: icon = pad_pictures::Make(Picture::Effects, colour); break;
        case KadraPad::ModeType::Mixer: icon = pad_pictures::Make(Picture::Mixer, colour); break;
        case KadraPad::ModeType::Midi: icon = pad_pictures::Make(Picture::Midi, colour); break;
        default: break;
    }
    RefreshOverlay();
}

void KadraPadButton::paintButton(juce::Graphics& g, bool, bool)
{
    const int w = getWidth(), h = getHeight();
    const auto area = getLocalBounds().toFloat();
    const bool active = pad.active.Get();
    const bool isEmpty = pad.mode.Get() == KadraPad::ModeType::Empty;

    g.fillAll(background.Get());
    // An idle, filled pad gets a solid base under the translucent face. Selected, the base grey of
    // 82 shows through a face of 30 at alpha 204 (80%) and gives about 40; unselected, base and
    // face are the same grey.
    if (!isEmpty && !active)
    {
        g.setColour(juce::Colour(selected.Get() ? kSelectedFace : kSelectedOffFace));
        g.fillRoundedRectangle(area, kCorner);
    }

    // Alpha rises with activity: an empty pad has about 50%, or 75% when hovered or active; a
    // filled one 80% idle, 90% hovered and full when active.
    juce::uint8 alpha;
    if (isEmpty)
        alpha = active || isMouseOver(true) ? 191 : 128;
    else
        alpha = active ? 255 : (isMouseOver(true) ? 230 : 204);
    g.setColour(juce::Colour((juce::uint32(alpha) << 24) | kFace));
    g.fillRoundedRectangle(area, kCorner);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0x1affffffu), 0.0f, 0.0f, juce::Colours::transparentBlack,
                                           0.0f, float(h), false));
    g.fillRoundedRectangle(area, kCorner);

    g.setColour(juce::Colour(kTextColour));
    g.setFont(GetFont(0, 11.0f));
    // While a file hovers over the pad, its name stands in for the pad's own.
    g.drawFittedText(plexo::ShownText(dragName.isNotEmpty() ? dragName : pad.name.Get()),
                     { 2, 2, std::max(w - 4, 0), std::max(h - 4, 0) }, juce::Justification::centredBottom, 2, 1.0f);

    // The bottom 18 pixels belong to the name and the top 5 stay free; icon and ring are centred
    // in between. At a height of 82 that leaves 59, so a 39-pixel icon starts at y 15 and the ring
    // at y 8.
    const int band = std::min(h, 18);
    const int rest = h - band;
    const int top = std::min(rest, 5);
    const int ah = rest - top;
    if (!isEmpty && icon != nullptr)
    {
        const auto box = IconBox(pad.mode.Get());
        DrawFitted(g, icon, juce::Rectangle<int>((w - box.x) / 2, top + (ah - box.y) / 2, box.x, box.y).toFloat());
    }

    if (!isEmpty && ShowsMissingFile())
    {
        // The pad's file cannot be found: a red rim until it is back or the pad gets another.
        g.setColour(juce::Colour(kMissingFileColour));
        g.drawRoundedRectangle(area.reduced(1.0f), kCorner, 2.0f);
    }

    // A pad that is importing shows the copy's progress, empty or idle as it may be: a long copy is never
    // without a sign.
    const bool importing = assigner.IsBusy() && assigner.padIndex.Get() == padIndex;
    if (active || importing)
    {
        g.setColour(juce::Colour(kRingColour));
        g.drawEllipse((float(w) - 53.0f) / 2.0f, float(top) + (float(ah) - 53.0f) / 2.0f, 53.0f, 53.0f, 3.0f);
        // The pie stays full for an active pad that has no progress to show, such as an effects
        // pad. When the importer's index is this pad, its progress takes precedence over the
        // sound's.
        float f = 1.0f;
        if (assigner.padIndex.Get() == padIndex)
            f = float(assigner.progress.Get());
        else if (pad.mode.Get() == KadraPad::ModeType::Sound)
            f = pad.progress.Get();
        if (f > 0.0f)
        {
            juce::Path pie;
            // Angles run clockwise from the top: a progress of 0.25 fills the upper right quarter.
            // The pie is 43 wide and the ring 53, which leaves 5 pixels on each side.
            pie.addPieSegment((float(w) - 43.0f) / 2.0f, float(top) + (float(ah) - 43.0f) / 2.0f, 43.0f, 43.0f, 0.0f,
                              f * juce::MathConstants<float>::twoPi, 0.0f);
            g.fillPath(pie);
        }
    }
}

void KadraPadButton::mouseDown(const juce::MouseEvent& e)
{
    const auto uid = deviceUID.Get();
    // With a device attached the press is an ordinary button click, and the pad's pressed flag is
    // not set from here.
    if (uid.commsUID != -1)
    {
        juce::Button::mouseDown(e);
        return;
    }
    // The type is taken from the copy made before the base call, because the button triggers on
    // mouse down and its click handlers run inside that call.
    const auto type = uid.type;
    juce::Button::mouseDown(e);
    // CheckPath() stands last because it can open an alert: a press in edit mode, on a locked or
    // empty pad, or with another mouse button must not get that far.
    if (type == 0 && !editMode.Get() && !locked.Get() && pad.mode.Get() != KadraPad::ModeType::Empty
        && juce::ModifierKeys::currentModifiers.isLeftButtonDown() && CheckPath())
        pad.pressed.Set(true);
}

void KadraPadButton::mouseUp(const juce::MouseEvent& e)
{
    juce::Button::mouseUp(e);
    // The flag is cleared without asking whether this press had set it, so a release after a
    // failed path check does no more than write false again.
    if (KadraPadButton::IsNoDevice(deviceUID.Get()) && !editMode.Get() && !locked.Get())
        pad.pressed.Set(false);
}

namespace {

/** The path the pad plays its sound from, when the press must find a file ("" for none). */
juce::String PathToCheck(const KadraPad& pad)
{
    if (pad.mode.Get() == KadraPad::ModeType::Sound)
        return pad.soundPath.Get();
    if (pad.mixerAction.Get() == KadraPad::MixerActionType::CENSOR && pad.censorCustom.Get())
        return pad.censorPath.Get();
    return {};
}

} // namespace

bool KadraPadButton::CheckPath()
{
    // An empty pad is refused silently, with no alert.
    if (empty)
        return false;
    const auto text = PathToCheck(pad);
    // juce::File expects an absolute path, so a relative one is replaced by an empty File. That
    // never exists as a file, and the press is then reported as an error.
    const juce::File file(text.isNotEmpty() && juce::File::isAbsolutePath(text) ? juce::File(text) : juce::File());
    // No path means there is nothing to look for, so effects pads and the like pass. This tests
    // existence alone; a file that is there but unreadable is reported through the pad's FileError
    // signal.
    if (text.isEmpty() || file.existsAsFile())
    {
        // The file is back: forgetting the path removes the red rim.
        if (missingPath.isNotEmpty())
        {
            missingPath.clear();
            repaint();
        }
        return true;
    }

    ShowFileError(text);
    return false;
}

void KadraPadButton::ShowFileError(const juce::String& path)
{
    // Remembered before the alert opens, so the rim shows while the message is still up.
    missingPath = path;
    repaint();
    const juce::File file(juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File());
    // A path that is not absolute is shown exactly as stored, since the empty File has no name to
    // offer.
    const auto shown = file == juce::File() ? path : file.getFullPathName();
    // A file that is there but holds no sound the program reads is not "missing".
    const auto message = file.existsAsFile() ? TRANS("Can't read sound file") : TRANS("SOUNDPAD_FILE_ERROR_MESSAGE");
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::NoIcon)
                       .withTitle(TRANS("SOUNDPAD_FILE_ERROR_TITLE"))
                       .withMessage(message + " " + shown)
                       .withButton(TRANS("CLOSE"));
    // Closing the box changes nothing: the box may outlive this button and the pad's editor.
    plexo::ShowAlertOver(*this, options);
}

bool KadraPadButton::ShowsMissingFile() const
{
    // Comparing with the current path makes the rim vanish as soon as the pad gets another file,
    // without clearing missingPath; if the old path returns, so does the rim, until a check finds
    // the file.
    return missingPath.isNotEmpty() && missingPath == PathToCheck(pad);
}

bool KadraPadButton::isInterestedInFileDrag(const juce::StringArray& files)
{
    const auto mode = pad.mode.Get();
    // The cheap tests come first. A single file is required, because a pad holds one sound, and
    // pads in other modes do not take drops.
    if (files.size() != 1 || (mode != KadraPad::ModeType::Empty && mode != KadraPad::ModeType::Sound)
        || editing.Get() || locked.Get())
        return false;
    // Crossing the bank asks every pad: look at the file's header instead of opening a reader for it.
    return pad_drops::TakesDrop(formatManager, files);
}

void KadraPadButton::fileDragEnter(const juce::StringArray& files, int, int)
{
    dragName = pad_drops::DraggedName(files);
    repaint();
}

void KadraPadButton::fileDragExit(const juce::StringArray&)
{
    EndDragLook();
}

void KadraPadButton::EndDragLook()
{
    dragName.clear();
    repaint();
}

void KadraPadButton::filesDropped(const juce::StringArray& files, int, int)
{
    const auto path = files.isEmpty() ? juce::String() : files[0];
    // A path the importer refuses is refused at once, by name: no question, and the pad keeps its sound.
    if (pad.soundPath.Get().isEmpty() || pad_drops::IsRefusedPath(path))
    {
        Import(assigner, padIndex, path);
        // The drop itself ends the drag look here; in the other branch the dragged name stays on
        // the pad until the question is answered.
        EndDragLook();
        return;
    }

    // The bank may rebuild its buttons while the question is open: the answer acts on the importer, and on
    // this button only while it still exists.
    auto& theAssigner = assigner;
    const int index = padIndex;
    pad_drops::AskToReplace(*this, pad.soundPath.Get(), [self = juce::Component::SafePointer<KadraPadButton>(this),
                                                         &theAssigner, index, path](bool replace) {
        // A "no" leaves the pad's sound alone; the look is reset after either answer.
        if (replace)
            Import(theAssigner, index, path);
        if (self != nullptr)
            self->EndDragLook();
    });
}
