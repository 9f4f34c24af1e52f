#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

// The base of windowed controls that accept dropped files.
class TDragDropControl : public QWidget
{
    Q_OBJECT
public:
    explicit TDragDropControl(QWidget* parent = nullptr);

    // Set to receive dropped local files.
    std::function<void(const QStringList& files)> OnDropFiles;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
