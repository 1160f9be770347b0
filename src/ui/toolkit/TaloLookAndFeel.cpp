// TaloLookAndFeel: construction, colours, buttons, text editors, labels and combo boxes.

#include "ui/toolkit/TaloLookAndFeel.h"

#include "core/ShownText.h"
#include "platform/fonts/FontFamilies.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/EmbeddedPictures.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <cstdint>

namespace {

// Gives the application's controls their default colours and draws its buttons, toggles, labels,
// text editor backgrounds and combo boxes. The constructor parses the chevron pictures and copies
// the colour table into the look-and-feel; the drawing methods then ask each control through
// findColour, so a colour set on a single control wins over the table. Button, label and combo box
// texts pass through ShownText just before painting. The static size helpers hold the button text
// and chevron geometry, so a view that calls them agrees with what is painted here. Disabled
// controls are drawn at half strength, except labels that opt out by component ID.
struct LookColour
{
    int id;
    uint32_t argb;
};

// Applied in this order; every id not listed keeps LookAndFeel_V4's dark scheme.
constexpr LookColour lookColours[] = {
    {juce::TextButton::buttonColourId, 0xFF171717},
    {juce::TextButton::buttonOnColourId, 0xFF262626},
    {juce::TextButton::textColourOnId, 0xFFD9D9D9},
    {juce::TextButton::textColourOffId, 0xFFD9D9D9},
    {juce::ToggleButton::textColourId, 0xFFFFFFFF},
    {juce::TextEditor::backgroundColourId, 0x00000000},
    {juce::TextEditor::textColourId, 0xFFD9D9D9},
    {juce::TextEditor::highlightColourId, 0xFFB7B7B7},
    {juce::TextEditor::highlightedTextColourId, 0xFFD9D9D9},
    {juce::TextEditor::outlineColourId, 0x00000000},
    {juce::TextEditor::focusedOutlineColourId, 0x00000000},
    {juce::TextEditor::shadowColourId, 0x00000000},
    {juce::CaretComponent::caretColourId, 0xFF888888},
    {juce::Label::backgroundColourId, 0x00000000},
    {juce::Label::textColourId, 0xFFD9D9D9},
    {juce::Label::outlineColourId, 0xFFAAAAAA},
    {juce::Label::backgroundWhenEditingColourId, 0x00000000},
    {juce::Label::textWhenEditingColourId, 0xFFD9D9D9},
    {juce::Label::outlineWhenEditingColourId, 0x00000000},
    {juce::ScrollBar::backgroundColourId, 0xFF282828},
    {juce::ScrollBar::thumbColourId, 0xFF3D3D3D},
    {juce::ComboBox::textColourId, 0xFFD9D9D9},
    {juce::ComboBox::backgroundColourId, 0xFF232323},
    {juce::ComboBox::arrowColourId, 0xFFDDDDDD},
    {juce::ComboBox::outlineColourId, 0xB2808080},
    {juce::ListBox::backgroundColourId, 0xFF171717},
    {juce::ListBox::outlineColourId, 0xB2808080},
    {juce::ListBox::textColourId, 0xFF000000},
    {juce::Slider::thumbColourId, 0xFF8888AA},
    {juce::Slider::trackColourId, 0xFF3D3D3D},
    {juce::Slider::rotarySliderFillColourId, 0xFFFFD700},
    {juce::Slider::rotarySliderOutlineColourId, 0x66000000},
    {juce::Slider::textBoxTextColourId, 0x00000000},
    {juce::Slider::textBoxBackgroundColourId, 0x00000000},
    {juce::Slider::textBoxHighlightColourId, 0xFF404243},
    {juce::Slider::textBoxOutlineColourId, 0x00000000},
    {juce::ResizableWindow::backgroundColourId, 0xFF000000},
    {juce::TooltipWindow::backgroundColourId, 0xFF444444},
    {juce::TooltipWindow::textColourId, 0xFFEEEEEE},
    {juce::TooltipWindow::outlineColourId, 0x00000000},
    {juce::LassoComponent<int>::lassoFillColourId, 0x66DDDDDD},
    {juce::LassoComponent<int>::lassoOutlineColourId, 0x99111111},
    {juce::KeyMappingEditorComponent::backgroundColourId, 0x00000000},
    {juce::KeyMappingEditorComponent::textColourId, 0xFF000000},
    {juce::FileSearchPathListComponent::backgroundColourId, 0xFFFFFFFF},
    {juce::FileChooserDialogBox::titleTextColourId, 0xFF000000},
    {juce::DrawableButton::textColourId, 0xFF000000},
    {juce::DrawableButton::backgroundOnColourId, 0x00000000},
    {juce::DrawableButton::backgroundColourId, 0x00000000},
    {juce::AlertWindow::backgroundColourId, 0xFF282828},
    {juce::AlertWindow::textColourId, 0xFFD9D9D9},
    {juce::ProgressBar::backgroundColourId, 0xFF999999},
    {juce::ProgressBar::foregroundColourId, 0xFF009900},
    {juce::PopupMenu::backgroundColourId, 0xFF171717},
    {juce::PopupMenu::textColourId, 0xFFD9D9D9},
    {juce::PopupMenu::highlightedTextColourId, 0xFF171717},
    {juce::PopupMenu::highlightedBackgroundColourId, 0xFFB7B7B7},
    {juce::PopupMenu::headerTextColourId, 0xFF000000},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(std::size(lookColours) == 58);

// createFromImageData returns null for data it cannot parse. The chevrons are later dereferenced
// without a check, so the embedded pictures must be valid.
std::unique_ptr<juce::Drawable> MakeChevron(const char* data, std::size_t size)
{
    return juce::Drawable::createFromImageData(data, size);
}

// The comparison is exact and case-sensitive. A component that was given no ID has an empty one
// and gets the standard look.
bool HasId(const juce::Component& c, const char* id)
{
    return c.getComponentID() == id;
}

} // namespace

TaloLookAndFeel::TaloLookAndFeel(Property<juce::String>& languageProperty) : language(languageProperty)
{
    // Both chevrons must exist before the first combo box is painted, because drawComboBox and the
    // two getters dereference them.
    downChevron = MakeChevron(plexo::chevronDownSvg, plexo::chevronDownSvgSize);
    upChevron = MakeChevron(plexo::chevronUpSvg, plexo::chevronUpSvgSize);
    for (const auto& c : lookColours)
        setColour(c.id, juce::Colour(c.argb));
    // JUCE's static message box functions consult this flag and then show the platform's own box.
    // AlertWindow objects that are created directly are still drawn by this class.
    setUsingNativeAlertWindows(true);
}

TaloLookAndFeel::~TaloLookAndFeel()
{
    upChevron.reset();
    downChevron.reset();
}

juce::Typeface::Ptr TaloLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    // This has to stay ahead of the family lookup below, which depends on the toolkit's list of
    // names.
    plexo::WaitForFontList();
    // A family the toolkit does not list (a brand one, in the box that says it is missing) is drawn in the
    // default face: the toolkit would draw no glyph at all.
    const auto name = font.getTypefaceName();
    // JUCE's placeholder names, such as "<Sans-Serif>", start with '<' and are not in the list, so
    // they go straight to the base class. The lookup is case-sensitive: a family spelt with
    // different capitals counts as unlisted.
    if (name.isNotEmpty() && !name.startsWithChar('<') && !juce::Font::findAllTypefaceNames().contains(name, false))
    {
        // The copy keeps the requested height. Its style is reduced to Bold or Regular, because a
        // style name of the absent family need not exist in the default one; "Bold Italic"
        // therefore becomes plain Bold.
        juce::Font standIn(font);
        standIn.setTypefaceName(juce::Font::getDefaultSansSerifFontName());
        standIn.setTypefaceStyle(font.isBold() ? "Bold" : "Regular");
        return LookAndFeel_V4::getTypefaceForFont(standIn);
    }
    return LookAndFeel_V4::getTypefaceForFont(font);
}

juce::Font TaloLookAndFeel::GetButtonTextFont(const juce::Button& button)
{
    const float h = static_cast<float>(button.getHeight());
    // A 40 pixel button gets 20 point text, or 16.8 with the session edit ID. The floor of 15
    // applies up to a height of 30 for ordinary buttons and up to about 35 for the session one.
    const float factor = HasId(button, "SessionEditButton") ? 0.42f : 0.5f;
    return GetFont(1, juce::jmax(15.0f, h * factor));
}

void TaloLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                           const juce::Colour& backgroundColour, bool, bool down)
{
    // An enabled button keeps the alpha of its background colour. A disabled one has that alpha
    // replaced by 0.5, not multiplied by it.
    const float alpha = button.isEnabled() ? backgroundColour.getFloatAlpha() : 0.5f;
    const auto colour = (down ? backgroundColour.darker(0.1f) : backgroundColour).withAlpha(alpha);
    const float corner = HasId(button, "SessionEditButton") ? 8.0f : 4.0f;
    g.setColour(colour);
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(button.getWidth()),
                           static_cast<float>(button.getHeight()), corner);
}

void TaloLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    // The colour id follows whether the button is held down, not its toggle state. A custom text
    // colour must be set under both ids to stay the same throughout a click.
    auto colour = button.findColour(down ? juce::TextButton::textColourOffId : juce::TextButton::textColourOnId);
    if (!button.isEnabled())
        colour = colour.withAlpha(0.5f);
    g.setColour(colour);
    g.setFont(GetButtonTextFont(button));
    // One line at a minimum scale of 1 means the glyphs are never squeezed; text that is too long
    // ends in an ellipsis.
    g.drawFittedText(plexo::ShownText(button.getButtonText()), 0, 0, button.getWidth(), button.getHeight(),
                     juce::Justification::centred, 1, 1.0f);
}

void TaloLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    // The tick box is a square with a one pixel margin. In a toggle 20 high and 100 wide it
    // measures 18, the text starts at x 28 and has 70 pixels left.
    const float tick = static_cast<float>(h - 2);
    drawTickBox(g, button, 1.0f, 1.0f, tick, tick, button.getToggleState(), button.isEnabled(), highlighted, down);

    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    g.setFont(GetFont(0, 1.0f).withHeight(14.0f));
    // This must follow setColour, which would otherwise reset the opacity.
    if (!button.isEnabled())
        g.setOpacity(0.5f);
    const int x0 = (h - 2) + 10;
    g.drawFittedText(plexo::ShownText(button.getButtonText()), x0, 0, juce::jmax(w - x0 - 2, 0), h,
                     juce::Justification::centredLeft, 10);
}

void TaloLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The table makes this colour transparent, so a background shows only for editors that set
    // their own.
    g.setColour(editor.findColour(juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 8.0f);
}

void TaloLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // This alpha replaces the colours' own alpha further down. That is why fully transparent
    // backgrounds and texts are tested for and skipped first: withAlpha would turn them visible.
    const float alpha = label.isEnabled() || HasId(label, "ignoreEnablement") ? 1.0f : 0.5f;
    const bool editing = label.isBeingEdited();

    auto background = label.findColour(juce::Label::backgroundColourId);
    if (editing)
        background = background.darker(0.05f);
    if (background.getAlpha() != 0)
    {
        g.setColour(background.withAlpha(alpha));
        g.fillAll();
    }

    // While a label is being edited its inline editor shows the text, so only a frame is drawn.
    // Going on would paint the old text behind the editor.
    if (editing)
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
        g.drawRect(label.getLocalBounds(), 1);
        return;
    }

    const auto text = label.findColour(juce::Label::textColourId);
    if (text.isTransparent())
        return;
    g.setColour(text.withAlpha(alpha));
    g.setFont(getLabelFont(label));
    // The left border is applied on both sides, and the top and bottom borders are not used. With
    // a left border of 5, a label 100 wide has 90 pixels for its text.
    const float border = static_cast<float>(label.getBorderSize().getLeft());
    const float w = static_cast<float>(label.getWidth());
    g.drawText(plexo::ShownText(label.getText()), juce::Rectangle<float>(border, 0.0f, w - 2.0f * border,
                                                       static_cast<float>(label.getHeight())),
               label.getJustificationType(), true);
}

// The chevron is centred in a 10 pixel strip that lies 10 pixels in from the right edge. For an
// outlined box of 100 by 20 the inner area spans x 1 to 99, the strip 79 to 89, and the result is
// 10 by 6 at (79, 7). In a very narrow box the strip, and the chevron with it, shrinks towards
// zero width. The one pixel inset must match the one in drawComboBox.
juce::Rectangle<float> TaloLookAndFeel::ComboBoxArrowArea(int width, int height, bool outlined)
{
    auto area = juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    if (outlined)
        area = {1.0f, 1.0f, static_cast<float>(juce::jmax(width - 2, 0)), static_cast<float>(juce::jmax(height - 2, 0))};
    auto rest = area;
    rest.removeFromRight(10.0f);
    const auto strip = rest.removeFromRight(10.0f);
    return juce::Rectangle<float>(juce::jmin(10.0f, strip.getWidth()), 6.0f)
        .withCentre({strip.getCentreX(), area.getCentreY()});
}

void TaloLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();
    auto area = juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));

    const auto outline = box.findColour(juce::ComboBox::outlineColourId);
    const bool outlined = outline.getAlpha() != 0;
    // The outline is a filled shape that the background then covers except for a one pixel rim. An
    // enabled box forces its background opaque, so the outline colour cannot show through the
    // middle.
    if (outlined)
    {
        g.setColour(outline);
        g.fillRoundedRectangle(area, 3.0f);
        area = {1.0f, 1.0f, static_cast<float>(juce::jmax(width - 2, 0)), static_cast<float>(juce::jmax(height - 2, 0))};
    }

    g.setColour(box.findColour(juce::ComboBox::backgroundColourId).withAlpha(enabled ? 1.0f : 0.5f));
    g.fillRoundedRectangle(area, 3.0f);

    const auto& chevron = box.isPopupActive() ? *upChevron : *downChevron;
    chevron.drawWithin(g, ComboBoxArrowArea(width, height, outlined), juce::RectanglePlacement::centred,
                       enabled ? 1.0f : 0.5f);
}

juce::Font TaloLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    if (HasId(box, "SettingsCombo"))
        return GetFont(0, 19.0f);
    // The text grows with the box: a height of 20 gives 15 points.
    return GetFont(0, 0.75f * static_cast<float>(box.getHeight()));
}

void TaloLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The space kept free on the right grows with the height. A box of 120 by 30 gets a label from
    // x 1 to 94, and its chevron starts at 99 when outlined. The font is set here too, because it
    // depends on the height and has to follow a resize.
    label.setBounds(1, 1, box.getWidth() - box.getHeight() + 3, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}
