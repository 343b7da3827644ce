#pragma once

#include "routing/custom_entry.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>

#include <optional>

// What parseText read from a pasted text.
struct ParseResult {
    QList<CustomEntry> entries; // new entries in line order (a range in ascending order), no duplicates
    QStringList errors; // one user text per unreadable line, in line order
    int duplicates = 0; // entries dropped because their key was already present
};

// Turns typed or pasted lines into entries of one list. Loose input (full-width characters, "*."
// wildcards, URLs, ports, paths, trailing dots, IPv4 ranges) becomes one canonical value per entry,
// so that equal targets get equal keys. Stateless.
class CustomListParser final {
public:
    CustomListParser() = delete;

    // Every label of a domain must match this in full.
    static const QRegularExpression& labelPattern();

    // Full-width ASCII to ASCII, the ideographic space to a space, ideographic full stops to ".",
    // then trimmed.
    static QString normalizeInput(QStringView text);

    // The entries of one line (several for an address range); none for a comment or blank line.
    // Throws FormatError with a user text when the line cannot be read.
    static std::optional<QList<CustomEntry>> parseLine(QStringView line, RuleAction action, qint64 now = 0);

    // Every line of the text; bad lines become error texts and the others still count. Keys among
    // `existing` (the live entries of the list being edited) and repeats within the text count as
    // duplicates.
    static ParseResult parseText(QStringView text, RuleAction action, const QList<CustomEntry>& existing, qint64 now);

    // Loopback, link-local, private and shared IPv4 networks; "localhost", "*.local", "*.lan".
    static bool isPrivateTarget(const CustomEntry& entry);

    // True when the value is exactly what parseLine makes of the entry's text: one entry of the same
    // kind and value. Entries from storage or the panel that fail this are never compiled.
    static bool isCanonical(EntryKind kind, const QString& value);
    static bool isCanonical(const CustomEntry& entry) { return isCanonical(entry.kind(), entry.value()); }
};
