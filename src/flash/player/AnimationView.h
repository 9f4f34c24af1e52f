#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// How far an animation has played, as a player window's end check reads it.
struct TAnimationState
{
    bool Playing = false;
    int CurrentFrame = 0; // 1-based
    int TotalFrames = 0;
};

// What fills a player window: a view that plays one animation file. Ready is
// signalled once the animation is loaded and playing; failed when it cannot be.
class TAnimationView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void Play() = 0;
    virtual void Stop() = 0;
    // The state arrives through the callback, at once or a little later; it
    // is not called when the view goes first.
    virtual void QueryState(std::function<void(const TAnimationState&)> done) = 0;

signals:
    void ready();
    void failed(const QString& reason);
};
