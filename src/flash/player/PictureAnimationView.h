#pragma once

#include "AnimationView.h"

class QLabel;
class QMovie;

// Plays an animated picture (GIF, PNG, WebP) with QMovie, scaled to fit the
// view with its proportions kept. It has ended once it has run through all
// its frames one time; a still picture has ended at once.
class TPictureAnimationView : public TAnimationView
{
    Q_OBJECT
public:
    TPictureAnimationView(const QString& path, const QSize& size, QWidget* parent = nullptr);
    ~TPictureAnimationView() override;

    void Play() override;
    void Stop() override;
    void QueryState(std::function<void(const TAnimationState&)> done) override;
    TAnimationState State() const;

private:
    void FrameChanged(int frame);

    QMovie* movie = nullptr;
    QLabel* label = nullptr;
    bool reachedLast = false;
    bool completedOnce = false;
};
