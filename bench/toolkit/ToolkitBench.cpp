// Time to tokenize, parse, lay out and paint the kind of text the panels show: a
// page description of a few hundred characters with styles and links.
//
//   cmake --build build --target quorvix_toolkit_bench &&
//   QT_QPA_PLATFORM=offscreen build/bench/toolkit/quorvix_toolkit_bench

#include "unit/BitmapHyperlink.h"
#include "unit/HyperlinkControl.h"
#include "unit/ImageCache.h"
#include "unit/RichText.h"
#include "unit/RichTextParser.h"
#include "unit/XmlParser.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// Four copies of one paragraph with bold text, a styled span, two links and a line break, so each
// benchmark works on the same few hundred characters.
QString PageText()
{
    QString text;
    for (int i = 0; i < 4; ++i)
        text += "The <b>voice changer</b> changes your voice during a call. Pick a "
                "<span class=\"RegularRed\">preset</span> or move the slider, then "
                "<a href=\"kelvo?action:upgrade_check\">check for updates</a> or read "
                "<a href=\"kelvo?url:https://example.org/help\">the help</a>.<br/>";
    return text;
}

void Tokenize(benchmark::State& state)
{
    const QString text = PageText();
    for (auto _ : state) {
        TXMLParser parser;
        benchmark::DoNotOptimize(parser.ParseXML(text));
    }
    // QString stores UTF-16, so each character counts as two bytes in the reported throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(Tokenize);

void ParseItems(benchmark::State& state)
{
    const QString text = PageText();
    for (auto _ : state) {
        // A new parser each pass, so every Parse starts with an empty Items list.
        TRichTextParser parser(TextStyles::Regular(), 96, false);
        parser.Parse(text);
        benchmark::DoNotOptimize(parser.Items.size());
    }
}
BENCHMARK(ParseItems);

void LayOutAtWidth(benchmark::State& state)
{
    TRichText text(roAutoHeight);
    // The width comes from the benchmark argument and the height starts at zero; the text is set
    // once and only the layout is timed.
    text.SetBounds(QRect(0, 0, int(state.range(0)), 0));
    text.SetText(PageText(), TLinkTrust::Program);
    for (auto _ : state) {
        text.LayOut(true);
        benchmark::DoNotOptimize(text.LineCount());
    }
}
// A narrow and a wide width, so the line count and wrapping work differ between the two runs.
BENCHMARK(LayOutAtWidth)->Arg(200)->Arg(600);

void PaintPanel(benchmark::State& state)
{
    TImageCache cache;
    THyperlinkControl panel;
    panel.resize(600, 300);
    auto* text = new TRichText(roAutoHeight);
    panel.Root()->Insert(text);
    text->SetBounds(QRect(10, 10, 580, 0));
    text->SetText(PageText(), TLinkTrust::Program);
    for (int i = 0; i < 5; ++i) {
        auto* button = new TBitmapHyperlink(1055 + i, true);
        panel.Root()->Insert(button);
        button->SetBounds(QRect(QPoint(20 + i * 100, 200), button->Bounds().size()));
    }
    panel.show();
    QImage target(600, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The painter is made each pass, so every pass begins and ends painting on the same image.
        QPainter painter(&target);
        panel.BufferedPaint(panel.rect(), painter);
    }
}
BENCHMARK(PaintPanel);

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is built, so this must come first; a platform the
    // user already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets and painting need the application object before any benchmark runs.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
