#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <functional>

class TEmotionFileManager;

// The sound grid of the Changer page: one 35-pixel cell a library entry,
// twelve to a row, each showing the entry's picture (or the default sound
// picture); a deleted entry shows the empty picture until the next scan. Only
// the visible rows are drawn, and each picture is decoded once.
class TEmotionGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TEmotionGrid(QWidget* parent = nullptr);

    // The list the cells show; the process's library when not given.
    void SetLibrary(TEmotionFileManager* library) { this->library = library; }
    TEmotionFileManager* Library() const;

    // The grid for n entries: none for 0, one row of n below twelve, else
    // twelve columns and as many rows as needed. Forgets decoded pictures.
    void SetEntryCount(int count);
    int ColumnCount() const { return columns; }
    int RowCount() const { return rows; }

    // The entry index of a point of the viewport, -1 outside the entries.
    int IndexAt(const QPoint& point) const;
    // The cell of an entry, in viewport coordinates.
    QRect CellRect(int index) const;

    int SelectedIndex() const { return selectedIndex; }
    void SetSelectedIndex(int index);
    int HoverIndex() const { return hoverIndex; }
    // Forgets the decoded picture of one entry (after an edit).
    void ForgetPicture(int index);

    // A note laid over the whole grid (loading, empty library).
    void SetOverlay(QWidget* overlay);

    // Pointer over an entry (index) or off the entries (-1).
    std::function<void(int index)> OnHover;
    // Right button: the entry under the pointer (-1 for none) and where.
    std::function<void(int index, const QPoint& globalPosition)> OnMenu;
    std::function<void(int index)> OnDoubleClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void UpdateScrollRange();
    void DrawCell(QPainter& painter, int index);
    const QImage& PictureOf(int index);

    TEmotionFileManager* library = nullptr;
    QWidget* overlay = nullptr;
    int columns = 0;
    int rows = 0;
    int selectedIndex = -1;
    int hoverIndex = -1;
    QHash<int, QImage> pictures;
};
