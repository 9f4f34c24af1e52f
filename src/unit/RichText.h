#pragma once

#include "AnimatedHyperlink.h"
#include "RichTextItems.h"
#include "RichTextTypes.h"
#include "TextStyles.h"
#include "app/LinkTrust.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

// A link showing marked-up text, laid out into fragment links.
class TCustomRichText : public TAnimatedHyperlink
{
public:
    explicit TCustomRichText(int options);
    ~TCustomRichText() override;

    int Options() const { return options; }
    // Changing roSingleLine or roAutoHeight re-parses and lays out again.
    void SetOptions(int value);
    void SetBounds(const QRect& rect) override;
    void SetVisible(bool visible) override;
    void ChildClicked(THyperlink* link) override;
    bool AnimateStep() override;

    void LayOut(bool force);
    QString GetPlainText() const;
    // The selected characters of the items that may be copied.
    QString SelectedText() const;
    void SelectAll();
    void ClearSelection();

    int ContentWidth() const { return contentWidth; }
    int ContentHeight() const { return contentHeight; }
    int LineCount() const { return lineCount; }
    QChar Accelerator() const { return accelerator; }
    bool HasBlinkingItems() const { return hasBlinkingItems; }
    const std::vector<std::unique_ptr<TRichTextItem>>& Items() const { return items; }
    int LineSpacing = 0;
    bool AllowBlinking = true;
    bool ShadowText = false;

    // Drawn only in the second half of each 800 ms period.
    static bool BlinkShowing(qint64 tick);
    // Points per inch of the screen the text is measured for.
    static int ScreenDotsPerInch();

    virtual void LinkClicked(const QByteArray& target) = 0;

protected:
    void Parse();

    QString source;
    TTextStylePtr style;
    int options;
    std::vector<std::unique_ptr<TRichTextItem>> items;
    int contentWidth = 0;
    int contentHeight = 0;
    int lineCount = 0;
    int layoutWidth = -1;
    QChar accelerator;
    bool hasBlinkingItems = false;
    bool inLayout = false;
};

// A rich text with its source, default style and link routing. Links of a text
// that came from outside may only open web addresses (see TLinkTrust).
class TRichText : public TCustomRichText
{
public:
    explicit TRichText(int options = roAutoHeight);

    QString Text() const { return source; }
    void SetText(const QString& text, TLinkTrust trust = TLinkTrust::Outside);
    TTextStylePtr Style() const { return style; }
    void SetStyle(TTextStylePtr value);
    TLinkTrust Trust() const { return trust; }

    void LinkClicked(const QByteArray& target) override;

    std::function<void(TRichText* sender, const QString& target)> OnLinkClick;

private:
    TLinkTrust trust = TLinkTrust::Outside;
};
