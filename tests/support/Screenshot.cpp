/*
 * Writes an image, captured screen pixels or a painted component as a PNG in the build's
 * screenshots folder. The pixel and component overloads make a juce::Image and pass it to the
 * image overload, which alone resolves the name and writes. An empty source is passed on as an
 * invalid image, so the path is still returned but nothing is written there.
 */
#include "Screenshot.h"

namespace plexo::test {

juce::File ScreenshotsFolder()
{
    auto folder = juce::File(PLEXO_TEST_BUILD_DIR).getChildFile("screenshots");
    folder.createDirectory();
    return folder;
}

juce::File SaveScreenshot(const juce::Image& image, const juce::String& name)
{
    auto file = ScreenshotsFolder();
    // Each part is made legal on its own, so the slashes still separate folders: "firmware/idle"
    // becomes firmware, then idle.png.
    auto parts = juce::StringArray::fromTokens(name, "/", "");
    parts.removeEmptyStrings();
    for (int i = 0; i < parts.size(); ++i)
        file = file.getChildFile(juce::File::createLegalFileName(parts[i]) + (i + 1 == parts.size() ? ".png" : ""));
    file.getParentDirectory().createDirectory();
    if (! image.isValid())
        return file;
    // FileOutputStream appends to an existing file, so the old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
    {
        juce::PNGImageFormat png;
        png.writeImageToStream(image, out);
    }
    return file;
}

juce::File SaveScreenshot(const ScreenPixels& pixels, const juce::String& name)
{
    if (pixels.IsEmpty())
        return SaveScreenshot(juce::Image(), name);
    juce::Image image(juce::Image::RGB, pixels.width, pixels.height, false);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            image.setPixelAt(x, y, juce::Colour(0xFF000000u | pixels.rgb[static_cast<size_t>(y * pixels.width + x)]));
    return SaveScreenshot(image, name);
}

juce::File SaveScreenshot(juce::Component& component, const juce::String& name)
{
    if (component.getWidth() <= 0 || component.getHeight() <= 0)
        return SaveScreenshot(juce::Image(), name);
    return SaveScreenshot(component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f), name);
}

} // namespace plexo::test
