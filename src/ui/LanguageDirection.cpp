/*
 * Reads the current language code to decide the reading direction and applies it to the whole
 * application. Also provides two geometry helpers that panels use to place rich texts under that
 * direction.
 */
#include "LanguageDirection.h"

#include "app/LanguageManager.h"
#include "unit/RichText.h"

#include <QGuiApplication>

namespace {

// Codes of the known languages that are written from right to left.
constexpr const char* kRightToLeftCodes[] = {"ar", "he"};

} // namespace

bool LanguageIsRightToLeft()
{
    const TLanguageManager* manager = TLanguageManager::Instance();
    // Without a language manager the direction is left to right.
    if (!manager)
        return false;
    const QByteArray code = manager->CurrentCode();
    // Exact comparison: a longer code such as a region variant does not match.
    for (const char* rightToLeft : kRightToLeftCodes)
        if (code == rightToLeft)
            return true;
    return false;
}

void ApplyLanguageDirection()
{
    const Qt::LayoutDirection direction = LanguageIsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // Skips the call when the direction already holds.
    if (QGuiApplication::layoutDirection() != direction)
        QGuiApplication::setLayoutDirection(direction);
}

QRect MirroredRect(const QRect& rect, int width, bool mirror)
{
    if (!mirror)
        return rect;
    // Example: x 10, width 30 inside width 100 gives x 60, so the right edge sits 10 from the
    // right.
    return QRect(width - rect.left() - rect.width(), rect.top(), rect.width(), rect.height());
}

void PlaceRichText(TRichText* text, const QRect& rect)
{
    text->SetBounds(QRect(rect.topLeft(), QSize(rect.width(), text->Bounds().height())));
}
