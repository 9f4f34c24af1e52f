#include "Partner.h"

#include "SkypeConstants.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"

#include "app/GlobalConfig.h"

#include <QCoreApplication>
#include <cmath>

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";

int SymbolValue(char symbol)
{
    if (symbol >= '0' && symbol <= '9')
        return symbol - '0';
    if (symbol >= 'A' && symbol <= 'Z')
        return symbol - 'A' + 10;
    if (symbol >= 'a' && symbol <= 'z')
        return symbol - 'a' + 36;
    if (symbol == '+')
        return 62;
    if (symbol == '/')
        return 63;
    return -1;
}

// Longest file name most file systems take, in bytes.
constexpr int kMaxFileNameBytes = 255;

} // namespace

QByteArray PartnerCoding::Encode(const QByteArray& bytes)
{
    QByteArray text;
    text.reserve((bytes.size() * 8 + 5) / 6);
    quint32 accumulator = 0;
    int bits = 0;
    for (const char byte : bytes) {
        accumulator = (accumulator << 8) | quint8(byte);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text.append(kAlphabet[(accumulator >> bits) & 0x3F]);
            accumulator &= (1u << bits) - 1;
        }
    }
    if (bits > 0)
        text.append(kAlphabet[(accumulator << (6 - bits)) & 0x3F]);
    return text;
}

QByteArray PartnerCoding::Decode(const QByteArray& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 6 / 8);
    quint32 accumulator = 0;
    int bits = 0;
    for (const char symbol : text) {
        const int value = SymbolValue(symbol);
        if (value < 0)
            break;
        accumulator = (accumulator << 6) | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(char((accumulator >> bits) & 0xFF));
            accumulator &= (1u << bits) - 1;
        }
    }
    return bytes;
}

QString PartnerCoding::SafeFileName(const QString& announced)
{
    // The last part after any separator a sender's system might use.
    QString name = announced.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    name.remove(QChar(0));
    for (QChar& character : name) {
        if (character.category() == QChar::Other_Control)
            character = QLatin1Char('_');
    }
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.toUtf8().size() > kMaxFileNameBytes)
        return {};
    return name;
}

TPartner::TPartner(const QString& handle, std::shared_ptr<IApplicationStream> stream, const QString& receivedFolder,
                   TEventManager* hub)
    : handle(handle), stream(std::move(stream)), queue(PartnerWire::kQueueCapacity), receivedFolder(receivedFolder),
      hub(hub)
{
}

TPartner::~TPartner()
{
    StopAndJoin();
    while (auto* data = queue.Pop())
        delete data;
}

void TPartner::SetState(int newState, std::shared_ptr<IApplicationStream> newStream)
{
    state = newState;
    stream = std::move(newStream);
}

void TPartner::StopAndJoin()
{
    requestInterruption();
    while (!wait(10)) {
        // The thread may be waiting for the main thread to take a hub message.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
}

void TPartner::run()
{
    while (!isInterruptionRequested()) {
        auto* data = queue.Pop();
        if (!data) {
            msleep(PartnerWire::kIdleSleepMs);
            continue;
        }
        try {
            Process(data->text);
        } catch (...) {
            // One bad message must not end the partner.
        }
        delete data;
    }
    CloseFile();
}

void TPartner::Report(int kind, const QString& text)
{
    if (hub && !isInterruptionRequested())
        hub->SendCopyDataText(kind, text);
}

void TPartner::CloseFile()
{
    if (file.isOpen())
        file.close();
}

void TPartner::StartFile(const QByteArray& text)
{
    // A new announcement abandons an unfinished file.
    CloseFile();
    receiving = false;
    totalSize = 0;
    received = 0;

    const QByteArray rest = text.mid(PartnerWire::kSendingFilePrefix.size());
    const QString name = PartnerCoding::SafeFileName(QString::fromUtf8(rest.left(rest.indexOf(';'))));
    const qsizetype sizeAt = text.indexOf(PartnerWire::kSizeField);
    bool isNumber = false;
    const qint64 size =
        sizeAt < 0 ? -1 : text.mid(sizeAt + PartnerWire::kSizeField.size()).trimmed().toLongLong(&isNumber);
    const TGlobalConfig* config = TGlobalConfig::Instance();
    const bool accepting = config ? config->EnableAppFlash() : true;
    if (name.isEmpty() || !isNumber || size < 0 || !accepting)
        return; // the data that follows is dropped

    fileName = name;
    path = receivedFolder + name;
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    totalSize = size;
    receiving = true;
    Report(HubMessage::CopyDataPartnerFileStart, handle + QLatin1Char(' ') + path);
}

void TPartner::Process(const QByteArray& text)
{
    if (text.startsWith(PartnerWire::kSendingFilePrefix)) {
        StartFile(text);
    } else if (text == PartnerWire::kFinishedSending) {
        if (!receiving)
            return;
        CloseFile();
        receiving = false;
        totalSize = 0;
        received = 0;
        Report(HubMessage::CopyDataPartnerFileDone, handle + QLatin1Char(' ') + path);
    } else if (text == PartnerWire::kTestData || text == PartnerWire::kFuncClosed) {
        return;
    } else if (receiving) {
        QByteArray bytes = PartnerCoding::Decode(text);
        // Nothing beyond the announced size is written.
        bytes.truncate(qMax<qint64>(0, totalSize - received));
        if (!bytes.isEmpty() && file.write(bytes) != bytes.size()) {
            CloseFile();
            receiving = false;
            return;
        }
        received += bytes.size();
        const int percent = totalSize == 0 ? 100 : int(std::nearbyint(double(received) / double(totalSize) * 100.0));
        Report(HubMessage::CopyDataPartnerFileProgress, QStringLiteral("%1 %2").arg(handle).arg(percent));
    }
}
