// The image picker through the real file dialog (offscreen): the chosen
// picture's bytes come back unchanged; a cancel or a file that is not a
// picture gives nothing.

#include "plugins/file_image_picker.h"
#include "test_wait.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Once the dialog shows, chooses `path` in it (or cancels when empty). The
// dialog loads folders in the background and may still change its typed
// name, so it is closed only once it reports exactly `path` as selected,
// and with done() rather than accept(), which would check the name again
// against the folder being loaded.
void answerDialog(const QString &path)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (path.isEmpty()) {
                dialog->reject();
            } else if (dialog->selectedFiles() == QStringList{path}) {
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
            } else {
                // Typed as a full path, the name does not depend on the
                // folder the dialog shows.
                if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    edit->setText(path);
                return; // look again at the next tick
            }
            poll->stop();
            poll->deleteLater();
            return;
        }
    });
    poll->start(20);
}

} // namespace

class TestFileImagePicker : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void picks_data()
    {
        QTest::addColumn<QString>("file"); // "" = cancel
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("outcome");
        QTest::newRow("a picture") << "头像.png" << qint64(1 << 20) << int(PickedImage::Outcome::Picked);
        QTest::newRow("cancel") << "" << qint64(1 << 20) << int(PickedImage::Outcome::Cancelled);
        QTest::newRow("not a picture") << "fake.png" << qint64(1 << 20) << int(PickedImage::Outcome::Unreadable);
        QTest::newRow("over the limit") << "头像.png" << qint64(10) << int(PickedImage::Outcome::TooLarge);
    }

    void picks()
    {
        QFETCH(QString, file);
        QFETCH(qint64, limit);
        QFETCH(int, outcome);
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString photo = m_dir.filePath(QStringLiteral("头像.png"));
        QVERIFY(image.save(photo));
        QFile fake(m_dir.filePath(QStringLiteral("fake.png")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("plain text, not a picture");
        fake.close();

        FileImagePicker picker;
        const QString path = file.isEmpty() ? QString() : m_dir.filePath(file);
        answerDialog(path);
        if (outcome == int(PickedImage::Outcome::Unreadable))
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("is not a picture")));
        if (outcome == int(PickedImage::Outcome::TooLarge))
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("is larger than 10 bytes")));
        const PickedImage picked = TestWait::await(picker.pickImage(limit));
        QCOMPARE(int(picked.outcome), outcome);
        if (outcome == int(PickedImage::Outcome::Picked)) {
            QFile f(photo);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(picked.bytes, f.readAll());
        } else {
            QVERIFY(picked.bytes.isEmpty());
        }
        if (outcome == int(PickedImage::Outcome::TooLarge))
            QCOMPARE(picked.size, QFileInfo(photo).size());
    }

    void filterOffersCommonFormats()
    {
        const QString filter = FileImagePicker::imageFilter();
        QVERIFY(filter.contains(QStringLiteral("*.png")));
        QVERIFY(filter.contains(QStringLiteral("*.jpg")));
    }
};

QTEST_MAIN(TestFileImagePicker)
#include "tst_file_image_picker.moc"
