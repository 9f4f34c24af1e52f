#pragma once

#include "ControlHyperlink.h"

#include <QImage>

// An image button from the image cache; a three-state strip shows frame 0, 1 or 2 by state.
class TBitmapHyperlink : public TControlHyperlink
{
public:
    explicit TBitmapHyperlink(int imageNumber = 0, bool threeState = false);

    virtual QSize GetImageSize() const;
    void SetImage(int number, bool threeState);
    void SetPrivateBitmap(const QImage& image);
    void SetHeightOverride(int height);
    void PaintSelf(QPainter& painter) override;
    bool CanFocus() const override { return false; }

    int ImageNumber() const { return imageNumber; }
    bool ThreeState() const { return threeState; }
    int SourceTop = 0;

protected:
    void SizeToImage();

    int imageNumber;
    bool threeState;
    int heightOverride = 0;
    QImage privateBitmap;
};
