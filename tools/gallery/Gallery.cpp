// Renders sample panels of the interface toolkit and the main window's panels in
// every state and language into PNG files, so the controls, rich text, links,
// pictures and frames can be looked at without the main window.
//
//   quorvix_gallery <output folder>
//
// Runs on any Qt platform; QT_QPA_PLATFORM=offscreen needs no display.

#include "PanelGallery.h"
#include "unit/BitmapHyperlink.h"
#include "unit/HyperlinkContainer.h"
#include "unit/HyperlinkControl.h"
#include "unit/ImageCache.h"
#include "unit/RichText.h"
#include "unit/ToolkitText.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTextStream>

namespace {

using namespace UnitConstant;

// Set once by main before any panel is drawn; every file name below is joined to it with a slash.
QString outputFolder;
// Counts files that could not be written. main adds the panel gallery's own count and returns 1
// when the total is not zero.
int failures = 0;

// Shows the widget and lets pending events run, so it is laid out and painted before grab() copies
// it. A failed write goes to stderr and into failures; a written path goes to stdout.
void Save(QWidget& widget, const QString& name)
{
    widget.show();
    QCoreApplication::processEvents();
    const QString path = outputFolder + '/' + name;
    if (!widget.grab().save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        ++failures;
        return;
    }
    QTextStream(stdout) << path << "\n";
}

// Reports the same way as Save, for images painted by hand rather than grabbed from a widget.
void SaveImage(const QImage& image, const QString& name)
{
    const QString path = outputFolder + '/' + name;
    if (!image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        ++failures;
        return;
    }
    QTextStream(stdout) << path << "\n";
}

// Creates the text and inserts it into parent before applying the style, bounds and markup, with
// the markup marked as coming from the program. Callers pass a zero height in bounds, and nothing
// here deletes the text.
TRichText* AddText(THyperlink* parent, const QRect& bounds, const QString& markup, int options = roAutoHeight,
                   TTextStylePtr style = {})
{
    auto* text = new TRichText(options);
    parent->Insert(text);
    if (style)
        text->SetStyle(style);
    text->SetBounds(bounds);
    text->SetText(markup, TLinkTrust::Program);
    return text;
}

// Every picture of the program with its number, on a checkerboard that shows transparency.
void PictureSheet()
{
    TImageCache& cache = *TImageCache::Instance();
    // Pictures 100 and 101 are always listed. Of 1001 to 1070, only those with a width above zero
    // are added, so numbers the cache lacks leave no empty cell.
    std::vector<int> numbers = {100, 101};
    for (int n = 1001; n <= 1070; ++n)
        if (cache.ImageWidth(n) > 0)
            numbers.push_back(n);
    // Cells flow left to right and wrap when the next one would pass 4 * 340 = 1360 pixels. A cell
    // is at least 60 wide so its label fits, and it is labelHeight taller than its picture. For
    // example, a 300-wide picture at x = 8 fills 8..307 and moves x to 8 + 300 + 16 = 324.
    const int columnWidth = 340, padding = 8, labelHeight = 14;
    std::vector<QRect> cells;
    int x = padding, y = padding, rowHeight = 0;
    for (int number : numbers) {
        const QSize size = cache.ImageSize(number);
        const int w = std::max(size.width(), 60), h = size.height() + labelHeight;
        if (x + w > 4 * columnWidth) {
            x = padding;
            y += rowHeight + padding;
            rowHeight = 0;
        }
        cells.emplace_back(x, y, w, h);
        x += w + padding * 2;
        // Each row is as tall as its tallest cell, which sets where the next row starts.
        rowHeight = std::max(rowHeight, h);
    }
    // The height is known only after the layout pass: the last row's top, plus its height, plus
    // one padding. numbers is never empty, so the sheet always has at least one row.
    QImage sheet(4 * columnWidth, y + rowHeight + padding, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font("DejaVu Sans");
    font.setPixelSize(10);
    painter.setFont(font);
    for (size_t i = 0; i < numbers.size(); ++i) {
        const QRect cell = cells[i];
        const QSize size = cache.ImageSize(numbers[i]);
        const QRect picture(cell.topLeft() + QPoint(0, labelHeight), size);
        // An 8-pixel checkerboard that starts white in the picture's top-left square. Each square
        // is cut to the picture, so partial squares at the right and bottom edges do not spill
        // into the gap.
        for (int cy = picture.top(); cy <= picture.bottom(); cy += 8)
            for (int cx = picture.left(); cx <= picture.right(); cx += 8)
                painter.fillRect(QRect(cx, cy, 8, 8).intersected(picture),
                                 ((cx - picture.left()) / 8 + (cy - picture.top()) / 8) % 2 ? QColor(0xe4, 0xe4, 0xe4)
                                                                                            : Qt::white);
        // Drawn at full alpha over the checkerboard, so transparent parts of the picture show the
        // squares.
        cache.DrawImageAt(painter, numbers[i], 255, picture.left(), picture.top());
        painter.setPen(Qt::darkGray);
        // The label's baseline sits 10 pixels below the cell top, inside the 14-pixel strip above
        // the picture.
        painter.drawText(cell.left(), cell.top() + 10,
                         QString("%1  %2x%3").arg(numbers[i]).arg(size.width()).arg(size.height()));
    }
    painter.end();
    SaveImage(sheet, "pictures.png");
}

// The voice changer panel's look: shared background, heading, preset strip buttons
// (one hovered, one pressed), step buttons, a switch and a status line with a link.
void ChangerPanel()
{
    // Set before the panel that uses the shared background style is created.
    SetSharedColor(Rgb(0xDD, 0xE8, 0xF6));
    THyperlinkControl panel;
    panel.resize(520, 300);
    panel.SetBackgroundStyle(bsSharedBackground);
    panel.SetBackgroundTranslucency(bt65Percent);
    panel.SetEdgeBorders(ebLeft | ebTop | ebRight | ebBottom);
    // Header and footer take fixed strips of 44 and 34 pixels at the top and bottom, and the fill
    // container takes what is left. The panel is arranged once here and again after all children
    // are placed.
    auto* header = new THyperlinkContainer(THyperlinkContainer::ckTop);
    header->DockSize = 44;
    auto* footer = new THyperlinkContainer(THyperlinkContainer::ckBottom);
    footer->DockSize = 34;
    auto* body = new THyperlinkContainer(THyperlinkContainer::ckFill);
    panel.Root()->Insert(header);
    panel.Root()->Insert(body);
    panel.Root()->Insert(footer);
    panel.ArrangeLinks();

    AddText(header, QRect(12, 10, 480, 0), "Voice changer", roSingleLine, TextStyles::ByName("Heading"));
    const char* captions[] = {"Child", "Lady", "Normal", "Deep", "Monster"};
    const int values[] = {12, 6, 0, -6, -12};
    // Button i sits at x = 20 + 98 i, and its caption sits at 10 + 98 i with a width of 84; for i
    // = 4 that gives 412 and 402..485. The buttons use consecutive pictures 1055 to 1059.
    for (int i = 0; i < 5; ++i) {
        auto* button = new TBitmapHyperlink(1055 + i, true);
        button->SetHint(captions[i]);
        body->Insert(button);
        // Only the position changes; the size comes from the button's own bounds.
        button->SetBounds(QRect(QPoint(20 + i * 98, 14), button->Bounds().size()));
        // Button 1 is shown hovered and button 3 pressed; the others keep their starting state.
        if (i == 1)
            button->SetState(lsHover);
        if (i == 3)
            button->SetState(lsPressed);
        // Positive values get an explicit plus sign, so 12 shows as +12, while 0 and -6 come from
        // QString::number unchanged.
        AddText(body, QRect(10 + i * 98, 82, 84, 0),
                QString("<center><b>%1</b><br/><span class=\"Small\">%2</span></center>")
                    .arg(captions[i])
                    .arg(values[i] > 0 ? QString("+%1").arg(values[i]) : QString::number(values[i])));
    }
    auto* higher = new TBitmapHyperlink(1060);
    auto* lower = new TBitmapHyperlink(1061);
    body->Insert(higher);
    body->Insert(lower);
    higher->SetBounds(QRect(QPoint(26, 134), higher->Bounds().size()));
    lower->SetBounds(QRect(QPoint(26, 164), lower->Bounds().size()));
    AddText(body, QRect(50, 134, 120, 0), "Higher");
    AddText(body, QRect(50, 164, 120, 0), "Lower");
    auto* scale = new TBitmapHyperlink(1033);
    body->Insert(scale);
    scale->SetBounds(QRect(QPoint(80, 142), scale->Bounds().size()));
    scale->ClearFlags(lfHot);

    auto* switchButton = new TBitmapHyperlink(1030);
    footer->Insert(switchButton);
    switchButton->SetBounds(QRect(QPoint(8, 1), switchButton->Bounds().size()));
    // One single-line text holds both link forms, action: and url:.
    AddText(footer, QRect(48, 9, 460, 0),
            "Voice changer is <b>on</b>. <a href=\"kelvo?action:upgrade_check\">Check for a new version</a> or "
            "<a href=\"kelvo?url:https://example.org/help\">read the help</a>.",
            roSingleLine);
    panel.ArrangeLinks();
    Save(panel, "panel_changer.png");
}

// A confirm dialog's content: icon, a message with styles and links, a rule and a note.
void DialogPanel()
{
    THyperlinkControl panel;
    panel.resize(420, 210);
    panel.SetBackgroundStyle(bsGradient);
    panel.SetColor(Rgb(0xE6, 0xEE, 0xF8));
    panel.SetEdgeBorders(ebLeft | ebTop | ebRight | ebBottom);
    auto* icon = new TBitmapHyperlink(1014);
    panel.Root()->Insert(icon);
    icon->SetBounds(QRect(QPoint(16, 16), icon->Bounds().size()));
    icon->ClearFlags(lfHot);
    AddText(panel.Root(), QRect(78, 16, 320, 0), "Recording is still being processed", roAutoHeight,
            TextStyles::ByName("MediumHeading"));
    // One text exercises a bold run, a named style class, a link, a coloured rule and a highlight
    // inside a small span.
    AddText(panel.Root(), QRect(78, 42, 320, 0),
            "The call recording <b>Monday 10.15.02.mp3</b> is being compressed. Quitting now would "
            "<span class=\"RegularRed\">lose the recording</span>. You can "
            "<a href=\"kelvo?action:upgrade_cancel\">cancel</a> the compression or wait until it ends."
            "<hr color=\"#BDB9AE\"/><span class=\"Small\">Tip: recordings are kept in "
            "<hl>Documents/qrxrecord</hl>.</span>");
    auto* close = new TBitmapHyperlink(1038);
    close->SetHeightOverride(14);
    panel.Root()->Insert(close);
    close->SetBounds(QRect(QPoint(396, 8), close->Bounds().size()));
    panel.ArrangeLinks();
    Save(panel, "panel_dialog.png");
}

// The markup's features side by side.
void TextPanel()
{
    THyperlinkControl panel;
    panel.resize(560, 470);
    panel.SetColor(Rgb(0xEE, 0xF2, 0xF7));
    // A single fill container with a scroll bar holds every sample. It is arranged before the
    // samples go in.
    auto* area = new THyperlinkContainer(THyperlinkContainer::ckFill);
    panel.Root()->Insert(area);
    area->EnableScrollBar();
    panel.ArrangeLinks();

    // Top of the next sample. The lambda captures it by reference and moves it down by each text's
    // height plus 8, read after SetText, so the samples stack without overlapping.
    int y = 8;
    auto add = [&](const QString& markup, int options = roAutoHeight, TTextStylePtr style = {}, int width = 520) {
        TRichText* text = AddText(area, QRect(12, y, width, options & roSingleLine ? 0 : 0), markup, options, style);
        y += text->Bounds().height() + 8;
        return text;
    };
    add("Heading style", roAutoHeight, TextStyles::ByName("Heading"));
    add("<b>Bold</b>, <i>italic</i>, <u>underlined</u>, <s>struck</s>, <font color=\"#2F7CF6\">coloured</font>, "
        "<font size=\"+2\">two points larger</font>, <span class=\"RegularRed\">RegularRed</span>, "
        "<span class=\"Small\">Small</span>, <hl>highlighted</hl>, <alertmatch>alert match</alertmatch> and "
        "<a href=\"kelvo?url:https://example.org/\">a link</a> that wraps across lines as the width asks for it.");
    add("<center>Centred text with an inline picture <img id=\"1030\" vshift=\"-8\"/> and a "
        "<a href=\"kelvo?action:emotion_download\">download link</a>.</center>");
    add("<span align=\"right\">Right-aligned line</span>");
    // A width of 300 instead of 520 makes both single-line samples overflow: the first as a plain
    // line, the second inside <trunc>.
    add("Single line that is far too long to fit into the narrow rich text and therefore ends at a word", roSingleLine,
        {}, 300);
    add("<trunc>Single line with an ellipsis when the text is far too long for its width</trunc>", roSingleLine, {},
        300);
    add("<shadowstyle>Text with its style's shadow</shadowstyle>", roAutoHeight, TextStyles::ByName("Heading"));
    add("<span bgcolor=\"#2F7CF6\">Huge action button text</span> <span bgcolor=\"#3DB85C\">"
        "<span class=\"GreenButtonHugeAction\">Green huge action</span></span>",
        roSingleLine, TextStyles::ByName("ButtonHugeAction"));
    // The last samples feed in unbalanced tags and, as its own wording says, a missing picture.
    add("Broken markup shows as it is: <b>bold <i>wrong</b> & more");
    add("Missing picture: <img id=\"4242\"/>");
    add("Line one<br/>Line two<br/><br/>After an empty line<hr/>Below a rule, then "
        "<span nocopy=\"true\">no-copy text</span>.");
    panel.ArrangeLinks();
    Save(panel, "panel_text.png");
}

// Frames, tiles and the navigation faces from picture 1003.
void FramePanel()
{
    TImageCache& cache = *TImageCache::Instance();
    QImage image(700, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xF3, 0xF5, 0xF8));
    QPainter painter(&image);
    const char* states[] = {"normal", "hover", "pressed"};
    // Three faces are stacked 66 pixels apart, each 60 high. The source argument i * 60 gives 0,
    // 60 and 120 for normal, hover and pressed, and each face shows picture 1022 + i beside its
    // label.
    for (int i = 0; i < 3; ++i) {
        const QRect face(10, 10 + i * 66, 180, 60);
        cache.DrawFrame(painter, face, 255, false, ColourNone, i * 60, 60, 8, 8, 8, 8, 1003);
        cache.DrawImageAt(painter, 1022 + i, 255, face.left() + 10, face.top() + 6);
        DrawShadowedText(painter, states[i], face.adjusted(70, 0, 0, 0), i == 1 ? 0 : -1, 3, fsBold, Rgb(127, 150, 75),
                         10);
    }
    cache.DrawFrame(painter, QRect(210, 10, 300, 60), DisabledImageAlpha, true, Rgb(255, 255, 255), 0, 60, 8, 8, 8, 8,
                    1003);
    DrawShadowedText(painter, "Frame at opacity 90, filled centre", QRect(222, 10, 280, 60), -1, 0, 0,
                     Rgb(0x33, 0x33, 0x33), 9);
    cache.TileImage(painter, 1064, QRect(210, 90, 300, 22), QRect(0, 0, 13, 11), 255, true);
    cache.DrawImageAt(painter, 1047, 255, 210, 124);
    cache.DrawImageAt(painter, 1048, 255, 290, 124);
    // Uses the same number as the text panel's missing-picture sample.
    cache.DrawImageAt(painter, 4242, 255, 210, 150);
    // Five 16 x 16 cells are taken from picture 1049, one below the other (source y = 16 i), and
    // laid out 24 pixels apart starting at x = 340.
    for (int i = 0; i < 5; ++i)
        cache.DrawImage(painter, 1049, 255, 340 + i * 24, 150, 16, 16, 0, i * 16, 16, 16);
    // A 16 x 16 region stretched to 48 x 48, three times its size.
    cache.StretchImage(painter, 1029, QRect(0, 0, 16, 16), QRect(210, 180, 48, 48));
    // A caption strip cut from the same picture: head, body bands and foot.
    const QRect strip(530, 10, 160, 220);
    cache.DrawFrame(painter, QRect(strip.left(), strip.top() + 8, strip.width() - 8, 37), 255, false, ColourNone, 120,
                    37, 8, 0, 8, 0, 1003);
    // Bands start at 10 + 45 = 55, and (220 - 128) / 40 = 2 of them fill 55..134, leaving bandTop
    // at 135. strip.bottom() is 229, so footTop = 230 - 83 = 147. The 12-pixel gap from 135 to 147
    // gets one shorter band, and the 40-high foot starts at 147.
    int bandTop = strip.top() + 45;
    for (int band = 0; band < (strip.height() - 128) / 40; ++band, bandTop += 40)
        cache.DrawFrame(painter, QRect(strip.left(), bandTop, strip.width() - 8, 40), 255, false, ColourNone, 158, 40,
                        8, 0, 8, 0, 1003);
    const int footTop = strip.bottom() + 1 - 83;
    // Skipped when the bands already reach the foot, so no band of zero or negative height is
    // drawn.
    if (footTop > bandTop)
        cache.DrawFrame(painter, QRect(strip.left(), bandTop, strip.width() - 8, footTop - bandTop), 255, false,
                        ColourNone, 158, 40, 8, 0, 8, 0, 1003);
    cache.DrawFrame(painter, QRect(strip.left(), footTop, strip.width() - 8, 40), 255, false, ColourNone, 160, 40, 8, 0,
                    8, 0, 1003);
    DrawShadowedText(painter, "Caption:", QRect(strip.left() + 10, strip.top() + 8, 120, 37), -1, 0, fsBold,
                     Rgb(127, 150, 75), 10);
    painter.end();
    SaveImage(image, "panel_frames.png");
}

} // namespace

int main(int argc, char** argv)
{
    // The application object is created before the argument check, because widgets and pixmaps
    // need it. A wrong argument count returns 2; other setup errors return 1.
    QApplication application(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: quorvix_gallery <output folder>\n";
        return 2;
    }
    outputFolder = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates missing parent folders, and it succeeds when the folder already exists.
    if (!QDir().mkpath(outputFolder)) {
        QTextStream(stderr) << "cannot create " << outputFolder << "\n";
        return 1;
    }
    // Lives until main returns, so it covers every drawing call below.
    TImageCache cache;
    PictureSheet();
    ChangerPanel();
    DialogPanel();
    TextPanel();
    FramePanel();
    // The panel gallery reports its own count of unwritten files; a failure in either part makes
    // the exit code 1.
    failures += DrawPanelGallery(outputFolder);
    return failures == 0 ? 0 : 1;
}
