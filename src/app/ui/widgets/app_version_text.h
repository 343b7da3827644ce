#pragma once

#include <QCoroTask>
#include <QLabel>

#include <functional>

// The version footer: "<product name> v<version>" in small muted text once the version name is
// known, the product name alone before that (and when it is empty). All footers share one pending
// version lookup: the first footer starts it, later ones reuse it.
class AppVersionText : public QLabel {
    Q_OBJECT

public:
    using VersionSource = std::function<QCoro::Task<QString>()>;

    explicit AppVersionText(QWidget* parent = nullptr);

    // Where the version name comes from (AppInfo::versionName by default, and again when given
    // none). Setting it forgets a version already looked up; for tests.
    static void setVersionSource(VersionSource source);

    QString versionName() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
};
