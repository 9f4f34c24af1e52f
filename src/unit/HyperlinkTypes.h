#pragma once

#include <QtGlobal>

// Bits of TBaseHyperlink::LinkFlags().
enum TLinkFlag : quint32 {
    lfVisible = 1u << 0,
    lfEnabled = 1u << 1,
    lfHot = 1u << 2,
    lfDraggable = 1u << 4,
    lfClipChildren = 1u << 5,
    lfInTreeChange = 1u << 7,
    lfInClick = 1u << 8,
};

// The mouse state of a THyperlink.
enum TLinkState : quint8 { lsNormal = 0, lsHover = 1, lsPressed = 2 };
