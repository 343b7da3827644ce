#include "ui/support/connect_failure_text.h"

#include "l10n/tr.h"
#include "panel/error_text.h"

namespace connectfailure {

using Failure = ConnectOutcome::Failure;

QString reason(const ConnectOutcome& outcome)
{
    switch (outcome.failure()) {
    case Failure::none:
        return {};
    case Failure::coreMissing:
        return l10n::tr(u"未找到代理核心程序");
    case Failure::tunCoreMissing:
        return l10n::tr(u"未找到 TUN 模式所需的 sing-box 程序");
    case Failure::elevationRefused:
        return l10n::tr(u"未获得管理员权限，TUN 模式无法启动");
    case Failure::tunNotStarted:
        return l10n::tr(u"TUN 模式的核心启动后没有运行起来");
    case Failure::portTaken:
        return l10n::tr(u"本地端口已被其他程序占用");
    case Failure::coreExited:
        return l10n::tr(u"代理核心启动后立即退出了");
    case Failure::coreNotServing:
        return l10n::tr(u"代理核心没有按时开始工作");
    case Failure::configNotWritten:
        if (outcome.error())
            return l10n::trf(u"无法写入连接配置：{e}", {{QStringLiteral("e"), errorText(outcome.error())}});
        return l10n::tr(u"无法写入连接配置");
    case Failure::failed:
        if (outcome.error())
            return errorText(outcome.error());
        return {};
    }
    return {};
}

QString hint(const ConnectOutcome& outcome)
{
    switch (outcome.failure()) {
    case Failure::none:
    case Failure::failed:
        return {};
    case Failure::coreMissing:
        return l10n::tr(u"请重新安装本程序");
    case Failure::tunCoreMissing:
        return l10n::tr(u"请重新安装本程序，或关闭 TUN 模式");
    case Failure::elevationRefused:
        return l10n::tr(u"请在系统询问时允许，或关闭 TUN 模式");
    case Failure::tunNotStarted:
        return l10n::tr(u"请稍后重试，或关闭 TUN 模式");
    case Failure::portTaken:
        return l10n::tr(u"请关闭占用端口的程序后重试");
    case Failure::coreExited:
    case Failure::coreNotServing:
        return l10n::tr(u"请稍后重试，或换一个节点");
    case Failure::configNotWritten:
        return l10n::tr(u"请检查磁盘空间和文件夹权限");
    }
    return {};
}

namespace {
QString joined(const QString& reason, const QString& hint)
{
    if (hint.isEmpty())
        return reason;
    if (reason.isEmpty())
        return hint;
    return l10n::trf(u"{reason}。{hint}", {{QStringLiteral("reason"), reason}, {QStringLiteral("hint"), hint}});
}
} // namespace

QString message(const ConnectOutcome& outcome)
{
    return joined(reason(outcome), hint(outcome));
}

QString timeoutReason()
{
    return l10n::tr(u"连接超时");
}

QString timeoutHint()
{
    return l10n::tr(u"请检查网络，或换一个节点");
}

QString timeoutMessage()
{
    return joined(timeoutReason(), timeoutHint());
}

} // namespace connectfailure
