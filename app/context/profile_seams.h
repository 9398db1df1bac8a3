#pragma once

#include "models/json.h"
#include "models/update_info.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What the profile tab reaches through seams: the guide centre and the
// version check are set on the application context (ctx.profileSeams())
// where those parts are wired in. While one is unset its menu entry is
// shown disabled with a tooltip.
namespace ProfileSeams {

// What a version check found.
struct UpdateCheck {
    bool hasUpdate = false;
    bool forced = false;
    // The service's version record, handed on to the update dialog.
    UpdateInfo info;
};

struct Openers {
    // Opens the guide centre over `context`.
    std::function<void(QWidget *context)> openGuideCentre;
    // Asks the service for a newer version: none when it gave no answer;
    // throws when the check failed.
    std::function<QCoro::Task<std::optional<UpdateCheck>>()> checkForUpdate;
    // Shows the update dialog for a check that offers an update (or is forced).
    std::function<void(QWidget *context, const UpdateCheck &check)> showUpdateDialog;
};

inline const QString kGuidePending = QStringLiteral("操作引导即将推出");
inline const QString kVersionPending = QStringLiteral("检查更新即将推出");

// The program's own version, as the version check compares it ("0.6.8").
inline QString programVersion() { return QStringLiteral(TALLYMERE_VERSION); }

} // namespace ProfileSeams
