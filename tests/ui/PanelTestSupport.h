#pragma once

#include "EventLoop.h"

#include "TempHome.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "hub/EventManager.h"
#include "ui/LanguageDirection.h"
#include "unit/BitmapHyperlink.h"
#include "unit/HyperlinkContainer.h"
#include "unit/ImageCache.h"
#include "unit/RichText.h"
#include "unit/RichTextHyperlinks.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The real parts every panel needs: a private home with its settings, the
// event hub, the language tables (English to start) and the image cache.
class PanelTest : public testing::Test
{
protected:
    PanelTest()
    {
        // The toolkit swallows a second click on a link within the double-click
        // time; the tests click as a patient user would.
        QApplication::setDoubleClickInterval(0);
        config = std::make_unique<TGlobalConfig>();
        SelectLanguage(0);
    }
    ~PanelTest() override
    {
        config.reset();
        ApplyLanguageDirection();
    }

    // Selects a language by its settings index (0 en, 1 cz, 2 de, 3 pl, 4 ar,
    // 5 it) as the options do, and lets the hub deliver the change.
    void SelectLanguage(int index)
    {
        config->SetLanguage(index);
        languages.SelectLanguage(TGlobalConfig::LanguageCode(index));
        Settle();
        ApplyLanguageDirection();
    }

    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    static bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
    {
        return TestSupport::WaitUntil(condition, milliseconds);
    }

    static void Mouse(QWidget& widget, QEvent::Type type, QPoint point, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(point), QPointF(widget.mapToGlobal(point)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
    static void Click(QWidget& widget, QPoint point)
    {
        Mouse(widget, QEvent::MouseMove, point, Qt::NoButton);
        Mouse(widget, QEvent::MouseButtonPress, point, Qt::LeftButton);
        Mouse(widget, QEvent::MouseButtonRelease, point, Qt::NoButton);
    }
    // Presses at a point, moves by an offset with the button down, releases.
    static void Drag(QWidget& widget, QPoint from, QPoint by)
    {
        const QPoint global = widget.mapToGlobal(from);
        auto send = [&](QEvent::Type type, QPoint globalPoint, Qt::MouseButtons buttons) {
            const QPoint local = widget.mapFromGlobal(globalPoint);
            QMouseEvent event(type, QPointF(local), QPointF(globalPoint),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(&widget, &event);
        };
        send(QEvent::MouseMove, global, Qt::NoButton);
        send(QEvent::MouseButtonPress, global, Qt::LeftButton);
        send(QEvent::MouseMove, global + by / 2, Qt::LeftButton);
        send(QEvent::MouseMove, global + by, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, global + by, Qt::NoButton);
    }
    static void ClickLink(QWidget& widget, const TBaseHyperlink* link) { Click(widget, link->ControlRect().center()); }

    // The links of a rich text that are clickable fragments.
    static int LinkFragments(const TRichText* text)
    {
        int count = 0;
        for (TBaseHyperlink* link = text->FirstChild; link; link = link->NextSibling)
            if (dynamic_cast<TRTLinkHyperlink*>(link))
                ++count;
        return count;
    }

    TempHome home;
    TEventManager hub;
    TLanguageManager languages;
    TImageCache images;
    std::unique_ptr<TGlobalConfig> config;
};
