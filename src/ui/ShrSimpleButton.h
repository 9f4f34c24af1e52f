#pragma once

#include "unit/BitmapHyperlink.h"

// The image buttons of the main window's panels. Their captions are language
// strings, read again whenever the panel applies its texts.

// A one-picture button: the image plus a padding on every side is the area
// that reacts; hover and press draw a soft face behind the picture. The caption
// is the button's hint.
class TShrSimpleButton : public TBitmapHyperlink
{
public:
    TShrSimpleButton(int imageNumber, int captionNumber, int padding = 0);

    QSize GetImageSize() const override;
    void PaintSelf(QPainter& painter) override;
    void ApplyTexts() override;

    int CaptionNumber() const { return captionNumber; }
    int Padding() const { return padding; }

private:
    int captionNumber;
    int padding;
};

// A button drawn from a strip of three pictures side by side (normal, hovered,
// pressed), with its caption centred in a line below the picture. The caption
// line may be wider than the picture (captionWidth), so longer words fit
// between neighbours; the picture stays centred above it.
class TShrStatic3BitmapButton : public TBitmapHyperlink
{
public:
    static constexpr int CaptionLineHeight = 16;

    TShrStatic3BitmapButton(int imageNumber, int captionNumber, int captionWidth);

    QSize GetImageSize() const override;
    void PaintSelf(QPainter& painter) override;
    void ApplyTexts() override;

    // The picture's area inside the bounds.
    QRect PictureRect() const;
    QString Caption() const { return caption; }
    int CaptionNumber() const { return captionNumber; }

private:
    int captionNumber;
    int captionWidth;
    QString caption;
};
