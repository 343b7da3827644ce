#include "panel/v2board_api_exception.h"

V2BoardApiException::V2BoardApiException(int statusCode, QString message, std::optional<QString> body)
    : Error(std::move(message))
    , statusCode_(statusCode)
    , body_(std::move(body))
{
}
