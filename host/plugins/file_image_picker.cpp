#include "file_image_picker.h"

#include "file_dialog.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct ReadOutcome {
    std::optional<QByteArray> bytes;
    QString problem;
};

ReadOutcome readPicture(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("cannot be read: ") + file.errorString()};
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return {std::nullopt, QStringLiteral("is not a picture")};
    buffer.close();
    return {std::move(bytes), {}};
}

} // namespace

FileImagePicker::FileImagePicker(Chooser chooser)
    : m_chooser(std::move(chooser))
{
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

QCoro::Task<std::optional<QByteArray>> FileImagePicker::pickImage()
{
    auto choosing = m_chooser();
    const QString path = co_await std::move(choosing);
    if (path.isEmpty())
        co_return std::nullopt;
    auto reading = QtConcurrent::run(readPicture, path);
    const ReadOutcome outcome = co_await reading;
    if (!outcome.bytes)
        qDebug().noquote() << "FileImagePicker: the chosen file" << path << outcome.problem;
    co_return outcome.bytes;
}
