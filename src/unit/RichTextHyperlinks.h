/*
 * Declares the painted objects that laid-out rich text becomes. Text and link objects each hold a
 * copy of a text fragment, an image object points at its image item, and a rectangle object holds
 * only a colour.
 */
#pragma once

#include "BaseHyperlink.h"
#include "Hyperlink.h"
#include "TextFragment.h"
#include "UnitConstants.h"

class TImageRichTextItem;

class TRTTextBaseHyperlink : public TBaseHyperlink
{
public:
    explicit TRTTextBaseHyperlink(const TTextFragment& fragment) : Fragment(fragment) {}
    void Paint(QPainter& painter) override;
    // This is a copy of the fragment, but its Item pointer is used on every paint, so the text
    // item must outlive this object.
    TTextFragment Fragment;
};

class TRTLinkHyperlink : public THyperlink
{
public:
    explicit TRTLinkHyperlink(const TTextFragment& fragment);
    void PaintSelf(QPainter& painter) override;
    void StateChanged() override;
    QString GetHint() const override;
    // The fragment's item also carries the Hot flag that StateChanged sets for the whole link.
    TTextFragment Fragment;
};

class TRTImageHyperlink : public THyperlink
{
public:
    explicit TRTImageHyperlink(TImageRichTextItem* item);
    void PaintSelf(QPainter& painter) override;
    QString GetHint() const override;
    // This pointer is read on every paint and hint, so the image item must outlive the link.
    TImageRichTextItem* Item;
};

// A filled rectangle: the rule of a separator.
class TRectBaseHyperlink : public TBaseHyperlink
{
public:
    explicit TRectBaseHyperlink(TColour colour) : Colour(colour) {}
    void Paint(QPainter& painter) override;
    TColour Colour;
};
