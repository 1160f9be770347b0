/*
 * Builds one button for each pad of the current bank, lays them out in two columns above a paging
 * strip, and hides them behind a progress display while the pads are busy. The shared state lives
 * in `pads`: a click sets `bankIndex` or `padBeingEdited` there, and the connections made in the
 * constructor carry the change back to RefreshBank or OnPadBeingEditedChanged. RefreshBank
 * destroys the old buttons, so a pointer to one must not be kept across a change of bank, range or
 * lock. Import failures reported by the assigner end in a message box.
 */
#include "ui/pads/KadraPadsBank.h"

#include "ui/pads/PadPictures.h"
#include "ui/toolkit/AlertOver.h"
#include "ui/toolkit/BrandFonts.h"

namespace {

constexpr int kCell = 94;

void StylePagingButton(ColouredDrawableButton& button, pad_pictures::Picture picture)
{
    std::unique_ptr<juce::Drawable> normal = pad_pictures::Make(picture, juce::Colour(0xffbfbfbfu));
    std::unique_ptr<juce::Drawable> on = normal->createCopy();
    SetButtonImages(button, normal, on, juce::Colours::transparentBlack, juce::Colours::transparentBlack,
                    juce::Colours::transparentBlack);
    button.backgroundColour = juce::Colour(0xff171717u);
    button.offColour = juce::Colour(0xff3c3d40u);
    button.onColour = juce::Colour(0xff323235u);
    button.edgeIndentFactor = 0.0f;
    button.setEdgeIndent(0);
}

} // namespace

KadraPadsBank::KadraPadsBank(TaloPlexoSession& session, TaloPlexoKadraPads& thePads, SoundPadAssigner& theAssigner,
                             juce::AudioFormatManager& formats)
    : pads(thePads), assigner(theAssigner), formatManager(formats)
{
    StylePagingButton(previousButton, pad_pictures::Picture::PreviousBank);
    StylePagingButton(nextButton, pad_pictures::Picture::NextBank);
    // An opaque component has to cover its whole area in paint, which fills it with `background`.
    // That property starts as transparent black, so the owner sets a real colour before the bank
    // is shown.
    setOpaque(true);
    for (auto* b : { &previousButton, &nextButton })
    {
        addAndMakeVisible(*b);
        b->addListener(this);
    }
    bankLabel.setFont(GetFont(0, 14.0f));
    bankLabel.setJustificationType(juce::Justification::centred);
    bankLabel.setColour(juce::Label::textColourId, juce::Colour(0xffbfbfbfu));
    addAndMakeVisible(bankLabel);
    syncLabel.setFont(GetFont(0, 14.0f));
    syncLabel.setJustificationType(juce::Justification::centred);
    syncLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    addChildComponent(syncLabel);
    // The bar reads `syncProgressValue`, which stays at -1: outside 0 to 1 a JUCE progress bar
    // shows activity without a percentage.
    syncProgress.setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xff808080u));
    addChildComponent(syncProgress);
    popover = std::make_unique<KadraPadPopover>(session, pads, assigner, formatManager);

    // Generic, because the signals it serves pass values of different types; RefreshBank reads
    // everything it needs from `pads` again.
    auto refresh = [this](const auto&) { RefreshBank(); };
    stateConnection = pads.state.Changed.connect(&KadraPadsBank::OnStateChanged, this);
    // The grid is arranged differently with and without a device, so a new device needs a fresh
    // layout, but the buttons themselves are kept.
    deviceConnection = pads.deviceUID.Changed.connect([this](const auto&) {
        OnStateChanged(pads.state.Get());
        resized();
    });
    editModeConnection = pads.keyboardBlocked.Changed.connect([this](const auto&) { repaint(); });
    bankConnection = pads.bankIndex.Changed.connect(refresh);
    rangeConnection = pads.range.Changed.connect(refresh);
    editedConnection = pads.padBeingEdited.Changed.connect(&KadraPadsBank::OnPadBeingEditedChanged, this);
    lockedConnection = pads.bankLocked.Changed.connect(refresh);
    backgroundConnection = background.Changed.connect([this](const auto&) { repaint(); });
    importFailedConnection = assigner.ImportFailed.connect(&KadraPadsBank::OnImportFailed, this);
    // The signals report changes only, so the first set of buttons has to be built by hand.
    RefreshBank();
}

juce::String KadraPadsBank::ImportFailureText(SoundPadAssigner::ErrorType why, const juce::String& fileName)
{
    juce::String reason;
    switch (why)
    {
        case SoundPadAssigner::NotEnoughSpace: reason = TRANS("There is not enough free disk space to import"); break;
        case SoundPadAssigner::DestinationExists: reason = TRANS("The pad already has a sound file of this name"); break;
        case SoundPadAssigner::NotPlayable: reason = TRANS("This file holds no sound that can be played"); break;
        case SoundPadAssigner::UnusablePath:
            reason = TRANS("The file's path holds bytes that are not UTF-8 text: rename it to import it");
            break;
        // Every error type without a case of its own gets this general text.
        default: reason = TRANS("SOUNDPAD_COPY_ERROR"); break;
    }
    return reason + "\n" + fileName;
}

void KadraPadsBank::OnImportFailed(SoundPadAssigner::ErrorType why, const juce::String& fileName)
{
    // A failure that arrives while the box is open is dropped, not queued.
    if (importBoxOpen)
        return;
    importBoxOpen = true;
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::NoIcon)
                       .withTitle(TRANS("SOUNDPAD_FILE_ERROR_TITLE"))
                       .withMessage(ImportFailureText(why, fileName))
                       .withButton(TRANS("CLOSE"));
    // The box can still be open when the bank is destroyed, so the callback reaches the bank
    // through a safe pointer. Clearing the flag here is what lets the next failure show a box.
    plexo::ShowAlertOver(*this, options, [self = juce::Component::SafePointer<KadraPadsBank>(this)](int) {
        if (self != nullptr)
            self->importBoxOpen = false;
    });
}

KadraPadsBank::~KadraPadsBank()
{
    // Members are destroyed in reverse order of declaration, which would take the connections and
    // the popover before the buttons. Clearing the list here makes the buttons go first.
    buttons.clear();
}

void KadraPadsBank::RefreshBank()
{
    const auto range = pads.range.Get();
    const int bank = pads.bankIndex.Get();
    const bool locked = pads.bankLocked.Get();
    bankLabel.setText(juce::String(bank + 1), juce::dontSendNotification);
    // The buttons stop at the ends of the range, and a lock disables both; the number between them
    // is dimmed to match.
    previousButton.setEnabled(range.firstBank < bank && !locked);
    nextButton.setEnabled(bank < range.lastBank && !locked);
    bankLabel.setAlpha(locked ? 0.5f : 1.0f);

    for (auto& b : buttons)
        removeChildComponent(b.get());
    buttons.clear();
    for (int i = 0; i < range.padsPerBank; ++i)
    {
        // Pads are numbered through all banks: with 8 pads per bank, button 3 of bank 2 is pad 2 *
        // 8 + 3 = 19.
        const int index = bank * range.padsPerBank + i;
        auto& pad = pads.GetPad(index);
        buttons.push_back(std::make_unique<KadraPadButton>(pad, assigner, pads.keyboardBlocked, formatManager, dimmed,
                                                           background, pads.deviceUID, pads.bankLocked, index));
        buttons.back()->addListener(this);
        // Added hidden: OnStateChanged at the end of this method shows the buttons only if the
        // pads are idle, so a rebuild during a sync doesn't put them over the progress text.
        addChildComponent(*buttons.back());
    }
    resized();
    OnStateChanged(pads.state.Get());
}

void KadraPadsBank::OnStateChanged(const KadraPads::StateType& state)
{
    juce::String text;
    if (state == KadraPads::StateType::Syncing)
        text = TRANS("Syncing with device");
    else if (state == KadraPads::StateType::Mounting)
        text = TRANS("Mounting transfer volume");
    syncLabel.setText(text, juce::dontSendNotification);
    // Any state but Idle counts as busy, even one that has no text above.
    const bool busy = state != KadraPads::StateType::Idle;
    syncLabel.setVisible(busy);
    syncProgress.setVisible(busy);
    bankLabel.setVisible(!busy);
    previousButton.setVisible(!busy);
    nextButton.setVisible(!busy);
    for (auto& b : buttons)
        b->setVisible(!busy);
}

void KadraPadsBank::OnPadBeingEditedChanged(const std::int32_t& n)
{
    const bool editing = n != -1;
    // With 8 pads per bank and bank 2 on show, the first pad is 16, so editing pad 18 selects the
    // third button. An edited pad in another bank selects none, and neither does -1.
    const int first = pads.bankIndex.Get() * pads.range.Get().padsPerBank;
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& b = *buttons[i];
        b.selected.Set(n == first + int(i));
        b.editing.Set(editing);
        // While a pad is being edited only that pad keeps full strength; otherwise each supported
        // pad does.
        b.setAlpha(b.selected.Get() || (!editing && b.pad.supported.Get()) ? 1.0f : 0.5f);
    }
}

bool KadraPadsBank::BankInUse(int bank)
{
    const int per = pads.range.Get().padsPerBank;
    // One pad with a mode other than Empty is enough to make the bank count as used.
    for (int i = bank * per; i < bank * per + per; ++i)
        if (pads.GetPad(i).mode.Get() != KadraPad::ModeType::Empty)
            return true;
    return false;
}

std::int32_t KadraPadsBank::PageFrom(int d)
{
    const auto range = pads.range.Get();
    const int bank = pads.bankIndex.Get();
    // Paging counts banks from 0 to `lastBank`, and at most `lastBank` steps visit every bank but
    // the current one.
    const int n = range.lastBank + 1;
    for (int k = 1; k <= range.lastBank; ++k)
    {
        // The remainder of a negative number is negative in C++, so n is added before the second
        // remainder: from bank 0 of 8, one step back gives (-1 + 8) % 8 = 7.
        const int g = ((bank + k * d) % n + n) % n;
        // With only banks 0 and 1 in use, paging forward from 1 reaches 2, the empty bank after a
        // used one; from 2 it passes over the rest and returns to 0.
        if (BankInUse(g) || (g > 0 && BankInUse(g - 1)))
            return g;
    }
    return bank;
}

void KadraPadsBank::buttonClicked(juce::Button* clicked)
{
    if (clicked == &previousButton || clicked == &nextButton)
    {
        // Nothing is rebuilt directly here; the change of `bankIndex` runs RefreshBank.
        pads.bankIndex.Set(PageFrom(clicked == &previousButton ? -1 : +1));
        return;
    }
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (buttons[i].get() != clicked)
            continue;
        auto& b = *buttons[i];
        const int index = b.padIndex;
        auto& pad = pads.GetPad(index);
        const auto mods = juce::ModifierKeys::currentModifiers;
        // An empty pad opens the editor on any click, and a second click on it closes the editor
        // again. A pad with a mode opens on any click when there is a device; without one it needs
        // the right button, or the left button in edit mode.
        if (pad.mode.Get() == KadraPad::ModeType::Empty)
        {
            pads.padBeingEdited.Set(pads.padBeingEdited.Get() == index ? -1 : index);
            if (pads.padBeingEdited.Get() == -1)
                return;
        }
        else if (KadraPadButton::IsNoDevice(pads.deviceUID.Get()) && !mods.isRightButtonDown()
                 && !(mods.isLeftButtonDown() && pads.keyboardBlocked.Get()))
            return; // a left click outside edit mode plays the pad (the button's own press)
        else
            pads.padBeingEdited.Set(index);
        // The mode is read again, after the handlers of `padBeingEdited` have run. The reference
        // `b` is used here too, so those handlers must not rebuild the buttons.
        b.empty = pad.mode.Get() == KadraPad::ModeType::Empty;
        b.overlay->setVisible(false);
        b.repaint();
        return;
    }
}

void KadraPadsBank::paint(juce::Graphics& g)
{
    g.fillAll(background.Get());
}

void KadraPadsBank::resized()
{
    const int W = getWidth(), H = getHeight();
    // The text is centred in the whole bank, so the bar is moved 20 pixels below the middle to
    // leave the text free.
    syncProgress.setBounds((W - 100) / 2, (H - 12) / 2 + 20, 100, 12);
    syncLabel.setBounds(0, 0, W, H);

    // 376 is four cells of 94. For a width of 208 the grid is at most 456 high, and the gap
    // between rows equals the one between the columns, 208 - 188 = 20.
    const int gridH = std::min(H, 4 * W - 376);
    const int gap = W - 188;
    const int rows = pads.range.Get().padsPerBank / 2;
    // What the cells and gaps leave over is split between top and bottom: with four rows and a
    // width of 208, (456 - 376 - 60) / 2 = 10.
    const int top = std::min(gridH, (4 * W - 376 - kCell * rows - (rows - 1) * gap) / 2);
    const int R = gridH - top;
    const int left = std::min(W, kCell);
    const int right = std::min(W - left, kCell);

    // Hands out the next cell of a column: its top and height, then moves past it and the gap below.
    auto nextCell = [gap](int& y, int& remaining) {
        // Height is taken from `remaining`, so when the bank is too low the last cells shrink,
        // down to nothing, and do not run into the paging strip.
        const int at = y, h = std::min(remaining, kCell);
        y += h;
        remaining -= h;
        const int g = std::min(remaining, gap);
        y += g;
        remaining -= g;
        return std::make_pair(at, h);
    };
    auto place = [this](int i, int x, int y, int w, int h) {
        // Indices come from the current range, so one without a button is passed over.
        if (size_t(i) < buttons.size())
            buttons[size_t(i)]->setBounds(x, y, w, h);
    };
    if (KadraPadButton::IsNoDevice(pads.deviceUID.Get()))
    {
        // Without a device the pads run row by row: 1 and 2 at the top, then 3 and 4. One running
        // position serves both columns.
        int y = top, remaining = R;
        for (int r = 0; r < rows; ++r)
        {
            const auto [at, h] = nextCell(y, remaining);
            place(2 * r, 0, at, left, h);
            place(2 * r + 1, W - right, at, right, h);
        }
    }
    else
    {
        // Two blocks of two by two: pads 1 2 5 6 down the left column, 3 4 7 8 down the right one.
        int y[2] = { top, top }, remaining[2] = { R, R };
        // Each column keeps its own position, since a step of this loop places two cells in one
        // column only.
        for (int k = 0; k < rows; ++k)
        {
            const int c = k % 2;
            for (int j = 0; j < 2; ++j)
            {
                const auto [at, h] = nextCell(y[c], remaining[c]);
                place(2 * k + j, c == 0 ? 0 : W - right, at, c == 0 ? left : right, h);
            }
        }
    }

    // At a width of 208 the strip has 206 pixels inside its edges: 75 for each button and 56 for
    // the number between them. In a narrow bank the left button gets its width first.
    const int inset = std::min(1, W / 2);
    const int inner = W - 2 * inset;
    const int stripH = std::min(H - gridH, 19);
    const int pw = std::min(inner, 75);
    const int nw = std::min(inner - pw, 75);
    previousButton.setBounds(inset, gridH, pw, stripH);
    nextButton.setBounds(inset + inner - nw, gridH, nw, stripH);
    bankLabel.setBounds(inset + pw, gridH, inner - pw - nw, stripH);
}
