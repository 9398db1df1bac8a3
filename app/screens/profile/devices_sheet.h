#pragma once

#include "models/json.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The sheet "登录设备（n）": one row per signed-in device, on its own copy
// of the list. A row shows the platform symbol, the title (plain text), the
// time line and either the badge "当前" (this computer's device, which
// cannot be deactivated) or a red "注销" button. Pressing "注销" only asks
// (deactivateRequested); the owner confirms, calls the service and then
// removes the device or re-enables the button.
class DevicesSheet : public QFrame {
    Q_OBJECT
public:
    DevicesSheet(QList<Json> devices, QString currentDeviceId, QWidget *parent = nullptr);

    const QList<Json> &devices() const { return m_devices; }
    QString title() const;
    // Disables the row's button while its request runs.
    void setDeactivating(const QString &id, bool running);
    void removeDevice(const QString &id);

    QSize sizeHint() const override;

signals:
    void deactivateRequested(const QString &id, const QString &title);

private:
    void rebuild();
    QWidget *buildRow(const Json &device);

    QList<Json> m_devices;
    QString m_currentId;
    QLabel *m_title;
    QVBoxLayout *m_rows;
    QHash<QString, QPushButton *> m_buttons;
};
