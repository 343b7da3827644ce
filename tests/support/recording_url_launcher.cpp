#include "support/recording_url_launcher.h"

namespace tst {

QCoro::Task<bool> RecordingUrlLauncher::canLaunch(QUrl url)
{
    asked_ << url;
    co_return url.isValid() && !refused_.contains(url.scheme().toLower());
}

QCoro::Task<bool> RecordingUrlLauncher::launch(QUrl url)
{
    if (!url.isValid() || refused_.contains(url.scheme().toLower()) || failLaunches_)
        co_return false;
    launched_ << url;
    co_return true;
}

} // namespace tst
