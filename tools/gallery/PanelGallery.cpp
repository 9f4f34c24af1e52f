/*
 * Draws the main window's panels into labelled contact sheets, once for each of six language
 * codes. For each language, DrawPanelGallery selects it and applies its text direction. Five shot
 * functions then build each panel anew in a set state, grab it as an image and return label-image
 * pairs. Sheet stacks a list of shots under their labels into one image, which is written once for
 * each group and once for all groups of that language. The event hub and the language manager are
 * locals of DrawPanelGallery that stay alive while the shot functions run, and English is selected
 * again at the end.
 */
#include "PanelGallery.h"

#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "audio/AudioDevice.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"
#include "ui/ChangerControl.h"
#include "ui/ConfirmDialog.h"
#include "ui/HHMenuButtonControl.h"
#include "ui/HHMenuButtonTipControl.h"
#include "ui/HintBalloon.h"
#include "ui/LanguageDirection.h"
#include "ui/ShrSimpleButton.h"
#include "ui/StatusControl.h"
#include "ui/TextFormat.h"
#include "ui/UiConstants.h"
#include "unit/RichText.h"

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTextStream>
#include <vector>

using namespace UiConstant;

namespace {

// A label drawn above its picture on a sheet. Sheets keep the order in which shots are pushed.
struct Shot
{
    QString label;
    QImage image;
};

// Shows the widget and runs pending events before grabbing, so layout and painting are finished.
// The result is converted to the sheet's premultiplied ARGB format.
QImage Grab(QWidget& widget)
{
    widget.show();
    QCoreApplication::processEvents();
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void Hover(THyperlink* link, TLinkState state)
{
    link->SetState(state);
}

std::vector<Shot> ChangerShots()
{
    // Every case builds its own panel in its own block. A state set for one shot never carries
    // into the next, and each panel is destroyed before the next one is made.
    std::vector<Shot> shots;
    {
        TChangerControl panel;
        panel.resize(510, ChangerPanelHeight);
        shots.push_back({"changer: at start (slider disabled, level 0)", Grab(panel)});
    }
    {
        TChangerControl panel;
        panel.resize(510, ChangerPanelHeight);
        panel.Slider()->setEnabled(true);
        panel.SetLevel(-5);
        Hover(panel.PresetButton(3), lsHover);
        Hover(panel.HigherButton(), lsHover);
        shots.push_back({"changer: level -5, preset 4 and higher button hovered", Grab(panel)});
    }
    {
        TChangerControl panel;
        panel.resize(510, ChangerPanelHeight);
        panel.Slider()->setEnabled(true);
        panel.SetLevel(10);
        Hover(panel.PresetButton(4), lsPressed);
        Hover(panel.LowerButton(), lsPressed);
        // The factory is set before measuring starts; the input is created with an empty argument.
        panel.LevelMeter()->SetDeviceFactory([] { return AudioDevices::CreateInput({}); });
        panel.LevelMeter()->SetMeasuring(true);
        // Eight band levels, the last two above 100.
        panel.SetBandLevels({0, 20, 40, 60, 80, 100, 130, 140});
        shots.push_back(
            {"changer: level 10, preset 5 and lower button pressed, meter on (levels 0..140)", Grab(panel)});
    }
    return shots;
}

std::vector<Shot> StatusShots()
{
    std::vector<Shot> shots;
    {
        TStatusControl bar;
        bar.resize(560, StatusBarHeight);
        shots.push_back({"status bar: voice change enabled", Grab(bar)});
    }
    {
        TStatusControl bar;
        bar.resize(560, StatusBarHeight);
        bar.SetEnabledState(false);
        Hover(bar.SwitchButton(), lsHover);
        shots.push_back({"status bar: disabled, switch hovered", Grab(bar)});
    }
    {
        TStatusControl bar;
        bar.resize(560, StatusBarHeight);
        // The chooser ignores its argument and always returns the same markup, link and number.
        // The label expects the markup to appear as plain text.
        bar.PickServerMessage = [](int) {
            return TServerMessageChoice{"New sounds for the holidays <b>are here</b>", "https://example.org/news", 1};
        };
        // The message is sent only when Instance() returns a hub; otherwise the bar is grabbed
        // unchanged.
        if (TEventManager* hub = TEventManager::Instance())
            hub->Send(HubMessage::ServerMessage, ServerMessageNext);
        shots.push_back({"status bar: a server message (its markup shows as text)", Grab(bar)});
    }
    return shots;
}

std::vector<Shot> DialogShots()
{
    // ticks is the number of CountDownTick calls made before the grab. again is passed to Prepare
    // and also set on the box afterwards.
    struct Case
    {
        const char* label;
        int icon, buttons, seconds, againKind;
        bool again;
        QString detail, message;
        int ticks;
    };
    // Link markup used as a file name, to show whether FormatMarkup puts it in as text.
    const QString hostile = "<a href=\"kelvo?action:upgrade_download\">x</a>.mp3";
    const std::vector<Case> cases = {
        {"dialog: attention, OK with count-down (3 s gone), do-not-ask-again box ticked", AttentionIcon, ButtonsOk, 60,
         AgainLocalPlayTip, true, LanguageText(327), LanguageText(326), 4},
        {"dialog: error, OK, detail with a link", ErrorIcon, ButtonsOk, 60, AgainNone, false, LanguageText(265),
         LanguageText(264), 0},
        {"dialog: attention, OK and Cancel, a hostile name as text", AttentionIcon, ButtonsOkCancel, 60, AgainNone,
         false, LanguageText(251), FormatMarkup(LanguageText(250), {hostile}), 0},
        {"dialog: information, Yes with count-down", InformationIcon, ButtonsYes, 60, AgainNone, false,
         LanguageText(121), LanguageText(120), 2},
        {"dialog: information, Yes and No", InformationIcon, ButtonsYesNo, 60, AgainNone, false, LanguageText(304),
         LanguageText(303), 0},
        {"dialog: attention, Yes, No and Cancel", AttentionIcon, ButtonsYesNoCancel, 60, AgainNone, false,
         LanguageText(310), LanguageText(309), 0},
    };
    std::vector<Shot> shots;
    for (const Case& c : cases) {
        TConfirmForm form;
        form.Prepare(c.icon, c.buttons, LanguageText(3), c.seconds, c.againKind, c.again, c.detail, c.message);
        for (int i = 0; i < c.ticks; ++i)
            form.CountDownTick();
        // Set on the box directly as well, so the tick shows regardless of what Prepare did with
        // it.
        form.AgainBox()->setChecked(c.again);
        shots.push_back({c.label, Grab(form)});
        form.hide();
    }
    return shots;
}

// A balloon on a chequered screen patch, cut to its shape.
QImage BalloonPicture(TMyHintBalloon& balloon)
{
    const QImage window = balloon.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage picture(window.size() + QSize(20, 20), QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0xdd, 0xe3, 0xea));
    QPainter painter(&picture);
    painter.translate(10, 10);
    // Clipping to the balloon's shape keeps the grabbed window's corners outside the shape from
    // covering the padding.
    painter.setClipPath(balloon.Shape());
    painter.drawImage(0, 0, window);
    painter.setClipping(false);
    painter.setPen(QPen(Qt::black, 1));
    // The half-pixel shift puts the 1-pixel outline on pixel centres, so it stays sharp.
    painter.translate(-0.5, -0.5);
    painter.drawPath(balloon.Shape());
    return picture;
}

std::vector<Shot> BalloonShots()
{
    // One factory serves all cases, with animation type 0 and a 1000 x 700 screen area; the anchor
    // lies near the middle of that area.
    TMyHintBalloonControl factory;
    factory.AnimationType = 0;
    factory.SetScreenArea(QRect(0, 0, 1000, 700));
    const QRect middle(450, 320, 100, 30);
    struct Case
    {
        const char* label;
        int icon, placement;
        QRect anchor;
        int width;
        QString text;
    };
    const std::vector<Case> cases = {
        {"balloon: information, placement 0 (above left)", BalloonInformation, 0, middle, 260, LanguageText(175)},
        {"balloon: error, placement 1 (above right)", BalloonError, 1, middle, 260, LanguageText(113)},
        {"balloon: warning, placement 2 (below left)", BalloonWarning, 2, middle, 260, LanguageText(164)},
        {"balloon: no icon, placement 3 (below right), a file name with markup as text", -1, 3, middle, 260,
         FormatText(LanguageText(250), {"<b>song</b>.mp3"})},
        {"balloon: asked above left at the screen's top-left corner: opens below right", BalloonInformation, 0,
         QRect(0, 0, 40, 20), 260, LanguageText(164)},
        {"balloon: long text on a small screen area scrolls", BalloonInformation, 3, QRect(0, 0, 40, 20), 260,
         (LanguageText(326) + ' ').repeated(12)},
    };
    std::vector<Shot> shots;
    for (const Case& c : cases) {
        // Compares label pointers, which match only for the last case. From then on the screen
        // area is 320 x 240, and it stays that way because the factory ends with this function.
        if (c.label == cases.back().label)
            factory.SetScreenArea(QRect(0, 0, 320, 240));
        TMyHintBalloon* balloon =
            factory.ShowBalloonAtRect(c.icon, LanguageText(3), c.placement, c.anchor, 0, 0, c.width, c.text);
        QCoreApplication::processEvents();
        // The label gets the placement the balloon ended with, which can differ from the one asked
        // for, as in the corner case.
        shots.push_back(
            {QString(c.label) + QString(" [placement %1]").arg(balloon->Placement()), BalloonPicture(*balloon)});
        // Each balloon is closed before the next case is shown.
        factory.CloseBalloons();
    }
    return shots;
}

std::vector<Shot> NavigationShots()
{
    std::vector<Shot> shots;
    for (int width : {NavigationMinimumWidth, 200}) {
        THHMenuButtonControl list;
        list.resize(width, 270);
        // Each pair is passed to AddPageEntry, and the entries are numbered 0 to 3.
        const int pages[][2] = {{1023, 149}, {1024, 150}, {1025, 151}, {1027, 153}};
        for (int i = 0; i < 4; ++i)
            list.AddPageEntry(pages[i][0], pages[i][1])->SetNumber(i);
        list.SelectPageEntry(0);
        // Entries()[1] and [2] are the second and third entries, which the label counts as 2 and
        // 3.
        list.Entries()[1]->SetState(lsHover);
        list.Entries()[2]->SetState(lsPressed);
        shots.push_back(
            {QString("navigation list, %1 px wide: page 0 on show, entry 2 hovered, entry 3 pressed").arg(width),
             Grab(list)});
    }
    {
        THHMenuButtonTipControl tip;
        tip.resize(480, TipHeight);
        tip.SetCaption(156, 157);
        shots.push_back({"page caption: Audio Setting", Grab(tip)});
    }
    {
        THHMenuButtonTipControl tip;
        tip.resize(480, 220);
        tip.SetCaption(158, 159);
        shots.push_back({"page caption standing behind a page: Record Setting", Grab(tip)});
    }
    return shots;
}

// The sheet is as wide as the widest shot plus padding on both sides, and at least 600; its height
// adds up each label, image and padding. Two shots of 510 x 100 and 560 x 30 give a width of 580,
// raised to 600, and a height of 10 + 18 + 100 + 10 + 18 + 30 + 10 = 196.
QImage Sheet(const std::vector<Shot>& shots)
{
    const int padding = 10, labelHeight = 18;
    int width = 0, height = padding;
    for (const Shot& shot : shots) {
        width = std::max(width, shot.image.width() + 2 * padding);
        height += labelHeight + shot.image.height() + padding;
    }
    QImage sheet(std::max(width, 600), height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    painter.setFont(font);
    int y = padding;
    for (const Shot& shot : shots) {
        painter.setPen(Qt::darkGray);
        painter.drawText(QRect(padding, y, sheet.width() - 2 * padding, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         shot.label);
        y += labelHeight;
        painter.drawImage(padding, y, shot.image);
        painter.setPen(QColor(0xcc, 0xcc, 0xcc));
        // A light grey border is drawn around each image.
        painter.drawRect(QRect(QPoint(padding, y), shot.image.size()).adjusted(-1, -1, 0, 0));
        y += shot.image.height() + padding;
    }
    return sheet;
}

} // namespace

int DrawPanelGallery(const QString& folder)
{
    int failures = 0;
    // Writes one sheet and counts a failure instead of stopping, so every other file is still
    // tried.
    auto save = [&](const QImage& image, const QString& name) {
        const QString path = folder + '/' + name;
        if (!image.save(path, "PNG")) {
            QTextStream(stderr) << "cannot write " << path << "\n";
            ++failures;
        } else {
            QTextStream(stdout) << path << "\n";
        }
    };
    // Both live for the whole loop and are destroyed when the function returns.
    TEventManager hub;
    TLanguageManager languages;
    SetSharedColor(UnitConstant::Rgb(0xEE, 0xF2, 0xF7));
    // The language and its direction are applied before any panel is built, so every shot in that
    // pass uses them.
    for (const char* code : {"en", "cz", "de", "pl", "ar", "it"}) {
        languages.SelectLanguage(code);
        ApplyLanguageDirection();
        // A braced list is evaluated left to right, so the shot functions run in the order shown.
        const std::vector<std::pair<const char*, std::vector<Shot>>> groups = {
            {"changer", ChangerShots()}, {"status", StatusShots()},         {"dialog", DialogShots()},
            {"balloon", BalloonShots()}, {"navigation", NavigationShots()},
        };
        std::vector<Shot> all;
        for (const auto& [name, shots] : groups) {
            // Writes one file for each group and language, such as changer-de.png; all shots of
            // the language then go into panels-de.png.
            save(Sheet(shots), QString("%1-%2.png").arg(name, code));
            all.insert(all.end(), shots.begin(), shots.end());
        }
        save(Sheet(all), QString("panels-%1.png").arg(code));
    }
    // English and its direction are restored, so later code does not run with the last language of
    // the loop.
    languages.SelectLanguage("en");
    ApplyLanguageDirection();
    return failures;
}
