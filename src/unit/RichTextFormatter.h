#pragma once

#include "TextFragment.h"
#include "UnitConstants.h"

#include <vector>

class QFont;
class QFontMetrics;
class TBaseHyperlink;
class TCustomRichText;
class TImageRichTextItem;

// Breaks the items into lines of fragments, which become children of the rich text.
class TRichTextFormatter
{
public:
    TRichTextFormatter(TCustomRichText& owner, int width, int height);
    ~TRichTextFormatter();

    bool Full() const { return full; }
    bool AtLineStart() const { return line.empty(); }
    int RemainingWidth() const;
    int Width() const { return width; }
    bool AutoWidth() const;
    bool HasTruncated() const { return truncated; }

    // Ends the line; false (and full) when no further line may start.
    bool NewLine(int nextHeight);
    void PlaceText(const TTextFragment& fragment, int fragmentWidth, int descent, bool isLink);
    void PlaceImage(TImageRichTextItem* item, int imageWidth, int imageHeight);
    void PlaceSeparator(TColour colour);
    // Cuts truncatable fragments of the current line until it fits.
    void TruncateLine();
    void Finish();

    QFontMetrics Metrics(const QFont& font) const;

    int ContentWidth = 0;
    int ContentHeight = 0;
    int LineCount = 0;

private:
    struct Placed
    {
        TBaseHyperlink* Link;
        int Width;
        int Ascent;
        int Descent;
        int Raise;
        int Alignment;
        bool Truncatable;
    };

    void FinishLine();

    TCustomRichText& owner;
    int width;
    int height;
    int options;
    int lineSpacing;
    std::vector<Placed> line;
    int lineWidth = 0;
    int top = 0;
    int minLineHeight = 0;
    bool full = false;
    bool truncated = false;
    bool finished = false;
};
