#include "ui/screens/tv/tv_login_scan_controller.h"

#include "l10n/tr.h"
#include "panel/error_text.h"
#include "panel/tv_login_code.h"

#include <QPointer>

namespace {

QString logTag()
{
    return QStringLiteral("[TvLogin]");
}

} // namespace

TvLoginScanController::TvLoginScanController(QObject* parent)
    : TvLoginScanController(V2BoardApi(ApiConfig()), parent)
{
}

TvLoginScanController::TvLoginScanController(V2BoardApi api, QObject* parent)
    : QObject(parent)
    , api_(std::move(api))
{
}

QString TvLoginScanController::displayName(const QString& name)
{
    // Line breaks and tabs become blanks; format characters (direction overrides and isolates,
    // zero-width marks) and other controls go, so the name cannot reshape the question around it.
    QList<uint> kept;
    bool blank = false;
    for (const uint c : name.toUcs4()) {
        const QChar::Category cat = QChar::category(char32_t(c));
        const bool space
            = QChar::isSpace(char32_t(c)) || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
        if (space) {
            blank = !kept.isEmpty();
            continue;
        }
        if (cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Other_Surrogate
            || cat == QChar::Other_NotAssigned || cat == QChar::Other_PrivateUse)
            continue;
        if (blank)
            kept.append(u' ');
        blank = false;
        kept.append(c);
    }
    const qsizetype n = std::min<qsizetype>(kept.size(), maxNameLength);
    QString out = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), n);
    if (kept.size() > maxNameLength)
        out = out.trimmed() + u'…';
    return out;
}

bool TvLoginScanController::begin()
{
    if (busy_)
        return false;
    busy_ = true;
    error_.reset();
    emit changed();
    return true;
}

void TvLoginScanController::end(const std::optional<CallFailure>& failure)
{
    if (failure)
        error_ = refusalTextOr(failure->error(), l10n::tr(u"网络异常，请稍后重试"));
    busy_ = false;
    emit changed();
}

QCoro::Task<> TvLoginScanController::scan()
{
    const std::optional<QString> code = parseTvLoginCode(input_);
    if (!code) {
        error_ = l10n::tr(u"请输入电视上显示的 8 位配对码，或粘贴 velortv:// 链接");
        emit changed();
        co_return;
    }
    if (!begin())
        co_return;
    QPointer<TvLoginScanController> self(this);
    const V2BoardApi api = api_;
    const CallResult<TvLoginScan> scanned = co_await settle(logTag(), api.tvLoginScan(*code));
    if (!self)
        co_return;
    if (scanned) {
        code_ = *code;
        deviceName_ = displayName(scanned->deviceName());
        step_ = Step::confirm;
    }
    end(scanned.failed());
}

QCoro::Task<> TvLoginScanController::confirm()
{
    return answer(true);
}

QCoro::Task<> TvLoginScanController::cancel()
{
    return answer(false);
}

QCoro::Task<> TvLoginScanController::answer(bool grant)
{
    if (!begin())
        co_return;
    QPointer<TvLoginScanController> self(this);
    const V2BoardApi api = api_;
    const QString code = code_;
    QCoro::Task<> call = grant ? api.tvLoginConfirm(code) : api.tvLoginCancel(code);
    const CallResult<void> answered = co_await settle(logTag(), std::move(call));
    if (!self)
        co_return;
    // The step moves on only when the panel took the answer.
    if (answered) {
        step_ = Step::done;
        if (grant)
            doneText_ = l10n::tr(u"已确认，电视将自动完成登录");
        else
            doneText_ = l10n::tr(u"已取消本次电视登录");
    }
    end(answered.failed());
}
