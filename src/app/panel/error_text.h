#pragma once

#include <QString>

#include <exception>

// The text to show for any failure, always a user text: fixed texts for time-outs and network
// failures, a format error's own message, a fixed text for an answer of the wrong shape (a TypeError,
// whose detail is logged), else the failure's text without a leading
// "Exception: " or "Error: ". Never fails.
QString errorText(std::exception_ptr error);
