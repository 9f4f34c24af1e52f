#pragma once

#include "unit/HyperlinkControl.h"

#include <QString>

// A note laid over an empty or loading list: one line, centred, bold, grey.
class TEmptyControl : public THyperlinkControl
{
    Q_OBJECT
public:
    static constexpr TColour kTextColour = 3355443;
    static constexpr int kMinimumPointSize = 9;

    explicit TEmptyControl(QWidget* parent = nullptr);

    void SetText(const QString& value);
    QString Text() const { return text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text;
};
