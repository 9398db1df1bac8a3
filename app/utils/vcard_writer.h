#pragma once

#include "models/json.h"

#include <QByteArray>

#include <vector>

// Persons as vCard 4.0 (RFC 6350), one card each, UTF-8 with CRLF line ends.
// A person gives FN (its name), UID (its id), ORG, TITLE, TEL, EMAIL, ADR
// (the address as the street part), CATEGORIES (its tags), NOTE, REV (its
// last change) and X-WECHAT; empty fields are left out.
namespace VCardWriter {

QByteArray card(const Json &person);
QByteArray cards(const std::vector<Json> &persons);

} // namespace VCardWriter
