// Feeds arbitrary texts, as a partner's stream delivers them, to the receiving
// side of the partner channel: announcements, data texts and end words, one a
// line. Received files must stay inside the folder and never exceed what was
// announced; the text coding must read back what it wrote.

#include "skype/PartnerCoding.h"
#include "skype/PartnerReceiver.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir* root = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    root = new QTemporaryDir;
    return root->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (PartnerCoding::Decode(PartnerCoding::Encode(bytes)) != bytes)
        std::abort();
    const QString name = PartnerCoding::SafeFileName(QString::fromUtf8(bytes));
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        std::abort();

    // Received files go into a folder of their own; a sibling must stay untouched.
    const QString folder = root->filePath(QStringLiteral("received/"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    {
        TPartnerReceiver receiver(QStringLiteral("peer"), folder, nullptr, [] { return true; });
        for (const QByteArray& text : bytes.split('\n'))
            receiver.Process(text);
    }
    const QStringList outside = QDir(root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (outside != QStringList{QStringLiteral("received")})
        std::abort();
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (file.size() > qint64(size))
            std::abort();
    }
    return 0;
}
