/*
 * Draws a scrollable grid of library entries on a viewport, laying out cells from an entry count
 * and a fixed column count. Painting, hit-testing and hover all map between viewport points and
 * entry indexes through the scroll bar's value, so the scroll range must be refreshed whenever the
 * rows or the viewport height change. Decoded pictures are cached by index and must be forgotten
 * when an entry changes or the count is reset. Pointer events reach the owner only through the
 * OnHover, OnMenu and OnDoubleClick callbacks.
 */
#include "EmotionGrid.h"

#include "library/EmotionFileManager.h"
#include "library/LibraryConstants.h"
#include "unit/ImageCache.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

using namespace Library;

namespace {
constexpr int kPictureInset = 3;
constexpr int kDefaultInset = 2;
constexpr int kEmptyInsetX = 12;
constexpr int kEmptyInsetY = 13;
constexpr int kFrameWidth = 3;
} // namespace

TEmotionGrid::TEmotionGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName("dgEmoticons");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kCellSize);
}

TEmotionFileManager* TEmotionGrid::Library() const
{
    // The fallback is looked up on every call, so a grid without SetLibrary follows the
    // process-wide instance.
    return library ? library : TEmotionFileManager::Instance();
}

void TEmotionGrid::SetEntryCount(int count)
{
    // Clearing the cache first keeps pictures of the old list from showing at reused indexes.
    pictures.clear();
    if (count <= 0) {
        columns = rows = 0;
    } else if (count < kGridColumns) {
        columns = count;
        rows = 1;
    } else {
        columns = kGridColumns;
        rows = (count + kGridColumns - 1) / kGridColumns;
    }
    UpdateScrollRange();
    viewport()->update();
}

void TEmotionGrid::UpdateScrollRange()
{
    const int contentHeight = rows * kCellSize;
    verticalScrollBar()->setPageStep(viewport()->height());
    // The maximum scroll is how far the content overflows the viewport, or zero when everything
    // fits; the page step follows the viewport, so paging moves one screen.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
}

QRect TEmotionGrid::CellRect(int index) const
{
    if (index < 0 || columns <= 0)
        return {};
    // Index splitting uses kGridColumns, not the columns field; with fewer than twelve entries
    // every index is below twelve, so both give row 0. A scrolled cell can have a negative top.
    const int row = index / kGridColumns;
    const int column = index % kGridColumns;
    return {column * kCellSize, row * kCellSize - verticalScrollBar()->value(), kCellSize, kCellSize};
}

int TEmotionGrid::IndexAt(const QPoint& point) const
{
    if (columns <= 0 || point.x() < 0 || point.y() < 0)
        return -1;
    const int column = point.x() / kCellSize;
    // The scroll offset is added so that a point at the top of a scrolled view maps to the first
    // visible row, not to row 0.
    const int row = (point.y() + verticalScrollBar()->value()) / kCellSize;
    if (column >= columns || row >= rows)
        return -1;
    // Points past the laid-out columns or rows, or past the entry count in a partly filled last
    // row, give -1.
    const int index = row * kGridColumns + column;
    const TEmotionFileManager* list = Library();
    return list && index < list->Count() ? index : -1;
}

void TEmotionGrid::SetSelectedIndex(int index)
{
    if (index == selectedIndex)
        return;
    selectedIndex = index;
    viewport()->update();
}

void TEmotionGrid::ForgetPicture(int index)
{
    pictures.remove(index);
    viewport()->update();
}

void TEmotionGrid::SetOverlay(QWidget* widget)
{
    overlay = widget;
    if (overlay) {
        overlay->setParent(this);
        overlay->setGeometry(rect());
    }
}

void TEmotionGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (overlay)
        overlay->setGeometry(rect());
    UpdateScrollRange();
}

const QImage& TEmotionGrid::PictureOf(int index)
{
    auto found = pictures.find(index);
    if (found != pictures.end())
        return *found;
    // A failed or empty decode is cached as a null image, so a bad picture is not decoded again on
    // every paint.
    QImage image;
    if (const TEmotionEntry* entry = Library() ? Library()->EntryAt(index) : nullptr; entry && !entry->Picture.isEmpty())
        image = QImage::fromData(entry->Picture);
    return *pictures.insert(index, image);
}

void TEmotionGrid::DrawCell(QPainter& painter, int index)
{
    const TEmotionEntry* entry = Library() ? Library()->EntryAt(index) : nullptr;
    if (!entry)
        return;
    const QRect cell = CellRect(index);
    TImageCache* images = TImageCache::Instance();
    // A deleted entry (empty record) draws the empty-cell image inset on all sides and gets no
    // selection frame.
    if (entry->Record.IsEmpty()) {
        if (images)
            images->DrawImage(painter, kEmptyCellImage, 255, cell.left() + kEmptyInsetX, cell.top() + kEmptyInsetY,
                              cell.width() - 2 * kEmptyInsetX, cell.height() - 2 * kEmptyInsetY);
        return;
    }
    const quint8 kind = entry->Record.PictureKind;
    if (entry->Picture.isEmpty() || kind == kPictureNone) {
        const QRect inner = cell.adjusted(kDefaultInset, kDefaultInset, -kDefaultInset, -kDefaultInset);
        if (images)
            images->DrawImage(painter, kDefaultSoundImage, 255, inner.left(), inner.top(), inner.width(),
                              inner.height());
    } else {
        const QImage& picture = PictureOf(index);
        const QRect inner = cell.adjusted(kPictureInset, kPictureInset, -kPictureInset, -kPictureInset);
        if (!picture.isNull()) {
            // Icon-kind pictures are drawn at their own size from the cell corner; other kinds are
            // scaled into the inset rectangle.
            if (kind == kPictureIcon)
                painter.drawImage(cell.topLeft(), picture);
            else
                painter.drawImage(inner, picture);
        }
    }
    // The frame is inset by half its width so the whole stroke stays inside the cell; entries with
    // no picture data get no frame.
    if (index == selectedIndex && !entry->Picture.isEmpty()) {
        QPen pen(Qt::yellow, kFrameWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(cell).adjusted(kFrameWidth / 2.0, kFrameWidth / 2.0, -kFrameWidth / 2.0,
                                               -kFrameWidth / 2.0));
    }
}

void TEmotionGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    const TEmotionFileManager* list = Library();
    if (!list || columns <= 0)
        return;
    const int offset = verticalScrollBar()->value();
    // Only the rows that touch the dirty rectangle are drawn, clamped to the laid-out rows.
    const int firstRow = std::max(0, (event->rect().top() + offset) / kCellSize);
    const int lastRow = std::min(rows - 1, (event->rect().bottom() + offset) / kCellSize);
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = 0; column < columns; ++column) {
            const int index = row * kGridColumns + column;
            // Iteration stops at the first index past the entry count, which skips the rest of a
            // partly filled last row.
            if (index >= list->Count())
                return;
            DrawCell(painter, index);
        }
    // The dotted hover outline is shown only while the grid has focus.
    if (hoverIndex >= 0 && hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(CellRect(hoverIndex).adjusted(0, 0, -1, -1));
    }
}

void TEmotionGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int index = IndexAt(event->position().toPoint());
    const TEmotionEntry* entry = index >= 0 && Library() ? Library()->EntryAt(index) : nullptr;
    // Hovering an occupied cell also selects it, so the selection follows the pointer; OnHover
    // fires only when the hovered index changes.
    if (entry && !entry->Record.IsEmpty()) {
        SetSelectedIndex(index);
        if (index != hoverIndex) {
            hoverIndex = index;
            viewport()->update();
            if (OnHover)
                OnHover(index);
        }
    } else if (hoverIndex != -1) {
        hoverIndex = -1;
        viewport()->update();
        if (OnHover)
            OnHover(-1);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TEmotionGrid::leaveEvent(QEvent* event)
{
    // Only the index is cleared: there is no repaint and no OnHover call here.
    hoverIndex = -1;
    QAbstractScrollArea::leaveEvent(event);
}

void TEmotionGrid::mousePressEvent(QMouseEvent* event)
{
    const int index = IndexAt(event->position().toPoint());
    // The right button reports even an empty spot, as index -1, with the global position for the
    // menu.
    if (event->button() == Qt::RightButton) {
        if (OnMenu)
            OnMenu(index, event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && index >= 0) {
        const TEmotionEntry* entry = Library()->EntryAt(index);
        if (entry && !entry->Record.IsEmpty()) {
            SetSelectedIndex(index);
            if (OnHover)
                OnHover(index);
        }
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TEmotionGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The index may be -1 here; the owner decides what a double click on an empty spot does.
    if (event->button() == Qt::LeftButton && OnDoubleClick)
        OnDoubleClick(IndexAt(event->position().toPoint()));
}
