/*
 * Shows a QMovie in a centred, see-through label and reports how far it has played. The first
 * frame is decoded in the constructor to scale the movie. FrameChanged watches for a wrap from the
 * last frame back to 0, and QMovie's finished signal marks the end of a movie that does not loop.
 * State turns these flags into a TAnimationState, which QueryState answers at once.
 */
#include "PictureAnimationView.h"

#include <QLabel>
#include <QMovie>
#include <QTimer>
#include <QVBoxLayout>

TPictureAnimationView::TPictureAnimationView(const QString& path, const QSize& size, QWidget* parent)
    : TAnimationView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    movie = new QMovie(path, QByteArray(), this);
    // Frames are decoded as they play rather than kept in memory.
    movie->setCacheMode(QMovie::CacheNone);
    // Jumping to frame 0 yields the picture's size before play; a 200 by 100 picture fitted into
    // 400 by 300 is scaled to 400 by 200, small pictures being enlarged too.
    if (movie->isValid() && movie->jumpToFrame(0)) {
        const QSize frame = movie->currentImage().size();
        if (!frame.isEmpty())
            movie->setScaledSize(frame.scaled(size, Qt::KeepAspectRatio));
    }
    label->setMovie(movie);
    connect(movie, &QMovie::frameChanged, this, &TPictureAnimationView::FrameChanged);
    connect(movie, &QMovie::finished, this, [this] { completedOnce = true; });
}

TPictureAnimationView::~TPictureAnimationView() = default;

void TPictureAnimationView::Play()
{
    if (!movie->isValid()) {
        const QString reason = movie->lastErrorString();
        // Failure and readiness are emitted on the next pass of the event loop, never from inside
        // Play, so the caller's connections and window are in place.
        QTimer::singleShot(0, this, [this, reason] { emit failed(reason); });
        return;
    }
    movie->start();
    QTimer::singleShot(0, this, [this] { emit ready(); });
}

void TPictureAnimationView::Stop()
{
    movie->stop();
}

void TPictureAnimationView::FrameChanged(int frame)
{
    const int count = movie->frameCount();
    // With 5 frames, frame 4 sets reachedLast and the next frame 0 marks one full run; with an
    // unknown count of 0 only finished can end it.
    if (count > 0 && frame >= count - 1)
        reachedLast = true;
    else if (reachedLast && frame == 0)
        completedOnce = true;
}

TAnimationState TPictureAnimationView::State() const
{
    // Frame counts are unknown for some formats until the end: one past the
    // current frame stands for them.
    const int total = movie->frameCount() > 0 ? movie->frameCount() : movie->currentFrameNumber() + 1;
    TAnimationState state;
    state.TotalFrames = std::max(1, total);
    // Once completed, Playing is false and the current frame equals the total, so the end check
    // closes even while the movie keeps looping.
    state.Playing = movie->state() == QMovie::Running && !completedOnce;
    state.CurrentFrame = completedOnce ? state.TotalFrames : movie->currentFrameNumber() + 1;
    return state;
}

void TPictureAnimationView::QueryState(std::function<void(const TAnimationState&)> done)
{
    done(State());
}
