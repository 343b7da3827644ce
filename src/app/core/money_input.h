#pragma once

// Readers of what a person types into the money forms (amounts in fen, payment and payout
// addresses), and the checks of amounts the panel sends.

#include <QString>
#include <QStringView>

#include <optional>

namespace finance {

// What an amount field keeps of `text`: its longest start of at most 7 digits, then optionally a
// point and at most 2 digits; anything after that is dropped ("12a3" keeps "12").
QString keepAmountPrefix(QStringView text);

// The trimmed yuan text read straight into fen ("12.5" 1250, "12." 1200, ".5" 50); none for a text
// without a digit or with anything but digits and one point with at most 2 digits after it.
std::optional<qint64> yuanToFen(QStringView text);

// The whole price of a paid order: the paid part and the part taken from the balance. None when
// the sum does not fit or either part sits at a reader's cap (an amount out of range was sent):
// such a record has no amount that could be right.
std::optional<qint64> orderTotal(qint64 paid, qint64 fromBalance);

// An amount that a reader capped: the panel sent one beyond the 64-bit range.
bool isCappedAmount(qint64 amount);

// An address the payment page may be opened at: http or https with a host.
bool isWebAddress(const QString& url);

// A TRON address as a person copies it: "T" and 33 base58 characters.
bool isTronAddress(QStringView address);

} // namespace finance
