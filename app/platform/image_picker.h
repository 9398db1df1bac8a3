#pragma once

#include "platform/platform_plugin.h"

#include <QByteArray>
#include <QCoroTask>

// What choosing a picture ended with.
struct PickedImage {
    enum class Outcome {
        Picked,     // `bytes` holds the file's bytes, unchanged
        Cancelled,  // the user chose nothing
        TooLarge,   // the file is larger than the limit; it was not read
        Unreadable, // the file cannot be read or is not a picture
    };
    Outcome outcome = Outcome::Cancelled;
    QByteArray bytes;
    // The size of the chosen file in bytes (0 when nothing was chosen).
    qint64 size = 0;
};

// Lets the user choose one picture. A file larger than `maxBytes` is
// refused before it is read (TooLarge).
class ImagePicker : public virtual PlatformPlugin {
public:
    virtual QCoro::Task<PickedImage> pickImage(qint64 maxBytes) = 0;
};
