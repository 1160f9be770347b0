#pragma once
// The application's look-and-feel: the colour scheme, the brand fonts, and the drawing of every JUCE
// control, window frame, alert, menu and tooltip. Variants are chosen by component ID:
//   "SessionEditButton"  text buttons: corner radius 8 and smaller text
//   "SettingsCombo"      combo boxes: fixed 19-point text
//   "ignoreEnablement"   labels: full opacity while disabled
//   "MainWindow"         document windows: the wordmark in the title bar
//   "SettingsWindow"     document windows: the window's name in the title bar
//   "NoOutlinePopover", "SoundPadsPopover", "ColourPickerPopover"   call-out boxes
// Alert buttons are coloured by their (translated) texts.

#include "core/Property.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TaloLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The language property is the application settings'; it must outlive the look-and-feel. */
    explicit TaloLookAndFeel(Property<juce::String>& language);
    ~TaloLookAndFeel() override;

    /** The toolkit's typeface, once a font list started in the background (start-up) is complete. */
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;

    // Buttons, text editors, labels, combo boxes.
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool buttonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;

    // Window frames, alerts, bubbles and call-outs.
    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;
    void positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                       int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                       juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;
    void drawResizableFrame(juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                         int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    juce::Array<int> getWidthsForTextButtons(juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void drawBubble(juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;
    void drawCallOutBoxBackground(juce::CallOutBox&, juce::Graphics&, const juce::Path&,
                                  juce::Image& cachedImage) override;

    // JUCE's own dialogs (the file and folder chooser): their texts in the look-and-feel's text colour.
    juce::AttributedString createFileChooserHeaderText(const juce::String& title,
                                                       const juce::String& instructions) override;

    // Menus, scroll bars, tooltips.
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                       int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void preparePopupMenuWindow(juce::Component& newWindow) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;

    /** A tooltip's text laid out in lines of balanced length at most 250 pixels wide. */
    juce::TextLayout LayoutTooltipText(const juce::String& text, juce::Colour colour);

    /** The bold brand font a text button's text is drawn in (by its height and ID). */
    static juce::Font GetButtonTextFont(const juce::Button& button);

    /** Where a combo box of this size draws its chevron. */
    static juce::Rectangle<float> ComboBoxArrowArea(int width, int height, bool outlined);

    /** Where the wordmark goes in a main window's title bar of this size. */
    static juce::Rectangle<int> WordmarkArea(int w, int h);

    /** Gives an alert button the red or blue colours when its text is one of the styled ones. */
    static void StyleAlertButton(juce::TextButton& button);

    /** The combo-box chevrons (for views that draw one themselves). */
    const juce::Drawable& GetDownChevron() const noexcept { return *downChevron; }
    const juce::Drawable& GetUpChevron() const noexcept { return *upChevron; }

    static constexpr int alertButtonWidth = 112;
    static constexpr int alertButtonHeight = 26;
    static constexpr int titleButtonSize = 14;

private:
    // The settings' language, kept with the look it was built for; fonts read the process-wide code.
    [[maybe_unused]] Property<juce::String>& language;
    std::unique_ptr<juce::Drawable> downChevron;
    std::unique_ptr<juce::Drawable> upChevron;
};
