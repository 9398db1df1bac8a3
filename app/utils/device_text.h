#pragma once

#include "models/json.h"

#include <QColor>
#include <QString>

// How a signed-in device is named and dated in the devices sheet.
namespace DeviceText {

// "android" -> "Android", "ios" -> "iOS", "windows" -> "Windows",
// "macos" -> "macOS", "linux" -> "Linux", "web" -> "Web"; any other text
// unchanged; empty -> "Unknown".
QString platformLabel(const QString &deviceType);

// The symbol (Material icon name) and colour of a platform: Android green,
// iOS black, Windows blue, macOS purple, Linux teal, Web orange, other grey.
struct PlatformLook {
    QString icon;
    QColor color;
};
PlatformLook platformLook(const QString &deviceType);

// The row title: `device_name` when not empty, else the platform label of
// `device_type`. Shown as plain text.
QString title(const Json &device);

// An ISO-8601 time as "yyyy-MM-dd HH:mm" in local time. A text that does
// not parse is shown unchanged when shorter than 16 characters, otherwise
// with its first "T" replaced by a blank and cut to 16 characters.
QString localTime(const QString &iso);

// "最后登录 " + the local `last_login_at`; else "创建于 " + the local
// `created_at`; else "尚未登录" (empty texts count as absent).
QString timeLine(const Json &device);

} // namespace DeviceText
