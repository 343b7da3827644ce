#pragma once

// The money, time and address texts of the finance and promotion centres, and the readers of what
// a person types into their amount fields. Amounts are integers in fen.

#include <QString>
#include <QStringView>

#include <optional>

// Yuan with two decimals, the ".00" of whole yuan dropped, no sign but a leading minus, no
// separators: 1234 "12.34", 1230 "12.30", 5000 "50", -5 "-0.05".
QString fen(qint64 amount);

// An amount with its sign built from the value: "+1.50" above 0, "-1.50" below, "0".
QString signedFen(qint64 amount);

// The local time "2025-03-07 09:05" (year unpadded); "—" for 0 and below.
QString fmtTime(qint64 seconds);

// "—" when absent or empty; unchanged up to 12 characters; else the first 4, "…" and the last 6.
QString shortAddr(const std::optional<QString>& address);

namespace finance {

// What an amount field keeps of `text`: its longest start of at most 7 digits, then optionally a
// point and at most 2 digits; anything after that is dropped ("12a3" keeps "12").
QString keepAmountPrefix(QStringView text);

// The trimmed yuan text read straight into fen ("12.5" 1250, "12." 1200, ".5" 50); none for a text
// without a digit or with anything but digits and one point with at most 2 digits after it.
std::optional<qint64> yuanToFen(QStringView text);

// The payment dialog's minutes and seconds "mm:ss"; "99:59" while more than 99 minutes are left,
// "00:00" for none.
QString countdownText(qint64 secondsLeft);

// The whole price of a paid order: the paid part and the part taken from the balance. None when
// the sum does not fit or either part sits at a reader's cap (an amount out of range was sent):
// such a record has no amount that could be right.
std::optional<qint64> orderTotal(qint64 paid, qint64 fromBalance);

// An amount that a reader capped: the panel sent one beyond the 64-bit range.
bool isCappedAmount(qint64 amount);

// The spending row's figure: money spent "-¥15", a negative total (money back) "+¥15", "¥0";
// "—" without a total.
QString spendingText(const std::optional<qint64>& total);

// An address the payment page may be opened at: http or https with a host.
bool isWebAddress(const QString& url);

// A TRON address as a person copies it: "T" and 33 base58 characters.
bool isTronAddress(QStringView address);

// A percentage without decimals when whole, else with exactly one ("7.5", "3", and "5.0" for 4.95).
QString percentText(double value);

// `base` with one trailing "/" dropped, then "/#/register?code=" and the code encoded as a URI
// component (letters, digits and -_.!~*'() kept).
QString inviteLink(const QString& base, const QString& code);

} // namespace finance
