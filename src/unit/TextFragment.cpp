/*
 * Gives a fragment's visible text: its slice of the item text, plus the ellipsis when the fragment
 * is truncated.
 */
#include "TextFragment.h"

#include "RichTextItems.h"
#include "UnitConstants.h"

using namespace UnitConstant;

QString TTextFragment::Shown() const
{
    const QString text = Item->Text.mid(Start, Length);
    return Truncated ? text + QString::fromLatin1(Ellipsis) : text;
}
