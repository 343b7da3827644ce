#pragma once

#include <QString>

#include <exception>

// The text to show for any failure: fixed texts for time-outs and network failures, a format
// error's own message, else the failure's text without a leading "Exception: " or "Error: ".
// Never fails.
QString errorText(std::exception_ptr error);
