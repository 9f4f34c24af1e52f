/*
 * Fills a library folder that holds no sounds with the built-in sounds from the linked resource.
 * Each one is copied as a .wav file and then given an entry through
 * TEmotionFileManager::WriteEntry, with its picture and its descriptions. A marker file is written
 * before any copy, so the install runs at most once per folder, however many of the sounds
 * succeed.
 */
#include "StarterLibrary.h"

#include "EmotionFileManager.h"
#include "TransferThread.h"
#include "app/Utils.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int kLanguages = 6;
constexpr int kChinese = 1;

struct TStarter
{
    // The name is the base of both resource paths, ":/starter/<name>.wav" and ".png", and of the
    // target file's name.
    const char* Name;
    // en, zh, de, pl, ar, it: the order of the language indexes.
    const char* Descriptions[kLanguages];
};

const TStarter kStarters[] = {
    {"bell", {"Bell", "铃声", "Glocke", "Dzwonek", "جرس", "Campanello"}},
    {"applause", {"Applause", "掌声", "Applaus", "Oklaski", "تصفيق", "Applauso"}},
    {"drumroll", {"Drum roll", "鼓声", "Trommelwirbel", "Werbel", "قرع الطبول", "Rullo di tamburi"}},
    {"whistle", {"Whistle", "口哨", "Pfiff", "Gwizdek", "صفارة", "Fischio"}},
    {"buzzer", {"Wrong answer", "错误提示音", "Falsche Antwort", "Zła odpowiedź", "إجابة خاطئة", "Risposta sbagliata"}},
    {"fanfare", {"Fanfare", "号角", "Fanfare", "Fanfara", "نفير", "Fanfara"}},
};

} // namespace

// The resource is linked from a static library: its registration is called
// here, outside any namespace, as the resource macro needs.
static void InitStarterResources()
{
    Q_INIT_RESOURCE(quorvix_starter);
}

int TStarterLibrary::Count()
{
    return int(std::size(kStarters));
}

int TStarterLibrary::InstallIfEmpty(const QString& folder, int languageIndex)
{
    InitStarterResources();
    const QDir library(folder);
    // A sound file in any sub-folder also makes the folder count as not empty, because
    // CollectSoundFiles searches all of them.
    if (!library.exists() || library.exists(QLatin1String(kMarkerName)) ||
        !TTransferThread::CollectSoundFiles(library.path()).isEmpty())
        return 0;
    {
        // The marker is created empty and closed at the end of this block. If it cannot be
        // created, nothing is installed.
        QFile marker(library.filePath(QLatin1String(kMarkerName)));
        if (!marker.open(QIODevice::WriteOnly))
            return 0;
    }
    // The Chinese descriptions are always the alternative, so index 1 and any index out of range
    // fall back to 0. For example, index 3 gives the Polish descriptions with the Chinese ones as
    // the alternative.
    const int language = languageIndex >= 0 && languageIndex < kLanguages && languageIndex != kChinese ? languageIndex : 0;
    int written = 0;
    for (const TStarter& starter : kStarters) {
        const QString name = QString::fromLatin1(starter.Name);
        const QString sound = QStringLiteral(":/starter/") + name + QStringLiteral(".wav");
        const QString target = TUtils::MakeUniqueFileName(library.filePath(name + QStringLiteral(".wav")));
        // A starter whose sound cannot be copied is skipped and not counted.
        if (!QFile::copy(sound, target))
            continue;
        // Gives the copy owner read and write and read for others, so it can later be changed or
        // moved whatever permissions it had in the resource.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ReadOther);
        if (TEmotionFileManager::WriteEntry(target, QStringLiteral(":/starter/") + name + QStringLiteral(".png"),
                                            QString::fromUtf8(starter.Descriptions[language]),
                                            QString::fromUtf8(starter.Descriptions[kChinese])))
            ++written;
        else
            QFile::remove(target);
    }
    return written;
}
