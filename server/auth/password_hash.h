#pragma once

#include <QString>

// Argon2id password hashes (libsodium, "interactive" limits), stored in the
// encoded form that carries its own salt and parameters.
namespace srv::PasswordHash {

inline constexpr int kMinLength = 6;
inline constexpr int kMaxLength = 128;

QString hash(const QString &password);
bool verify(const QString &encoded, const QString &password);

} // namespace srv::PasswordHash
