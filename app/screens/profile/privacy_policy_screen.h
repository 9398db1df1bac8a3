#pragma once

#include "screens/profile/profile_page.h"

#include <QList>
#include <QString>
#include <QStringList>

// "隐私政策": the update date and six sections, each a blue bold heading
// followed by its items; the text scrolls and can be selected.
class PrivacyPolicyScreen : public ProfilePage {
    Q_OBJECT
public:
    struct Section {
        QString heading;
        QStringList items;
    };
    static inline const QString kUpdated = QStringLiteral("更新日期：2026 年 8 月 20 日");
    static const QList<Section> &sections();

    explicit PrivacyPolicyScreen(QWidget *parent = nullptr);
};
