#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vestrel::testing
{
// Pictures for a person to look at, beside the test binary (build/tests/ui-snapshots).
inline void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile ("ui-snapshots");
    folder.createDirectory();

    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    if (juce::FileOutputStream out (file); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace vestrel::testing
