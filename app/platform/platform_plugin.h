#pragma once

#include <QString>

// Base of every platform plug-in the host registers. The app reaches a
// plug-in only through the interface it implements (see the other headers in
// this folder); the host owns the objects for the life of the process.
class PlatformPlugin {
public:
    virtual ~PlatformPlugin() = default;
};

// The three kinds the host registers that the app never calls.
class RegisteredOnlyPlugin : public virtual PlatformPlugin {};
