#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class TEventManager;
class TEventSource;
class TSkypeManager;

// The texts of the own-status header (the top panel showing the signed-in
// user); the header widget draws them and repaints on Changed().
class TOwnStatusTexts : public QObject
{
    Q_OBJECT
public:
    // Status codes offered by the status link's menu.
    static const QList<int> kMenuStatuses;

    // skype: the process's manager when null.
    explicit TOwnStatusTexts(TSkypeManager* skype = nullptr, TEventManager* hub = nullptr, QObject* parent = nullptr);
    ~TOwnStatusTexts() override;

    QString StatusLine() const { return statusLine; }
    QString MoodLine() const { return moodLine; }
    // The current status as the client words it; empty when not attached.
    QString StatusLinkText() const { return statusLinkText; }
    int StatusCode() const { return statusCode; }
    QString StatusLinkHint() const;
    // The status link's menu.
    void SetStatus(int code);
    void Refresh();

signals:
    void Changed();
    // The client refused the program: texts 17, 78, 79 and 80 for a message box.
    void RefusedNotice(const QString& text);

private:
    void OnAttachment(int status);
    TSkypeManager* Skype() const;

    TSkypeManager* skype;
    std::unique_ptr<TEventSource> events;
    QString statusLine;
    QString moodLine;
    QString statusLinkText;
    int statusCode = 0;
};
