#pragma once

// Layout options of a TCustomRichText.
enum TRichTextOption : int { roAutoWidth = 1, roSingleLine = 2, roAutoHeight = 4, roRightToLeft = 8 };

// Flags of a rich text item, from the markup around it.
enum TTextFlag : int {
    tfShadow = 1,
    tfLink = 2,
    tfBlink = 4,
    tfRightToLeft = 8,
    tfNoCopy = 16,
    tfTruncEllipsis = 32,
    tfTruncWhole = 64,
};

// How the line that starts with an item is aligned.
enum TItemAlignment : int { iaLeft = 0, iaRight = 1, iaCenter = 2 };
