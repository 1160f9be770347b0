/*
 * Shows the library's selected recording for editing and turns it, with the chosen options, into a
 * job for the exporter. While active, selection and item signals refill the labels and the colour
 * index; edits to name and colour go back to the library. A platform preset fills and locks the
 * option rows, and GetSettings reads the combo ids as values. EXPORT asks for a folder, and
 * OnFolderChosen then sets the exporter's settings before it hands over the items from
 * BuildExportItems.
 */
#include "ui/recordings/ExportPanel.h"

#include "core/ShownText.h"
#include "audio/formats/TimeTexts.h"
#include "core/FolderListing.h"
#include "core/UserFolders.h"
#include "core/PathBytes.h"
#include "core/Utf8Text.h"
#include "ui/pads/SoundFileChooser.h"
#include "ui/recordings/Recordings.h"
#include "ui/toolkit/BrandFonts.h"

const std::vector<ExportPlatformPreset> ExportPlatformPresets = {
    { "Spotify", ".wav", 48000.0, 0, 24, -14 },    { "iTunes", ".mp3", 44100.0, 256, 0, -16 },
    { "Himalaya", ".mp3", 48000.0, 256, 0, -14 },  { "SoundCloud", ".wav", 48000.0, 0, 24, -14 },
    { "Buzzsprout", ".mp3", 44100.0, 192, 0, -16 }, { "Blubrry", ".mp3", 44100.0, 192, 0, -16 },
    { "Libsyn", ".mp3", 44100.0, 192, 0, -16 },
};

namespace {

/** A name usable as one file name: no separators or reserved characters, no leading dots or blanks. */
juce::String SafeFileName(const juce::String& text)
{
    // A stored name may hold bytes that are no UTF-8; JUCE's steps below take them as UTF-8 text only.
    auto name = juce::File::createLegalFileName(plexo::StringFromBytes(plexo::ValidUtf8(text)).removeCharacters("/\\"));
    // Dots and blanks may alternate, so one loop strips both. " ..Show 1/2 " loses its slash above
    // and its first three characters here, and ends as "Show 12". A name of ".." becomes empty, so
    // it cannot lead getChildFile to the parent folder; callers must handle an empty result.
    while (name.isNotEmpty() && (name[0] == '.' || juce::CharacterFunctions::isWhitespace(name[0])))
        name = name.substring(1);
    return name.trimEnd();
}

// Both outlines are stroked into closed shapes first, so box and pencil form one path under one
// fill. createStrokedPath may take the same path as source and target.
std::unique_ptr<juce::Drawable> EditIcon()
{
    juce::Path box;
    box.addRoundedRectangle(1.0f, 4.0f, 14.0f, 15.0f, 2.0f);
    juce::PathStrokeType(1.5f).createStrokedPath(box, box);
    juce::Path pencil;
    pencil.startNewSubPath(8.0f, 12.0f);
    pencil.lineTo(17.0f, 2.0f);
    juce::PathStrokeType(2.5f).createStrokedPath(pencil, pencil);
    box.addPath(pencil);
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath(box);
    juce::ColourGradient fill(juce::Colours::white, 0.0f, 0.0f, juce::Colours::white, 19.0f, 0.0f, false);
    // The gradient runs across 19 units, so the grey lies at 0.56 * 19, about x = 10.6.
    fill.addColour(0.56, juce::Colour(0xFFC1C1C1u));
    icon->setFill(juce::FillType(fill));
    return icon;
}

} // namespace

// The colour picker must exist before the closing OnSelectionChanged(-1), which uses it. The
// options start as CUSTOM, WAV, 48 kHz, 256 kbps and OFF, with the panel disabled. The library's
// signals stay unconnected until active becomes true.
ExportPanel::ExportPanel(AudioExporter& e, PodcastsContent& lib, FilePlayer& p, sigslot::signal_st<>& del)
    : exporter(e), library(lib), player(p), deleteRequested(del)
{
    static const char* const rowKeys[numRows] = { "PLATFORM", "FORMAT", "FREQUENCY", "QUALITY", "LOUDNESS(LUFS)" };
    for (int r = 0; r < numRows; ++r)
    {
        rowLabels[r].setText(TRANS(rowKeys[r]), juce::dontSendNotification);
        rowLabels[r].setFont(GetFont(0, 14.0f));
        rowLabels[r].setJustificationType(juce::Justification::centredRight);
        addAndMakeVisible(rowLabels[r]);
        auto& c = combos[r];
        c.setJustificationType(juce::Justification::centred);
        c.setColour(juce::ComboBox::outlineColourId, juce::Colour(0x00000000u));
        c.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xFF131313u));
        c.setColour(juce::ComboBox::buttonColourId, juce::Colour(0xFF3D8AE4u));
        c.setColour(juce::ComboBox::arrowColourId, juce::Colour(0xFF131313u));
        addAndMakeVisible(c);
    }
    combos[platformRow].addItem(TRANS("CUSTOM"), 1);
    // Id 1 is CUSTOM and JUCE keeps id 0 for no selection, so preset i gets id i + 2.
    for (size_t i = 0; i < ExportPlatformPresets.size(); ++i)
        combos[platformRow].addItem(ExportPlatformPresets[i].name, static_cast<int>(i) + 2);
    combos[formatRow].addItem(TRANS("WAV"), 1);
    combos[formatRow].addItem(TRANS("MP3"), 2);
    combos[frequencyRow].addItem("48 kHz", 48000);
    combos[frequencyRow].addItem("44.1 kHz", 44100);
    for (int kbps : { 128, 192, 256, 320 })
        combos[qualityRow].addItem(juce::String(kbps) + " kbps", kbps);
    combos[loudnessRow].addItem(TRANS("OFF"), 1);
    // Id and loudness convert both ways by -id - 10: id 2 is -12, id 4 is -14, id 15 is -25.
    // GetSettings and comboBoxChanged repeat this formula, so all three must change together.
    for (int id = 2; id <= 15; ++id)
        combos[loudnessRow].addItem(juce::String::formatted("%d LuFs", -id - 10), id);
    combos[platformRow].addListener(this);
    combos[formatRow].addListener(this);

    nameLabel.setFont(GetFont(0, 18.0f));
    nameLabel.setEditable(true, false, false);
    nameLabel.addListener(this);
    addAndMakeVisible(nameLabel);
    auto icon = EditIcon();
    editButton.setImages(icon.get());
    editButton.addListener(this);
    addAndMakeVisible(editButton);
    for (auto* l : { &dateLabel, &kindLabel, &durationLabel })
    {
        l->setFont(GetFont(0, 14.0f));
        l->setColour(juce::Label::textColourId, juce::Colour(0x80FFFFFFu));
        addAndMakeVisible(*l);
    }
    dateLabel.setJustificationType(juce::Justification::centredLeft);
    kindLabel.setJustificationType(juce::Justification::centred);
    durationLabel.setJustificationType(juce::Justification::centredRight);

    colourPicker = std::make_unique<ColourPicker>(palette, colourIndex);
    addAndMakeVisible(*colourPicker);

    exportButton.setButtonText(TRANS("EXPORT"));
    deleteButton.setButtonText(TRANS("DELETE"));
    for (auto [button, colour] : { std::pair { &exportButton, 0xFF3D8AE4u }, std::pair { &deleteButton, 0xFFC82A1Du } })
    {
        button->setColour(juce::TextButton::buttonColourId, juce::Colour(colour));
        button->setColour(juce::TextButton::buttonOnColourId, juce::Colour(colour));
        button->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        button->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
        button->addListener(this);
        addAndMakeVisible(*button);
    }

    // Asynchronous, so comboBoxChanged first runs from the message loop after construction and
    // then sets which rows are enabled.
    combos[platformRow].setSelectedId(1, juce::sendNotificationAsync);
    combos[formatRow].setSelectedId(1, juce::sendNotificationAsync);
    combos[frequencyRow].setSelectedId(48000, juce::sendNotificationAsync);
    combos[qualityRow].setSelectedId(256, juce::sendNotificationAsync);
    combos[loudnessRow].setSelectedId(1, juce::sendNotificationAsync);

    // The program's own folder chooser: it lists folders by their bytes, which the toolkit's browser cannot.
    chooseFolder = [](std::function<void(const juce::File&)> done) {
        done(SoundFileChooser::RunForFolder(TRANS("EXPORT_DIRECTORY_CHOOSER"), plexo::UserDocumentsFolder()));
    };

    activeConnection = active.Changed.connect([this](bool b) { OnActiveChanged(b); });
    colourConnection = colourIndex.Changed.connect([this](int k) { OnColourIndexChanged(k); });
    OnSelectionChanged(-1);
}

ExportPanel::~ExportPanel()
{
    selectionConnection.disconnect();
    itemsConnection.disconnect();
}

void ExportPanel::OnActiveChanged(bool b)
{
    // Dropping the old connections first keeps a second call with true from subscribing twice, and
    // it is all that false needs.
    selectionConnection.disconnect();
    itemsConnection.disconnect();
    if (!b)
        return;
    selectionConnection = library.selected.Changed.connect([this](int32_t i) { OnSelectionChanged(i); });
    itemsConnection = library.itemsChanged.connect([this](int32_t i) { OnItemChanged(i); });
    // The selection may have moved while the panel was inactive and heard nothing, so it is read
    // afresh.
    OnSelectionChanged(library.selected.Get());
}

// Index -1 means no recording: the name is cleared, the picker dimmed and the panel disabled,
// while the other labels keep their old text but are hidden.
void ExportPanel::OnSelectionChanged(int i)
{
    const bool some = i != -1;
    if (!some)
    {
        nameLabel.setText({}, juce::dontSendNotification);
        colourPicker->setAlpha(0.5f);
    }
    else
    {
        const auto& item = GetLibraryItem(library, i);
        nameLabel.setText(plexo::ShownText(GetRecordingDisplayName(item.name, item.uid)), juce::dontSendNotification);
        dateLabel.setText(GetRecordingDateText(item.creation, now(), 0, false),
                          juce::dontSendNotification);
        kindLabel.setText(TRANS(item.multichannel ? "MULTI_TRACK" : "STEREO"), juce::dontSendNotification);
        durationLabel.setText(FormatDuration(item.duration, false, false), juce::dontSendNotification);
        int index = -1;
        const auto& colours = palette.Get();
        // The item holds its colour as a signed number, negative for an opaque colour, so it is
        // compared as unsigned. The first equal palette entry wins, and a colour outside the
        // palette leaves -1.
        for (size_t k = 0; k < colours.size(); ++k)
            if (colours[k].getARGB() == static_cast<uint32_t>(item.colour))
            {
                index = static_cast<int>(k);
                break;
            }
        // This can call OnColourIndexChanged, but that returns on -1, and a matched colour equals
        // the stored one, so merely showing the selected recording writes nothing back.
        colourIndex.Set(index);
        colourPicker->setAlpha(1.0f);
    }
    setEnabled(some);
    nameLabel.setEnabled(some);
    for (juce::Component* c : { static_cast<juce::Component*>(&editButton), static_cast<juce::Component*>(&dateLabel),
                                static_cast<juce::Component*>(&kindLabel), static_cast<juce::Component*>(&durationLabel) })
        c->setVisible(some);
}

void ExportPanel::OnItemChanged(int i)
{
    if (i == library.selected.Get())
        OnSelectionChanged(i);
}

// Both a choice in the picker and OnSelectionChanged's own Set arrive here. The bounds checks
// cover no selection, a colour outside the palette and an empty palette; the comparison below lets
// only a real change reach the library.
void ExportPanel::OnColourIndexChanged(int k)
{
    const int selected = library.selected.Get();
    const auto& colours = palette.Get();
    if (selected < 0 || selected >= static_cast<int>(library.items.size()) || k < 0
        || k >= static_cast<int>(colours.size()))
        return;
    const auto argb = static_cast<int32_t>(colours[static_cast<size_t>(k)].getARGB());
    if (library.items[static_cast<size_t>(selected)].colour != argb)
        library.SetItemColour(selected, argb);
}

AudioExporter::ExportSettings ExportPanel::GetSettings() const
{
    AudioExporter::ExportSettings s;
    s.extension = combos[formatRow].getSelectedId() == 1 ? ".wav" : ".mp3";
    s.sampleRate = static_cast<double>(combos[frequencyRow].getSelectedId());
    s.kbps = combos[qualityRow].getSelectedId();
    s.bitDepth = 24;
    const int loudness = combos[loudnessRow].getSelectedId();
    // OFF (id 1) becomes 0; id 6 becomes -6 - 10 = -16.
    s.lufs = loudness == 1 ? 0 : -loudness - 10;
    return s;
}

// Runs for the PLATFORM and FORMAT rows alike. A preset overwrites the rows and locks them; CUSTOM
// unlocks them with the preset's values left in as a starting point. Id 6, for example, is the
// preset at index 4: MP3, 44100, 192 kbps and loudness id 16 - 10 = 6, shown as -16.
void ExportPanel::comboBoxChanged(juce::ComboBox*)
{
    const int p = combos[platformRow].getSelectedId();
    if (p >= 2 && p - 2 < static_cast<int>(ExportPlatformPresets.size()))
    {
        const auto& preset = ExportPlatformPresets[static_cast<size_t>(p - 2)];
        // Set without notification, since a change of FORMAT would call this method again.
        combos[formatRow].setSelectedId(preset.extension == ".wav" ? 1 : 2, juce::dontSendNotification);
        combos[frequencyRow].setSelectedId(static_cast<int>(preset.sampleRate), juce::dontSendNotification);
        if (preset.kbps != 0)
            combos[qualityRow].setSelectedId(preset.kbps, juce::dontSendNotification);
        combos[loudnessRow].setSelectedId(-preset.lufs - 10, juce::sendNotificationAsync);
    }
    const bool custom = p == 1;
    combos[formatRow].setEnabled(custom);
    combos[frequencyRow].setEnabled(custom);
    combos[loudnessRow].setEnabled(custom);
    combos[qualityRow].setEnabled(custom && combos[formatRow].getSelectedId() == 2);
}

// The label makes a new editor for each edit, so colours and filter are set every time. The editor
// owns the filter, which limits typed input to 19 characters.
void ExportPanel::editorShown(juce::Label*, juce::TextEditor& editor)
{
    editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0x00000000u));
    editor.setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(0xFF000000u));
    editor.setInputFilter(new juce::TextEditor::LengthAndCharacterRestriction(19, {}), true);
}

// The rename happens here, as labelTextChanged does nothing. NameAfterEdit gets the stored name as
// well as the typed text, because the label shows a ShownText version that may differ from what is
// stored.
void ExportPanel::editorHidden(juce::Label* label, juce::TextEditor& editor)
{
    if (label != &nameLabel)
        return;
    const int selected = library.selected.Get();
    library.SetItemName(selected, plexo::NameAfterEdit(GetLibraryItem(library, selected).name, editor.getText()));
    if (editor.getText().isEmpty())
    {
        const auto& item = GetLibraryItem(library, selected);
        nameLabel.setText(plexo::ShownText(GetRecordingDisplayName(item.name, item.uid)), juce::dontSendNotification);
    }
    // The label copies the editor's text after this; let it copy what the rename left on the label.
    editor.setText(nameLabel.getText(), false);
}

void ExportPanel::buttonClicked(juce::Button* button)
{
    if (button == &deleteButton)
        deleteRequested();
    else if (button == &editButton)
        nameLabel.showEditor();
    else if (button == &exportButton)
        StartExport();
}

// Only Delete without modifiers is taken. Repeats of a held key also return true, so they go no
// further up the component tree.
bool ExportPanel::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::deleteKey)
        return false;
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    if (heldDelete.Pressed()) // held down, it asks once
        deleteRequested();
    return true;
}

bool ExportPanel::keyStateChanged(bool)
{
    heldDelete.StateChanged();
    return false;
}

void ExportPanel::focusLost(FocusChangeType)
{
    heldDelete.Reset(); // a release while elsewhere is never seen here
}

void ExportPanel::focusOfChildComponentChanged(FocusChangeType)
{
    // Focus moving from one child to another keeps the held state; it is dropped once neither the
    // panel nor a child has the focus.
    if (!hasKeyboardFocus(true))
        heldDelete.Reset();
}

void ExportPanel::StartExport()
{
    if (exporter.state.load() != AudioExporter::Idle)
        return;
    // The answer may come after the panel is gone, so the callback holds a SafePointer, which then
    // turns null.
    juce::Component::SafePointer<ExportPanel> self(this);
    chooseFolder([self](const juce::File& folder) {
        if (self != nullptr)
            self->OnFolderChosen(folder);
    });
}

void ExportPanel::OnFolderChosen(const juce::File& folder)
{
    // An empty File is a cancel. The exporter's state is tested again, as an export may have
    // started while the chooser was open. Playback stops only after all these checks have passed.
    if (folder == juce::File() || !plexo::PathIsUsable(folder) || !folder.isDirectory()
        || exporter.state.load() != AudioExporter::Idle)
        return;
    player.Stop();
    const int selected = library.selected.Get();
    exporter.settings.Set(GetSettings());
    std::vector<AudioExporter::ExportItem> items;
    juce::File madeFolder;
    if (selected >= 0 && selected < static_cast<int>(library.items.size()))
        items = BuildExportItems(library.items[static_cast<size_t>(selected)], folder, nameLabel.getText(),
                                 &madeFolder);
    // The exporter removes the track folder again when the export leaves nothing in it.
    exporter.Export(items, madeFolder);
}

// A stereo recording's file is named after the label, directly in the folder: Show.wav, or
// Show2.wav if that exists. A multichannel one gets a new folder of that name (Show, then Show2),
// in which the tracks keep their own file names. Only the new folder is created here; the files
// are merely named.
std::vector<AudioExporter::ExportItem> ExportPanel::BuildExportItems(const PodcastsContent::Item& item,
                                                                     const juce::File& folder,
                                                                     const juce::String& nameText,
                                                                     juce::File* madeFolder)
{
    auto name = SafeFileName(nameText);
    // A label of nothing but dots, blanks or separators leaves no name, so one built from the uid
    // is used.
    if (name.isEmpty())
        name = SafeFileName(GetRecordingDisplayName({}, item.uid));
    auto dest = folder;
    if (item.multichannel)
    {
        dest = folder.getChildFile(name);
        if (dest.exists())
            dest = dest.getNonexistentSibling(false);
        // madeFolder is set only after the folder was created, so the exporter is not told to
        // clean up one that this call did not make.
        if (dest.createDirectory().wasOk() && madeFolder != nullptr)
            *madeFolder = dest;
    }
    // The tracks are the files of the recording's own type: WAV, or MP3 when it was recorded compressed.
    const auto type = juce::File(item.path).getFileExtension();
    juce::Array<juce::File> files;
    for (const auto& track : plexo::ListFolder(juce::File(item.folder),
                                               { juce::File::findFiles, (type.isNotEmpty() ? type : ".wav").toStdString() }))
        files.add(track);
    files.sort();
    // With no track found, the recording's own file is still asked for: the exporter then says why it
    // cannot be exported (missing, or not sound), rather than the export ending with nothing.
    if (files.isEmpty() && juce::File::isAbsolutePath(item.path))
        files.add(juce::File(item.path));
    std::vector<AudioExporter::ExportItem> items;
    for (const auto& f : files)
    {
        auto target = item.multichannel ? dest.getChildFile(f.getFileName())
                                        : folder.getChildFile(name + f.getFileExtension());
        if (target.exists())
            target = target.getNonexistentSibling(false);
        AudioExporter::ExportItem e;
        e.sources.add(f.getFullPathName());
        e.destination = target.getFullPathName();
        // Only the recording's own file is marked for normalising; other tracks found in its
        // folder are not.
        e.normalise = f.getFullPathName() == item.path;
        items.push_back(std::move(e));
    }
    return items;
}

void ExportPanel::paint(juce::Graphics& g)
{
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF525252u), 0.0f, 0.0f, juce::Colour(0xFF262626u), 0.0f,
                                           static_cast<float>(getHeight()), false));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
}

// At full width the left column is 382 - 24 = 358 wide: label 120, gap 12, combo 226. Rows start
// at 12 + 32 * r, so the fifth spans 140 to 160. In a smaller panel the intersections shrink or
// empty the bounds instead of letting them spill out.
void ExportPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    auto left = juce::Rectangle<int>(0, 0, std::min(w, 382), h).withTrimmedRight(24);
    for (int r = 0; r < numRows; ++r)
    {
        auto row = juce::Rectangle<int>(left.getX(), 12 + 32 * r, left.getWidth(), 20).getIntersection(left);
        rowLabels[r].setBounds(row.removeFromLeft(120));
        row.removeFromLeft(12);
        combos[r].setBounds(row);
    }
    auto right = juce::Rectangle<int>(w - 253, 0, 253, h).getIntersection(getLocalBounds()).withTrimmedRight(19);
    right.removeFromTop(13);
    auto nameRow = right.removeFromTop(25);
    editButton.setBounds(nameRow.removeFromRight(19).withSizeKeepingCentre(19, 19));
    nameLabel.setBounds(nameRow);
    right.removeFromTop(16);
    auto infoRow = right.removeFromTop(19);
    dateLabel.setBounds(infoRow.removeFromLeft(90));
    kindLabel.setBounds(infoRow.removeFromLeft(100));
    durationLabel.setBounds(infoRow);
    right.removeFromTop(19);
    colourPicker->setBounds(right.removeFromTop(24));
    right.removeFromTop(12);
    auto buttons = right.removeFromTop(31);
    const int half = (buttons.getWidth() - 16) / 2;
    deleteButton.setBounds(buttons.removeFromLeft(half));
    exportButton.setBounds(buttons.removeFromRight(half));
}
