/*
 * Shows the library's recordings as rows in a scrolling list and keeps row i standing for library
 * entry i. While the view is active it listens to the library: the allItems signal rebuilds the
 * rows, a single index refreshes one row's colour and name, and a selection change stops the
 * player and hands it the new path. User actions go the other way: a click sets library.selected,
 * and an edited name runs through the row's name property and RenameItem into the library. The
 * rows paint no background, so the selection highlight drawn by the list shows through them.
 */
#include "ui/recordings/Recordings.h"

#include "core/ShownText.h"
#include "audio/formats/TimeTexts.h"
#include "ui/toolkit/BrandFonts.h"

#include <string>

namespace {

const juce::Colour selectedText { 0xFFFFFFFFu };
const juce::Colour unselectedText { 0xFF696969u };

void SetTextColour(Recordings::Item& item, bool selected)
{
    const auto c = selected ? selectedText : unselectedText;
    for (auto* label : { &item.nameLabel, &item.kindLabel, &item.dateLabel, &item.durationLabel })
        label->setColour(juce::Label::textColourId, c);
}

} // namespace

const PodcastsContent::Item& GetLibraryItem(const PodcastsContent& library, int index)
{
    // The static empty item gives the returned reference something that outlives the call when the
    // index is bad, such as -1 for no selection.
    static const PodcastsContent::Item none;
    if (index < 0 || index >= static_cast<int>(library.items.size()))
        return none;
    return library.items[static_cast<size_t>(index)];
}

juce::String GetRecordingDisplayName(const juce::String& name, int32_t uid)
{
    if (name.isNotEmpty())
        return name;
    // The cast shows a negative uid as a large positive number: -1 reads 4294967295.
    return TRANS("RECORDING") + " " + juce::String(static_cast<uint32_t>(uid));
}

juce::String GetRecordingDateText(int64_t creation, int64_t nowMillis, std::uint8_t timeStyle, bool asciiOnly)
{
    auto text = FormatDateTime(juce::Time(creation), timeStyle);
    // The match is on text: a moment reads as today when its formatted text contains what style 0
    // gives for now. An empty search text is skipped.
    const auto today = FormatDateTime(juce::Time(nowMillis), 0);
    if (today.isNotEmpty() && text.contains(today))
        text = text.replace(today, TRANS("TODAY"));
    if (!asciiOnly)
        return text;
    // This pass runs after the replacement, so a translated word for today is filtered too. It
    // steps by character and not by byte, so a letter such as é, two bytes in UTF-8, leaves one
    // blank.
    std::string out;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        out += (*p < 128) ? static_cast<char>(*p) : ' ';
    return juce::String(out.data(), out.size());
}

Recordings::Item::Item(int32_t itemUid) : uid(itemUid)
{
    nameLabel.setFont(GetFont(1, 14.0f));
    nameLabel.setJustificationType(juce::Justification::centredLeft);
    nameLabel.setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // A single click stays free for selecting the row. The last false means that losing the focus
    // keeps the edit instead of discarding it.
    nameLabel.setEditable(false, true, false);
    nameLabel.addListener(this);
    kindLabel.setFont(GetFont(0, 13.0f));
    kindLabel.setJustificationType(juce::Justification::centredLeft);
    dateLabel.setFont(GetFont(0, 13.0f));
    dateLabel.setJustificationType(juce::Justification::centredLeft);
    durationLabel.setFont(GetFont(0, 13.0f));
    durationLabel.setJustificationType(juce::Justification::centredRight);
    for (auto* label : { &nameLabel, &kindLabel, &dateLabel, &durationLabel })
    {
        label->setBufferedToImage(true);
        addAndMakeVisible(*label);
    }
}

void Recordings::Item::paint(juce::Graphics& g)
{
    g.setColour(colour.Get());
    g.fillRoundedRectangle(12.0f, 8.0f, 7.0f, static_cast<float>(getHeight() - 16), 3.0f);
}

void Recordings::Item::resized()
{
    // The text starts at 34, clear of the colour bar that ends at 19. In a 77 pixel row the three
    // lines take 12 + 20 + 18 + 18 = 68, which leaves 9 below.
    auto block = getLocalBounds().withTrimmedLeft(34).withTrimmedTop(12).withTrimmedRight(10);
    nameLabel.setBounds(block.removeFromTop(20));
    kindLabel.setBounds(block.removeFromTop(18));
    auto row = block.removeFromTop(18);
    durationLabel.setBounds(row.removeFromRight(60));
    dateLabel.setBounds(row);
}

void Recordings::Item::editorShown(juce::Label*, juce::TextEditor& editor)
{
    editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(0xFF000000u));
    // Names are limited to 19 characters, and the empty set allows any character. The editor owns
    // the filter and deletes it because of the true.
    editor.setInputFilter(new juce::TextEditor::LengthAndCharacterRestriction(19, {}), true);
}

void Recordings::Item::editorHidden(juce::Label*, juce::TextEditor& editor)
{
    // Setting the property runs the handlers connected in OnContentChanged: one rewrites the
    // label, the other calls RenameItem.
    name.Set(plexo::NameAfterEdit(name.Get(), editor.getText()));
    // The label copies the editor's text after this; let it copy what the rename left on the label.
    editor.setText(nameLabel.getText(), false);
}

Recordings::Recordings(PodcastsContent& lib, FilePlayer& filePlayer) : library(lib), player(filePlayer)
{
    setOpaque(true);
    viewport.setOpaque(false);
    addAndMakeVisible(viewport);
    addAndMakeVisible(content);
    // The false leaves ownership with this class, as content is a member and must not be deleted
    // by the viewport.
    viewport.setViewedComponent(&content, false);
    activeConnection = active.Changed.connect([this](bool v) { OnActiveChanged(v); });
}

Recordings::~Recordings()
{
    itemsConnection.disconnect();
    selectionConnection.disconnect();
    // This detaches the rows without deleting them; they still belong to items.
    content.removeAllChildren();
}

Recordings::Item* Recordings::GetItem(int index) const
{
    return index >= 0 && index < GetNumItems() ? items[static_cast<size_t>(index)].get() : nullptr;
}

void Recordings::OnActiveChanged(bool v)
{
    // Dropping the old connections first keeps a repeated activation from connecting twice. An
    // inactive list keeps its rows as they were until the next activation rebuilds them.
    itemsConnection.disconnect();
    selectionConnection.disconnect();
    if (!v)
        return;
    // The refresh comes before the connections, so the full update below covers its result once.
    // The rows must exist before the selection is handed to them.
    library.contents.refresh();
    itemsConnection = library.itemsChanged.connect([this](int32_t index) { OnContentChanged(index); });
    selectionConnection = library.selected.Changed.connect([this](int32_t index) { OnSelectionChanged(index); });
    OnContentChanged(PodcastsContent::allItems);
    OnSelectionChanged(library.selected.Get());
}

void Recordings::OnContentChanged(int index)
{
    if (index == PodcastsContent::allItems)
    {
        // The scroll position is read before the rows go and restored after resized has given
        // content its new height, as the viewport limits the position to the content's size.
        const int y = viewport.getViewPositionY();
        content.removeAllChildren();
        items.clear();
        // One clock reading serves the whole rebuild, so the rows agree on which day is today even
        // across midnight.
        const auto today = now();
        for (size_t k = 0; k < library.items.size(); ++k)
        {
            const auto& entry = library.items[k];
            auto item = std::make_unique<Item>(entry.uid);
            auto* raw = item.get();
            // Capturing the raw pointer is tied to the row's life: the connections are members of
            // the row, declared after its properties, and are cut before those are destroyed.
            raw->selectedConnection = raw->selected.Changed.connect([raw](bool s) {
                SetTextColour(*raw, s);
                raw->repaint();
            });
            raw->nameConnection = raw->name.Changed.connect([raw](const juce::String& n) {
                raw->nameLabel.setText(plexo::ShownText(GetRecordingDisplayName(n, raw->uid)), juce::dontSendNotification);
            });
            raw->colourConnection = raw->colour.Changed.connect([raw](const juce::Colour&) { raw->repaint(); });
            // The label is filled here so that an unnamed entry shows its display name without
            // depending on a signal from setting an empty name over an empty one.
            raw->nameLabel.setText(GetRecordingDisplayName({}, raw->uid), juce::dontSendNotification);
            raw->kindLabel.setText(TRANS(entry.multichannel ? "MULTI_TRACK" : "STEREO"), juce::dontSendNotification);
            raw->dateLabel.setText(GetRecordingDateText(entry.creation, today, 1, true), juce::dontSendNotification);
            raw->durationLabel.setText(FormatDuration(entry.duration, false, false), juce::dontSendNotification);
            SetTextColour(*raw, false);
            raw->selected.Set(static_cast<int>(k) == library.selected.Get());
            raw->colour.Set(juce::Colour(static_cast<uint32_t>(entry.colour)));
            raw->name.Set(entry.name);
            const int position = static_cast<int>(k);
            // Connected after the name is filled in, so building a row does not write to the
            // library. The captured position holds until the next rebuild.
            raw->renameConnection = raw->name.Changed.connect([this, position](const juce::String&) {
                RenameItem(position);
            });
            // The true passes on events from the row's labels as well, so a click on the text also
            // reaches mouseUp.
            raw->addMouseListener(this, true);
            raw->setVisible(true);
            content.addAndMakeVisible(*raw);
            items.push_back(std::move(item));
        }
        resized();
        viewport.setViewPosition(0, y);
        return;
    }
    if (index >= 0 && index < GetNumItems())
    {
        const auto& entry = GetLibraryItem(library, index);
        auto& item = *items[static_cast<size_t>(index)];
        item.colour.Set(juce::Colour(static_cast<uint32_t>(entry.colour)));
        item.name.Set(entry.name);
        // A name cleared here or anywhere else is stored as the display name.
        if (entry.name.isEmpty())
            library.SetItemName(index, GetRecordingDisplayName({}, entry.uid));
    }
}

void Recordings::OnSelectionChanged(int index)
{
    player.Stop();
    const int current = library.selected.Get();
    // With nothing selected the player gets an empty path instead of keeping the last recording.
    player.path.Set(current == -1 ? juce::String() : GetLibraryItem(library, current).path);
    for (int i = 0; i < GetNumItems(); ++i)
        items[static_cast<size_t>(i)]->selected.Set(i == index);
    // The highlight belongs to the list's own paint, so repainting the rows alone would not move
    // it.
    repaint();
}

void Recordings::RenameItem(int index)
{
    auto* item = GetItem(index);
    // Stops the echo when a name arrives from the library: OnContentChanged sets the property,
    // which calls back here with equal names.
    if (item == nullptr || GetLibraryItem(library, index).name == item->name.Get())
        return;
    library.SetItemName(index, item->name.Get());
}

void Recordings::mouseUp(const juce::MouseEvent& e)
{
    // A release more than 10 pixels from the press counts as a drag and leaves the selection
    // alone; exactly 10 is still a click.
    if (juce::roundToInt(e.getDistanceFromDragStart()) > clickSlop)
        return;
    // The event may come from a label inside a row, so the point is converted to content
    // coordinates, which also takes in the scroll offset. If no row contains it, the selection
    // becomes -1.
    const auto point = content.getLocalPoint(e.eventComponent, e.getPosition());
    int found = -1;
    for (int i = 0; i < GetNumItems(); ++i)
        if (items[static_cast<size_t>(i)]->getBounds().contains(point))
        {
            found = i;
            break;
        }
    library.selected.Set(found);
}

void Recordings::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF1E1E1Eu));
    const int index = library.selected.Get();
    if (auto* item = GetItem(index))
    {
        const auto r = getLocalArea(item, item->getLocalBounds()).toFloat();
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF525252u), 0.0f, r.getY(), juce::Colour(0xFF262626u),
                                               0.0f, r.getBottom(), false));
        g.fillRoundedRectangle(r, 4.0f);
    }
}

void Recordings::resized()
{
    viewport.setBounds(9, 26, std::max(getWidth() - 18, 0), std::max(getHeight() - 26 - 16, 0));
    // The scroll bar's width is set aside whether or not it shows, so rows keep their width when
    // it appears. Three rows make content 3 * 77 = 231 high.
    const int width = std::max(viewport.getWidth() - viewport.getScrollBarThickness(), 0);
    content.setSize(width, rowHeight * GetNumItems());
    for (int i = 0; i < GetNumItems(); ++i)
        items[static_cast<size_t>(i)]->setBounds(0, rowHeight * i, std::max(width - 7, 0), rowHeight);
}
