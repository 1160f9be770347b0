#pragma once
// The dialog that asks for one sound file. It lists folders by their bytes, as the system gives them: JUCE's own
// file browser names every entry through a string it measures one way and copies another, so a name that is no
// UTF-8 (an overlong form, a byte of a legacy encoding) damages its heap, and a folder whose path holds such a
// byte lists as empty. Here such names are listed as the window shows them ("?" for each byte it cannot show),
// and a file chosen among them goes back with its path's bytes unchanged, for the importer to refuse by name.
// In its folder mode it lists folders only and answers with a folder: the one selected, the one shown, or one
// whose path is typed into its path field; a folder whose path is no UTF-8 is not taken, and says why, in a
// note shown whole above its buttons. The path field takes the keys as soon as the dialog is on the screen,
// and shows the folder's path selected, so what the user types replaces it.

#include "ui/toolkit/KeyboardFocus.h"
#include "ui/toolkit/WholeNote.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>
#include <vector>

class SoundFileChooser : public juce::Component,
                         public juce::ListBoxModel,
                         public juce::Button::Listener,
                         private juce::ComponentListener,
                         private juce::FocusChangeListener
{
public:
    enum class Mode
    {
        File,  ///< answers with a file matching the patterns
        Folder ///< answers with a folder
    };

    /** One entry of the folder shown: its name's bytes, and whether it is a folder. */
    struct Entry
    {
        std::string name;
        bool folder = false;
    };

    /** Shows the folder (the bytes of its absolute path); lists its folders and the files whose extension is
        one of the patterns ("*.wav;*.mp3", matched without regard to case). */
    SoundFileChooser(const std::string& folder, const juce::String& patterns, Mode mode = Mode::File);
    ~SoundFileChooser() override;

    /** Runs the dialog, titled, over the desktop until a file is chosen or the dialog is dismissed; blocks.
        The chosen file, its path as the system's bytes, or juce::File() when cancelled. */
    static juce::File Run(const juce::String& title, const juce::File& startFolder, const juce::String& patterns);

    /** Runs the dialog in its folder mode, as Run does: the folder chosen, or juce::File() when cancelled. The
        dialog stays above the program's other windows until it is answered. */
    static juce::File RunForFolder(const juce::String& title, const juce::File& startFolder);

    /** The folder listed, as bytes; entries in the order shown: folders, then files, each by name. */
    const std::string& Folder() const { return folder; }
    const std::vector<Entry>& Entries() const { return entries; }
    /** The path of the file chosen, as bytes, once one is. */
    const std::optional<std::string>& Chosen() const { return chosen; }

    /** Shows another folder (bytes of an absolute path), its path in the path field selected. */
    void Show(const std::string& folderBytes);
    /** Opens the entry at the row: a folder is shown, a file is chosen and the dialog closes. */
    void Activate(int row);
    /** What Return in the path field does: the path typed (absolute, from "~", or inside the folder shown;
        the text as shown stands for the folder shown) is shown when it is a folder in the file mode, and
        chosen when it is a folder in the folder mode or a file in the file mode. */
    void GoToTypedPath();

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override;
    void returnKeyPressed(int row) override;
    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor pathField;
    plexo::WholeNote note; ///< why a path was not taken
    plexo::Keyless<juce::TextButton> upButton;
    juce::ListBox list;
    plexo::Keyless<juce::TextButton> openButton, cancelButton;

private:
    void Close(int result);
    /** Shows the note (whole, above the buttons) with the text. */
    void Say(const juce::String& text);
    /** The dialog's window, once it is on the screen, takes the display's keyboard focus, and the path field
        the window's, unless another control of the chooser holds it. */
    void TakeKeys();
    void componentBroughtToFront(juce::Component&) override;
    void componentVisibilityChanged(juce::Component&) override;
    void globalFocusChanged(juce::Component* focused) override;
    /** Takes the path as the answer and closes; a folder mode answer whose path is no UTF-8 is refused. */
    void Choose(const std::string& path);
    static juce::File RunDialog(SoundFileChooser& chooser, const juce::String& title);

    Mode mode;
    std::vector<std::string> extensions; // lower case, with the dot
    std::string folder;
    std::vector<Entry> entries;
    std::optional<std::string> chosen;
    juce::Component::SafePointer<juce::Component> watchedWindow;
};
