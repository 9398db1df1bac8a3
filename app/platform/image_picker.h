#pragma once

#include "platform/platform_plugin.h"

#include <QByteArray>
#include <QCoroTask>

#include <optional>

// Lets the user choose one picture; gives its bytes, or nullopt on cancel.
class ImagePicker : public virtual PlatformPlugin {
public:
    virtual QCoro::Task<std::optional<QByteArray>> pickImage() = 0;
};
