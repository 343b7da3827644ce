#pragma once

#include <QString>

#include <exception>
#include <optional>

// How a failure reads on screen. Every function here gives a user text and never fails; the
// failure's raw text for the log is failureLogText() (core/errors.h).

// The default for any failure: fixed texts for time-outs and network failures (an answer too large
// and a redirect that was not followed each have their own), a format error's own message, a fixed
// text for an answer of the wrong shape (a TypeError, whose detail is logged), else the failure's
// text without a leading "Exception: " or "Error: ".
QString errorText(std::exception_ptr error);

// For the screens that show a fixed headline of their own ("获取节点失败"): errorText() of the
// failure met at the bottom (through the causes that plain failures keep) when it is one the user
// should be told of, an answer that was too large, not understood or a redirect that was not
// followed; none for the rest (the network, time-outs), which the headline says enough about.
std::optional<QString> reasonText(std::exception_ptr error);

// The screens that word a failure their own way pick one of these.

// The panel's own words for a refusal (a V2BoardApiException's message, as sent); none for any
// other failure. For the screens whose own text for the rest depends on the page's language.
std::optional<QString> panelRefusalText(std::exception_ptr error);
// The panel's own words for a refusal (a V2BoardApiException's message, as sent), else `otherwise`.
QString refusalTextOr(std::exception_ptr error, const QString& otherwise);
// The panel's own words for a refusal, else errorText().
QString refusalText(std::exception_ptr error);
// The panel's words for a refusal in the interface language where they are a known text, else
// `otherwise`.
QString translatedRefusalTextOr(std::exception_ptr error, const QString& otherwise);
// The panel's words for a refusal in the interface language where they are a known text, else
// errorText().
QString translatedRefusalText(std::exception_ptr error);
// A request for a sign-in code: as translatedRefusalText(), but a "too many requests" refusal in
// English gets a text of our own (a Chinese one is shown as sent).
QString codeRequestErrorText(std::exception_ptr error);
// The failure's own text after a screen's prefix ("加载失败: SocketException: …"), for the screens
// that show the detail.
QString detailedErrorText(std::exception_ptr error);
