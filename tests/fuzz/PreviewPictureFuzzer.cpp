// libFuzzer target for the preview picture decoder, whose input is whatever file lies
// where the browser looks for previews. Every input must decode to nothing or to a
// picture within the bounds, without touching memory it shouldn't (the target is
// built with AddressSanitizer). Before the first input the test suite's hostile
// pictures are decoded once, so a plain run checks them too.

#include "support/HostilePictures.h"
#include "ui/widgets/PreviewPicture.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void decode (const void* data, size_t size)
{
    using namespace vestrel::ui::widgets;
    const auto picture = decodePreviewPicture (data, size);

    if (picture.isValid()
        && (static_cast<juce::uint32> (picture.getWidth()) > largestPreviewSide
            || static_cast<juce::uint32> (picture.getHeight()) > largestPreviewSide
            || static_cast<juce::uint64> (picture.getWidth()) * static_cast<juce::uint64> (picture.getHeight()) > largestPreviewPixels))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    using namespace vestrel::testing;
    using vestrel::ui::widgets::largestPreviewSide;

    for (const auto& picture : malformedPictures())
        decode (picture.bytes.getData(), picture.bytes.getSize());

    for (const auto& picture : { decompressionBomb (8'000'000), blackPngDeclaring (1000000, 1000000, 3),
                                 blackPngDeclaring (20000, 20000), blackPngDeclaring (largestPreviewSide + 1, 8),
                                 blackPngDeclaring (8, largestPreviewSide + 1), blackPngDeclaring (1024, 1025),
                                 blackPngDeclaring (largestPreviewSide, 512), blackPngDeclaring (16, 16) })
        decode (picture.getData(), picture.getSize());

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    decode (data, size);
    return 0;
}
