/*
 * Lets the user choose a picture and returns its bytes with an outcome. The chooser runs first,
 * then readPicture() checks and reads the file on a worker thread, so a slow disk does not hold up
 * the interface. A problem text goes to the debug log, while the caller gets only the outcome.
 */
#include "file_image_picker.h"

#include "file_dialog.h"
#include "plugin_log.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct ReadOutcome {
    PickedImage picked;
    QString problem;
};

ReadOutcome readPicture(const QString &path, qint64 maxBytes)
{
    ReadOutcome outcome;
    // The starting value covers the early returns that set only a problem text.
    outcome.picked.outcome = PickedImage::Outcome::Unreadable;
    QFile file(path);
    outcome.picked.size = file.size();
    // Turns away a large file before any of it is read.
    if (outcome.picked.size > maxBytes) {
        outcome.picked.outcome = PickedImage::Outcome::TooLarge;
        outcome.problem = QStringLiteral("is larger than %1 bytes").arg(maxBytes);
        return outcome;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.problem = QStringLiteral("cannot be read: ") + file.errorString();
        return outcome;
    }
    // Never more than the limit, even when the file grew meanwhile.
    QByteArray bytes = file.read(maxBytes + 1);
    // One byte beyond the limit was requested: with a limit of 100, getting 101 bytes proves the
    // file too large, while exactly 100 passes.
    if (bytes.size() > maxBytes) {
        outcome.picked.outcome = PickedImage::Outcome::TooLarge;
        outcome.problem = QStringLiteral("is larger than %1 bytes").arg(maxBytes);
        return outcome;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Detects a known format without decoding the whole picture, so damaged image data further on
    // can still pass.
    if (!reader.canRead()) {
        outcome.problem = QStringLiteral("is not a picture");
        return outcome;
    }
    buffer.close();
    outcome.picked.outcome = PickedImage::Outcome::Picked;
    // Replaces the size taken before opening with the count really read, and must come before the
    // bytes are moved away.
    outcome.picked.size = bytes.size();
    outcome.picked.bytes = std::move(bytes);
    return outcome;
}

} // namespace

FileImagePicker::FileImagePicker(Chooser chooser)
    : m_chooser(std::move(chooser))
{
    // An injected chooser takes the place of the dialog; only an empty one gets this default.
    if (!m_chooser) {
        m_chooser = [] {
            return chooseExistingFile(QStringLiteral("选择图片"), imageFilter(),
                                      QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        };
    }
}

QString FileImagePicker::imageFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("图片 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QCoro::Task<PickedImage> FileImagePicker::pickImage(qint64 maxBytes)
{
    auto choosing = m_chooser();
    const QString path = co_await std::move(choosing);
    if (path.isEmpty())
        co_return PickedImage{};
    // The worker gets its own copies of the path and limit.
    auto reading = QtConcurrent::run(readPicture, path, maxBytes);
    const ReadOutcome outcome = co_await reading;
    if (outcome.picked.outcome != PickedImage::Outcome::Picked)
        qCDebug(lcPlugins).noquote() << "FileImagePicker: the chosen file" << path << outcome.problem;
    co_return outcome.picked;
}
