#pragma once

#include "screens/profile/profile_page.h"

#include <QCoroTask>

class AppContext;
class AvatarView;
class BusyIndicator;
class QPushButton;
class QToolButton;

// "修改头像": the current avatar large with a camera badge, "选择图片上传"
// and the note on formats and size. The badge and the button pick a
// picture (refused over 5 MB before it is read), upload it and show the
// service's copy; the user record is fetched again afterwards so other
// screens see the new avatar.
class EditAvatarScreen : public ProfilePage {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 120;

    explicit EditAvatarScreen(AppContext &context, QWidget *parent = nullptr);

    bool isUploading() const { return m_uploading; }
    AvatarView *avatar() const { return m_avatar; }

    QCoro::Task<void> pickAndUpload();

private:
    AppContext &m_context;
    void setUploading(bool uploading);

    AvatarView *m_avatar;
    QToolButton *m_badge;
    BusyIndicator *m_badgeBusy;
    QPushButton *m_choose;
    bool m_uploading = false;
};
