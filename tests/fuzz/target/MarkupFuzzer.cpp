// Feeds arbitrary bytes to the markup tokenizer, the rich text parser and the
// layout. Broken markup must end in EXMLError or in the plain-text fallback,
// never in a crash, a hang or undefined behaviour.

#include "unit/ImageCache.h"
#include "unit/RichText.h"
#include "unit/RichTextParser.h"
#include "unit/XmlParser.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>

namespace {

QApplication* application = nullptr;
TImageCache* cache = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "markup_fuzzer";
    static char* argv[] = {name, nullptr};
    application = new QApplication(argc, argv);
    cache = new TImageCache;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TXMLParser tokenizer;
        tokenizer.ParseXML(text);
    } catch (const EXMLError&) {
    }
    try {
        TRichTextParser parser(TextStyles::Regular(), 96, false);
        parser.Parse(text);
    } catch (const EXMLError&) {
    }
    // The whole path a panel takes, fallback included: this must not throw.
    for (int options : {int(roAutoHeight), int(roSingleLine), int(roAutoWidth)}) {
        TRichText richText(options);
        richText.SetBounds(QRect(0, 0, 160, 40));
        richText.SetText(text);
        (void)richText.GetPlainText();
    }
    return 0;
}
