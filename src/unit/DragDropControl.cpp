/*
 * Accepts drags carrying URLs only when OnDropFiles is set, and passes the local file paths of a
 * drop to it.
 */
#include "DragDropControl.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

TDragDropControl::TDragDropControl(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

void TDragDropControl::dragEnterEvent(QDragEnterEvent* event)
{
    if (OnDropFiles && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TDragDropControl::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    // A drop holding no local files is left unaccepted.
    if (OnDropFiles && !files.isEmpty()) {
        OnDropFiles(files);
        event->acceptProposedAction();
    }
}
