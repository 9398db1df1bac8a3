#pragma once

#include "platform/image_picker.h"

#include <QString>

#include <functional>

// Lets the user choose a picture with the file dialog and gives the file's
// bytes unchanged. A file larger than the limit is refused from its size
// alone, before it is read; one that is not a picture the toolkit can read,
// or that cannot be read, is Unreadable (with a debug-log line).
class FileImagePicker : public ImagePicker {
public:
    // Gives the chosen file's path, or an empty text on cancel.
    using Chooser = std::function<QCoro::Task<QString>()>;

    explicit FileImagePicker(Chooser chooser = {});

    QCoro::Task<PickedImage> pickImage(qint64 maxBytes) override;

    // The file filter the dialog offers, built from the readable formats.
    static QString imageFilter();

private:
    Chooser m_chooser;
};
