/*
 * Lets the user browse folders and pick one file or one folder, keeping paths as bytes until the
 * answer becomes a juce::File. Show fills entries from a folder and refreshes the list; clicks,
 * Return and the buttons lead through Activate, GoToTypedPath or buttonClicked either to another
 * Show or to Choose. Choose stores the path in chosen and ends the dialog with result 1, and
 * RunDialog, blocked in the modal loop, then reads it. A path that cannot be taken leaves the
 * dialog open with a note.
 */
#include "ui/pads/SoundFileChooser.h"

#include "core/ShownText.h"
#include "core/UserFolders.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

// Lowers byte by byte, for comparing only. The cast matters because std::tolower is undefined for
// negative values, which bytes above 127 become where char is signed.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

/** ".wav" and ".mp3" from "*.wav;*.mp3", by bytes. */
std::vector<std::string> ExtensionsOf(const juce::String& patterns)
{
    std::vector<std::string> out;
    std::string_view rest = patterns.toRawUTF8();
    while (!rest.empty())
    {
        // For "*.wav;*.mp3" the separator is at 5, so the first pattern is "*.wav", which yields
        // ".wav", and rest becomes "*.mp3". The last pattern has no separator and empties rest,
        // which ends the loop. A pattern without a dot, such as "*", adds nothing.
        const auto end = rest.find_first_of(";,");
        auto pattern = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (const auto dot = pattern.rfind('.'); dot != std::string_view::npos)
            out.push_back(Lower(pattern.substr(dot)));
    }
    return out;
}

bool Matches(const std::string& name, const std::vector<std::string>& extensions)
{
    const auto lower = Lower(name);
    return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) {
        // The name must be longer than the extension, so that something stands before it: "a.wav"
        // is compared from position 1, while a file called just ".wav" does not match.
        return lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    });
}

/** The folder one step up, by bytes; the root stays the root. */
std::string ParentOf(std::string folder)
{
    // Trailing slashes go first, or "/home/me/" would give "/home/me" instead of "/home". A slash
    // at 0, as in "/home", gives the root.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const auto slash = folder.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
}

std::string ChildOf(const std::string& folder, const std::string& name)
{
    // A folder that ends in a slash gets no second one: "/" and "home" make "/home".
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

juce::String BytesText(const std::string& bytes)
{
    return plexo::StringFromBytes(bytes);
}

constexpr int kRowHeight = 22;

bool IsFolderBytes(const std::string& path)
{
    // The error_code form answers false for a path that cannot be examined, where the other form
    // would throw.
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(path), error);
}

bool IsFileBytes(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

} // namespace

// The mode and the extensions are set in the initialisers because Show, called from the body,
// filters the entries by them.
SoundFileChooser::SoundFileChooser(const std::string& startFolder, const juce::String& patterns, Mode theMode)
    : upButton(juce::CharPointer_UTF8("\xe2\x86\x91")), openButton(TRANS("OPEN")), cancelButton(TRANS("CANCEL")),
      mode(theMode), extensions(ExtensionsOf(patterns))
{
    pathField.setMultiLine(false);
    pathField.setSelectAllWhenFocused(false);
    pathField.onReturnKey = [this] { GoToTypedPath(); };
    pathField.onEscapeKey = [this] { Close(0); };
    addAndMakeVisible(pathField);
    note.SetColour(juce::Colour(0xFFFF6B5Au));
    addChildComponent(note);
    for (auto* b : { &upButton, &openButton, &cancelButton })
    {
        b->addListener(this);
        addAndMakeVisible(*b);
    }
    list.setModel(this);
    list.setRowHeight(kRowHeight);
    addAndMakeVisible(list);
    setSize(560, 420);
    Show(startFolder);
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

SoundFileChooser::~SoundFileChooser()
{
    // The desktop and the window keep plain pointers to their listeners, so both are told before
    // this object goes. watchedWindow is a SafePointer and is null when the dialog was deleted
    // first.
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    if (watchedWindow != nullptr)
        watchedWindow->removeComponentListener(this);
    // The list is a member and is destroyed after this body, so it is detached from the model that
    // is going away.
    list.setModel(nullptr);
}

void SoundFileChooser::TakeKeys()
{
    auto* window = getTopLevelComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer == nullptr || !isShowing())
        return;
    // The toolkit asks for the display's focus when the window is made, before it is on the screen, where
    // the display refuses it; and with no window manager nobody gives it later. Asked again once it shows.
    if (!peer->isFocused())
        peer->grabFocus();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // The path field takes the keys only when nothing inside the chooser has them: a list the user
    // has clicked keeps its focus when the window is raised.
    if (focused == nullptr || focused == window || focused == this || !isParentOf(focused))
        pathField.grabKeyboardFocus();
}

void SoundFileChooser::componentBroughtToFront(juce::Component&)
{
    TakeKeys(); // the window was mapped (or raised)
}

void SoundFileChooser::componentVisibilityChanged(juce::Component&)
{
    TakeKeys();
}

// TakeKeys may move the focus to the path field, which brings a second call here; the path field
// is neither the window nor this component, so the exchange ends there.
void SoundFileChooser::globalFocusChanged(juce::Component* focused)
{
    // A window manager that gives the window its focus makes the toolkit focus the window itself.
    if (focused != nullptr && (focused == getTopLevelComponent() || focused == this))
        TakeKeys();
}

void SoundFileChooser::Say(const juce::String& text)
{
    note.SetText(text);
    note.setVisible(true);
    // The note's height depends on its text, and the chooser's own size has not changed, so the
    // layout is asked for directly.
    resized();
}

void SoundFileChooser::Show(const std::string& folderBytes)
{
    folder = folderBytes.empty() ? std::string("/") : folderBytes;
    entries.clear();
    // The entries' names are taken as the bytes the system gives: no step decodes them.
    std::error_code error;
    const std::filesystem::path base(folder);
    // A folder this user may not read is said to be so, not shown empty.
    std::filesystem::directory_iterator it(base, error);
    // Read before the loop, because increment writes to the same error. Other failures, such as a
    // folder that does not exist, list as empty without a note.
    const bool unreadable = error == std::errc::permission_denied;
    // A failing step sets error instead of throwing; the loop then stops and the entries found so
    // far stay.
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error))
    {
        std::string name = it->path().filename().native();
        if (name.empty() || name[0] == '.')
            continue;
        // Each entry has its own error, so one that cannot be examined is left out without ending
        // the listing. Both tests follow symbolic links, so a link to a folder is listed as a
        // folder.
        std::error_code kind;
        if (it->is_directory(kind))
            entries.push_back({ std::move(name), true });
        else if (mode == Mode::File && it->is_regular_file(kind) && Matches(name, extensions))
            entries.push_back({ std::move(name), false });
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder)
            return a.folder;
        // Case is ignored first and the bytes decide between equals, which keeps the order
        // definite: "a", "B", "b".
        const auto la = Lower(a.name), lb = Lower(b.name);
        return la != lb ? la < lb : a.name < b.name;
    });
    // Shown selected: what the user types replaces it (a path of its own, "~/...", or a name inside it).
    pathField.setText(plexo::ShownText(BytesText(folder)), juce::dontSendNotification);
    pathField.setHighlightedRegion({ 0, pathField.getTotalNumChars() });
    if (unreadable)
        Say(TRANS("This folder cannot be read."));
    else if (note.isVisible())
    {
        note.setVisible(false);
        resized();
    }
    list.updateContent();
    // A row number means another entry in the new folder, so the old selection and scroll position
    // are not carried over.
    list.deselectAllRows();
    list.scrollToEnsureRowIsOnscreen(0);
    repaint();
}

void SoundFileChooser::Activate(int row)
{
    if (row < 0 || row >= int(entries.size()))
        return;
    // Copied, so that it stays valid when Show clears entries.
    const auto entry = entries[size_t(row)];
    if (entry.folder)
    {
        Show(ChildOf(folder, entry.name));
        return;
    }
    Choose(ChildOf(folder, entry.name));
}

void SoundFileChooser::GoToTypedPath()
{
    // With "/home/me" shown, "kick.wav" becomes "/home/me/kick.wav", "~/Music" is put under the
    // home folder and "/tmp" is taken as it is. "~bob" is not expanded: it counts as a name inside
    // the folder shown. Blank text stands for the folder shown.
    const juce::String typed = pathField.getText();
    std::string path;
    if (typed == plexo::ShownText(BytesText(folder)))
        path = folder; // the folder shown, whatever bytes its "?" stand for
    else if (const std::string text = typed.trim().toRawUTF8(); text.empty())
        path = folder;
    else if (text.front() == '/')
        path = text;
    else if (text == "~" || text.rfind("~/", 0) == 0)
        path = plexo::HomeBytes() + text.substr(1);
    else
        path = ChildOf(folder, text);
    if (IsFolderBytes(path))
    {
        if (mode == Mode::Folder)
            Choose(path);
        else
            Show(path);
    }
    else if (mode == Mode::File && IsFileBytes(path))
    {
        // A typed file is taken whatever its extension, since the patterns only filter what Show
        // lists.
        Choose(path);
    }
    else
    {
        Say(TRANS("There is no such folder."));
    }
}

void SoundFileChooser::Choose(const std::string& path)
{
    if (mode == Mode::Folder && !plexo::BytesAreUtf8(path))
    {
        // Nothing can be written into a folder the program cannot name to the system as it is.
        Say(TRANS("This folder's name is not UTF-8 text: choose or rename another."));
        return;
    }
    chosen = path;
    Close(1);
}

void SoundFileChooser::Close(int result)
{
    // Outside a DialogWindow nothing is closed, but a path stored by Choose can still be read
    // through Chosen.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(result);
}

int SoundFileChooser::getNumRows()
{
    return int(entries.size());
}

void SoundFileChooser::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= int(entries.size()))
        return;
    const auto& entry = entries[size_t(row)];
    auto& laf = getLookAndFeel();
    if (selected)
        g.fillAll(laf.findColour(juce::DirectoryContentsDisplayComponent::highlightColourId));
    // A look-and-feel without the file browser's methods draws the row without an icon.
    if (auto* images = dynamic_cast<juce::FileBrowserComponent::LookAndFeelMethods*>(&laf))
        if (auto* image = entry.folder ? images->getDefaultFolderImage() : images->getDefaultDocumentFileImage())
            image->drawWithin(g, juce::Rectangle<float>(4.0f, 2.0f, float(height - 4), float(height - 4)),
                              juce::RectanglePlacement::centred, 1.0f);
    g.setColour(laf.findColour(selected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                        : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont(juce::Font(float(height) * 0.65f));
    // In a row 22 high the icon takes 18 by 18 pixels from x 4, and the text starts at 26. The
    // width is held at zero or more for very narrow lists.
    g.drawText(plexo::ShownText(BytesText(entry.name)), height + 4, 0, std::max(width - height - 8, 0), height,
               juce::Justification::centredLeft, true);
}

void SoundFileChooser::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    Activate(row);
}

void SoundFileChooser::returnKeyPressed(int row)
{
    Activate(row);
}

void SoundFileChooser::buttonClicked(juce::Button* button)
{
    if (button == &upButton)
        Show(ParentOf(folder));
    else if (button == &openButton && mode == Mode::Folder)
    {
        // With no row selected the answer is the folder being shown. Every row is a folder in this
        // mode, so a selected row needs no check of its kind.
        const int row = list.getSelectedRow();
        Choose(row >= 0 && row < int(entries.size()) ? ChildOf(folder, entries[size_t(row)].name) : folder);
    }
    else if (button == &openButton)
        Activate(list.getSelectedRow());
    else if (button == &cancelButton)
        Close(0);
}

void SoundFileChooser::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void SoundFileChooser::resized()
{
    auto area = getLocalBounds().reduced(10);
    auto top = area.removeFromTop(28);
    upButton.setBounds(top.removeFromRight(36));
    top.removeFromRight(6);
    pathField.setBounds(top);
    area.removeFromTop(8);
    auto bottom = area.removeFromBottom(30);
    cancelButton.setBounds(bottom.removeFromRight(100));
    bottom.removeFromRight(8);
    openButton.setBounds(bottom.removeFromRight(100));
    area.removeFromBottom(8);
    // The note, when there is one, takes the full width above the buttons and the height its text needs;
    // the list keeps what is left.
    if (note.isVisible())
    {
        // The cap keeps the height of two rows, 44 pixels, out of the note's reach; the gap below
        // comes out of that. At 560 by 420 the area left here is 326 high, so the note gets at
        // most 282.
        const int noteHeight = std::min(note.HeightFor(area.getWidth()), std::max(area.getHeight() - 2 * kRowHeight, 0));
        note.setBounds(area.removeFromBottom(noteHeight));
        area.removeFromBottom(8);
    }
    list.setBounds(area);
}

juce::File SoundFileChooser::Run(const juce::String& title, const juce::File& startFolder,
                                 const juce::String& patterns)
{
    SoundFileChooser chooser(startFolder.getFullPathName().toRawUTF8(), patterns);
    return RunDialog(chooser, title);
}

juce::File SoundFileChooser::RunForFolder(const juce::String& title, const juce::File& startFolder)
{
    SoundFileChooser chooser(startFolder.getFullPathName().toRawUTF8(), {}, Mode::Folder);
    return RunDialog(chooser, title);
}

juce::File SoundFileChooser::RunDialog(SoundFileChooser& chooser, const juce::String& title)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    // The chooser belongs to the caller, which reads the answer after the dialog is gone, so the
    // dialog must not delete it.
    options.content.setNonOwned(&chooser);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = true;
    options.dialogBackgroundColour = chooser.getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    // Above the program's windows that keep themselves on top, until it is answered.
    auto* dialog = options.create();
    dialog->setComponentID("ChooserWindow"); // its title shows in the title bar
    dialog->setAlwaysOnTop(true);
    chooser.watchedWindow = dialog;
    dialog->addComponentListener(&chooser);
    // The last argument has the dialog deleted when it is dismissed, so the pointer is not used
    // after the modal loop.
    dialog->enterModalState(true, nullptr, true);
    chooser.TakeKeys();
    // Any result but 1 counts as cancelled and gives an empty File.
    if (dialog->runModalLoop() != 1 || !chooser.Chosen())
        return {};
    // The path as the system's bytes: a File made by parsing the text would step through them as characters.
    return juce::File::createFileWithoutCheckingPath(BytesText(*chooser.Chosen()));
}
