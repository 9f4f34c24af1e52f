#pragma once

#include "unit/HyperlinkControl.h"

#include <QString>

class TRichText;

// The bar at the bottom of the Changer page: a status line that tells what the
// call, the recording and the sounds are doing, and the sound now sent.
class TRecordAndPlayControl : public THyperlinkControl
{
    Q_OBJECT
public:
    static constexpr int kHeight = 50;

    explicit TRecordAndPlayControl(QWidget* parent = nullptr);

    void SetStatusText(const QString& text);
    QString StatusText() const { return statusText; }
    // The sound file shown beside the status; empty clears it.
    void SetSoundFile(const QString& path);
    QString SoundFile() const { return soundFile; }

    void ArrangeLinks() override;

private:
    void Refresh();

    QString statusText;
    QString soundFile;
    TRichText* statusLine = nullptr;
};
