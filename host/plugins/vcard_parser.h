#pragma once

#include "platform/contacts_store.h"

#include <QByteArray>
#include <QList>

// Reads vCard address books (versions 2.1, 3.0 and 4.0) into contacts.
//
// Handles folded lines, quoted-printable (with soft line breaks) and base64
// values, CHARSET parameters (UTF-8 is assumed without one, with GB18030
// and Latin-1 as fall-backs for bytes that are not UTF-8), escaped texts,
// FN with N as fall-back for the name, TEL, EMAIL, ORG, TITLE, UID (a
// stable hash of the card when absent or repeated), RELATED with its TYPE,
// and X-ABRELATEDNAMES with the X-ABLabel of the same group.
//
// A card without its END line is skipped, because its lines cannot be told
// from the next card's; a property in an unknown encoding or charset, or a
// line that is not a property, is ignored and the rest of its card kept.
struct VCardReadResult {
    QList<Contact> contacts;
    int skippedCards = 0;
    int ignoredLines = 0;
};

VCardReadResult parseVCards(const QByteArray &data);

// The relation kind for an address-book label: "_$!<Mother>!$_" and
// "mother" give "mother", "_$!<MotherInLaw>!$_" gives "mother-in-law", a
// vCard TYPE such as "co-worker" gives "colleague"; a label of the user's
// own gives "custom".
QString relationKindForLabel(const QString &label);
